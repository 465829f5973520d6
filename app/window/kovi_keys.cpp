// The main window's keys, those most players share. Each does what its bezel key or the
// desktop's media controls do, through the same handlers; Space and Enter stay with the
// focused control, and Esc with the full-screen picture. Those that play, stop, change the
// channel or the volume, and quit, work in the program's other windows too (the full-screen
// picture above all), as long as the main window is shown and no question holds it.
#include "app/window/kovi.h"

#include "app/window/remote.h"

#include "platform/window/widgets.h"

#include <QShortcut>

#include <functional>

void Kovi::connectKeys() {
    const auto bind = [this](const QList<QKeySequence>& keys, Qt::ShortcutContext reach,
                             bool repeats, std::function<void()> action) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(reach);
        shortcut->setAutoRepeat(repeats);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    const auto clickOn = [](platform::PictureButton* button) {
        return [button] { button->click(); };
    };
    const auto here = Qt::WindowShortcut;
    const auto everywhere = Qt::ApplicationShortcut;
    bind({Qt::Key_F11, Qt::Key_F}, here, false, clickOn(m_controls.fullScreenKey));
    bind({Qt::Key_Plus, Qt::Key_Equal, Qt::Key_0, Qt::Key_VolumeUp}, everywhere, true,
         clickOn(m_controls.volumeUpKey));
    bind({Qt::Key_Minus, Qt::Key_9, Qt::Key_VolumeDown}, everywhere, true,
         clickOn(m_controls.volumeDownKey));
    bind({Qt::Key_PageDown, Qt::Key_N, Qt::Key_MediaNext}, everywhere, true,
         [this] { m_remote->next(); });
    bind({Qt::Key_PageUp, Qt::Key_P, Qt::Key_MediaPrevious}, everywhere, true,
         [this] { m_remote->previous(); });
    // X11 keyboards send their play and pause key as Play. A live stream cannot pause: Pause
    // stops it.
    bind({Qt::Key_K, Qt::Key_MediaPlay, Qt::Key_MediaTogglePlayPause}, everywhere, false,
         [this] { m_remote->playPause(); });
    bind({Qt::Key_S, Qt::Key_MediaStop, Qt::Key_MediaPause}, everywhere, false,
         [this] { m_remote->stop(); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Q)}, everywhere, false, [this] { m_remote->quit(); });

    // The window holds the focus itself until the first Tab, which then brings it, and its
    // frame, to the first control.
    setFocus();
}
