#include "player/vlc/framebuffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace player {
namespace {

// Rows compared first, one in so many: a new picture differs in some of them, and only a
// picture shown again is compared whole (8 MB for 1920 x 1080, 25 times a second).
constexpr int sampledRowStep = 16;

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.sizeInBytes() != b.sizeInBytes())
        return false;
    const auto rowBytes = size_t(a.bytesPerLine());
    for (int y = 0; y < a.height(); y += sampledRowStep)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    return std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

} // namespace

QSize FrameBuffer::displaySize(QSize stored, unsigned aspectNum, unsigned aspectDen) {
    if (aspectNum == 0 || aspectDen == 0 || stored.width() <= 0)
        return stored;
    const std::uint64_t width =
        (std::uint64_t(stored.width()) * aspectNum + aspectDen / 2) / aspectDen;
    if (width == 0 || width > maxPictureSide)
        return stored;
    return QSize(int(width), stored.height());
}

void FrameBuffer::setScreen(std::shared_ptr<PictureScreen> screen) {
    std::lock_guard lock(m_mutex);
    m_screen = std::move(screen);
}

QImage FrameBuffer::newPicture(QSize size) const {
    QImage image = m_screen ? m_screen->make(size) : QImage();
    return image.isNull() ? QImage(size, QImage::Format_RGB32) : image;
}

unsigned FrameBuffer::configure(unsigned width, unsigned height) {
    if (width == 0 || height == 0 || width > maxPictureSide || height > maxPictureSide)
        return 0;
    std::lock_guard lock(m_mutex);
    m_decoded = newPicture(QSize(int(width), int(height)));
    m_decoded.fill(0);
    return unsigned(m_decoded.bytesPerLine());
}

void* FrameBuffer::pixels() {
    // Only the video output thread touches the decoded picture, so this needs no lock
    // unless a painter still holds it from when it was shown: it then takes a new one
    // rather than a copy (which would not be the screen's).
    if (!m_decoded.isNull() && !m_decoded.isDetached()) {
        std::lock_guard lock(m_mutex);
        m_decoded = newPicture(m_decoded.size());
    }
    return m_decoded.bits();
}

FrameBuffer::Presented FrameBuffer::present() {
    std::lock_guard lock(m_mutex);
    if (!m_accepting || m_decoded.isNull())
        return {};
    Presented presented;
    presented.first = std::exchange(m_firstPending, false);
    presented.changed = !samePixels(m_shown, m_decoded);
    if (presented.changed) {
        ++m_shownCount;
        presented.reshaped = m_shown.size() != m_decoded.size();
        // The picture shown before takes the next one (it is the same size unless this
        // is the first).
        std::swap(m_shown, m_decoded);
        if (m_decoded.size() != m_shown.size())
            m_decoded = newPicture(m_shown.size());
        // Under the lock: a close() waits for this, and no picture goes out after it.
        presented.shown = m_screen && m_screen->show(m_shown);
    }
    return presented;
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

std::int64_t FrameBuffer::shownCount() const {
    std::lock_guard lock(m_mutex);
    return m_shownCount;
}

QImage FrameBuffer::picture() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

} // namespace player
