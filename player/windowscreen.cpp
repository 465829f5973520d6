#include "player/windowscreen.h"

namespace player {

std::shared_ptr<WindowScreen> WindowScreen::open() {
    std::unique_ptr<platform::SharedPictures> pictures = platform::SharedPictures::open();
    return pictures ? std::make_shared<WindowScreen>(std::move(pictures)) : nullptr;
}

WindowScreen::WindowScreen(std::unique_ptr<platform::SharedPictures> pictures)
    : m_pictures(std::move(pictures)) {}

void WindowScreen::place(WId window, const QRect& area, Fit fit) {
    std::lock_guard lock(m_mutex); // waits for a picture on its way to the window before
    m_window = window;
    m_area = area;
    m_fit = fit;
}

QImage WindowScreen::make(QSize size) {
    return m_pictures->make(size);
}

bool WindowScreen::show(const QImage& picture) {
    std::lock_guard lock(m_mutex);
    if (!m_window || m_area.isEmpty() || picture.isNull())
        return false;
    const QRect target = pictureRect(m_area, picture.size(), m_fit);
    return m_pictures->show(reduced(picture, target.size()), m_window, target);
}

// The display's bilinear scaling would skip most pixels of a picture shrunk to half or
// less; halved by the mean of each two by two, each pixel counts.
const QImage& WindowScreen::reduced(const QImage& picture, QSize place) {
    const QImage* current = &picture;
    std::size_t halves = 0;
    for (; current->width() >= 2 * place.width() || current->height() >= 2 * place.height();
         ++halves) {
        const QSize half(current->width() / 2, current->height() / 2); // rounded down
        if (half.isEmpty())
            break;
        if (m_halves.size() <= halves)
            m_halves.emplace_back();
        QImage& into = m_halves[halves];
        if (into.size() != half)
            into = m_pictures->make(half);
        if (into.isNull())
            break;
        halve(*current, into);
        current = &into;
    }
    return *current;
}

} // namespace player
