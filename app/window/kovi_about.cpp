// The main window's part of the about window and the links: `abouts` and `orvenda` show
// the about window, `pelwick` and `pelwick3` open the author's web site.
#include "app/window/kovi.h"

#include "about/links.h"
#include "platform/window/widgets.h"

void Kovi::connectAboutHandlers() {
    using platform::handler;
    const auto onClick = [this](const char* name, auto action) {
        connect(findChild<platform::PictureButton*>(QString::fromLatin1(name)),
                &QAbstractButton::clicked, this, handler(action));
    };
    onClick("abouts", [this] { showAbout(); });
    onClick("orvenda", [this] { showAbout(); });
    onClick("pelwick", about::siteLink);
    onClick("pelwick3", about::siteLinkByFileExplorer);
}
