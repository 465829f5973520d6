// The main window's keys, those most players share. Each does what its bezel key or the
// desktop's media controls do, through the same handlers; Space and Enter stay with the
// focused control, and Esc with the full-screen picture.
#include "app/kovi.h"

#include "platform/widgets.h"

#include <QShortcut>

#include <functional>

void Kovi::connectKeys() {
    const auto bind = [this](const QList<QKeySequence>& keys, bool repeats,
                             std::function<void()> action) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setAutoRepeat(repeats);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    const auto clickOn = [this](const char* key) {
        auto* button = findChild<platform::PictureButton*>(QString::fromLatin1(key));
        return [button] { button->click(); };
    };
    bind({Qt::Key_F11, Qt::Key_F}, false, clickOn("fullcreen"));
    bind({Qt::Key_Plus, Qt::Key_Equal, Qt::Key_0, Qt::Key_VolumeUp}, true, clickOn("cong"));
    bind({Qt::Key_Minus, Qt::Key_9, Qt::Key_VolumeDown}, true, clickOn("tru"));
    bind({Qt::Key_PageDown, Qt::Key_N, Qt::Key_MediaNext}, true, [this] { m_remote->next(); });
    bind({Qt::Key_PageUp, Qt::Key_P, Qt::Key_MediaPrevious}, true,
         [this] { m_remote->previous(); });
    // X11 keyboards send their play and pause key as Play. A live stream cannot pause: Pause
    // stops it.
    bind({Qt::Key_K, Qt::Key_MediaPlay, Qt::Key_MediaTogglePlayPause}, false,
         [this] { m_remote->playPause(); });
    bind({Qt::Key_S, Qt::Key_MediaStop, Qt::Key_MediaPause}, false, [this] { m_remote->stop(); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Q)}, false, [this] { m_remote->quit(); });

    // The window holds the focus itself until the first Tab, which then brings it, and its
    // frame, to the first control.
    setFocus();
}
