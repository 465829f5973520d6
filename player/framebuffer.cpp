#include "framebuffer.h"

#include <cstring>

namespace player {

unsigned FrameBuffer::configure(unsigned width, unsigned height) {
    if (width == 0 || height == 0 || width > maxPictureSide || height > maxPictureSide)
        return 0;
    std::lock_guard lock(m_mutex);
    m_decodedSize = QSize(int(width), int(height));
    m_decoded.assign(std::size_t(width) * height * 4, 0);
    forgetVisibleSize();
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
        std::memcpy(m_shown.bits(), m_decoded.data(), m_decoded.size());
    }
    return {std::exchange(m_firstPending, false), !std::exchange(m_visibleSizeAsked, true), !same};
}

void FrameBuffer::setVisibleSize(QSize size) {
    std::lock_guard lock(m_mutex);
    m_visibleSize = size.isEmpty() ? m_decodedSize : size; // unknown: show it all
}

void FrameBuffer::open() {
    std::lock_guard lock(m_mutex);
    m_accepting = true;
    m_firstPending = true;
    m_shown = QImage(); // a picture that slipped in after the last close() is not this open's
    forgetVisibleSize();
}

void FrameBuffer::close() {
    std::lock_guard lock(m_mutex);
    m_accepting = false;
    m_shown = QImage();
}

QImage FrameBuffer::picture() const {
    std::lock_guard lock(m_mutex);
    if (m_shown.isNull() || !m_visibleSize.isValid())
        return {};
    return m_shown.copy(QRect(QPoint(0, 0), m_visibleSize.boundedTo(m_shown.size())));
}

void FrameBuffer::forgetVisibleSize() {
    m_visibleSize = QSize();
    m_visibleSizeAsked = false;
}

} // namespace player
