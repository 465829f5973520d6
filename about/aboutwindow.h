// The about window: the author's logo, the program's name and tagline, the author credit
// line, the mail link and a "Close" link (Esc too), in a small fixed tool window without an
// owner.
#pragma once

#include "platform/window/runtime.h"
#include "platform/window/toolwindow.h"

#include <QPointer>

namespace platform {
class Label;
}

namespace about {

class LinkLabel;

class AboutWindow : public platform::ToolWindow {
    Q_OBJECT
public:
    // Builds the window hidden, centred on the screen, and runs its load step. The probe,
    // when given, runs before each step of the load step; a failure there ends the build.
    explicit AboutWindow(const platform::ActionProbe& loadProbe = {});

    // True once the close box has closed the window: it is then on its way out.
    bool isClosed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void load(const platform::ActionProbe& probe);

    platform::Label* m_about = nullptr;
    LinkLabel* m_mail = nullptr;
    LinkLabel* m_closes = nullptr;
    bool m_closed = false;
};

// The about window as the program's triggers see it: built when first needed, it lasts
// until its close box destroys it; the next trigger then builds it again.
class AboutWindowHolder {
public:
    AboutWindowHolder() = default;
    AboutWindowHolder(const AboutWindowHolder&) = delete;
    AboutWindowHolder& operator=(const AboutWindowHolder&) = delete;
    ~AboutWindowHolder();

    // Shows the window without blocking: the caller returns at once, both windows stay
    // usable, and a window already shown stays the only one.
    void show();
    void hide();
    // The window while it exists, else null.
    AboutWindow* window() const;

private:
    AboutWindow& buildIfNeeded();

    QPointer<AboutWindow> m_window;
};

} // namespace about
