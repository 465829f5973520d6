// The main window's part of the about window and the links: `abouts` and `orvenda` show
// the about window, `pelwick` and `pelwick3` open the author's web site.
#include "app/window/kovi.h"

#include "about/links.h"
#include "platform/window/widgets.h"

void Kovi::connectAboutHandlers() {
    using platform::handlerSlot;
    const auto onClick = [this](platform::PictureButton* button, auto action) {
        connect(button, &QAbstractButton::clicked, this, handlerSlot(action));
    };
    onClick(m_controls.aboutButton, [this] { showAbout(); });
    onClick(m_controls.aboutArea, [this] { showAbout(); });
    onClick(m_controls.siteArea, about::siteLink);
    onClick(m_controls.siteInFileBrowserButton, about::siteLinkByFileExplorer);
}
