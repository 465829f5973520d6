#include "player/framebuffer.h"

#include <cstring>
#include <utility>

namespace player {

unsigned FrameBuffer::configure(unsigned width, unsigned height) {
    if (width == 0 || height == 0 || width > maxPictureSide || height > maxPictureSide)
        return 0;
    std::lock_guard lock(m_mutex);
    m_decodedSize = QSize(int(width), int(height));
    m_decoded.assign(std::size_t(width) * height * 4, 0);
    return width * 4;
}

void* FrameBuffer::pixels() {
    // Only the video output thread touches the decoded pixels, and only between
    // configure() calls of its own, so this needs no lock.
    return m_decoded.data();
}

FrameBuffer::Presented FrameBuffer::present() {
    std::lock_guard lock(m_mutex);
    if (!m_accepting || m_decoded.empty())
        return {};
    const bool same = m_shown.size() == m_decodedSize &&
                      std::memcmp(m_shown.constBits(), m_decoded.data(), m_decoded.size()) == 0;
    if (!same) {
        if (m_shown.size() != m_decodedSize)
            m_shown = QImage(m_decodedSize, QImage::Format_RGB32);
        // A picture still being painted keeps its pixels: bits() detaches it first.
        std::memcpy(m_shown.bits(), m_decoded.data(), m_decoded.size());
    }
    return {std::exchange(m_firstPending, false), !same};
}

void FrameBuffer::open() {
    std::lock_guard lock(m_mutex);
    m_accepting = true;
    m_firstPending = true;
    m_shown = QImage(); // a picture that slipped in after the last close() is not this open's
}

void FrameBuffer::close() {
    std::lock_guard lock(m_mutex);
    m_accepting = false;
    m_shown = QImage();
}

QImage FrameBuffer::picture() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

} // namespace player
