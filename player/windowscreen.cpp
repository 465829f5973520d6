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
    return m_pictures->show(picture, m_window, pictureRect(m_area, picture.size(), m_fit));
}

} // namespace player
