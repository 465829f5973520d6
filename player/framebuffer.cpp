#include "player/framebuffer.h"

#include <cstring>
#include <utility>

namespace player {
namespace {

bool samePixels(const QImage& a, const QImage& b) {
    return a.size() == b.size() && std::memcmp(a.constBits(), b.constBits(), a.sizeInBytes()) == 0;
}

} // namespace

unsigned FrameBuffer::configure(unsigned width, unsigned height) {
    if (width == 0 || height == 0 || width > maxPictureSide || height > maxPictureSide)
        return 0;
    QImage decoded(int(width), int(height), QImage::Format_RGB32);
    decoded.fill(0);
    std::lock_guard lock(m_mutex);
    m_decoded = std::move(decoded);
    return unsigned(m_decoded.bytesPerLine());
}

void* FrameBuffer::pixels() {
    // Only the video output thread touches the decoded picture, so this needs no lock.
    // Should a painter still hold it from when it was shown, bits() first gives this one
    // pixels of its own.
    return m_decoded.bits();
}

FrameBuffer::Presented FrameBuffer::present() {
    std::lock_guard lock(m_mutex);
    if (!m_accepting || m_decoded.isNull())
        return {};
    const bool changed = !samePixels(m_shown, m_decoded);
    if (changed) {
        // The picture shown before takes the next one (it is the same size unless this
        // is the first).
        std::swap(m_shown, m_decoded);
        if (m_decoded.size() != m_shown.size())
            m_decoded = QImage(m_shown.size(), QImage::Format_RGB32);
    }
    return {std::exchange(m_firstPending, false), changed};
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
