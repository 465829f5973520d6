/*
 * Reads the addresses from the settings at each call and passes them to platform::launch, so the
 * shown text and the opened target come from one source.
 */
#include "about/links.h"

#include "platform/desktop/launcher.h"
#include "settings.h"

namespace about {

QString mailAddress() {
    return settings::text(settings::mailAddress).toLower();
}

QString siteAddress() {
    return settings::text(settings::siteAddress);
}

QString shownMailAddress() {
    QString shown = mailAddress();
    // Indexing needs at least one character, so an empty address is returned unchanged.
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

void mailLink() {
    platform::launch(platform::webBrowser(), {QStringLiteral("mailto:") + mailAddress()},
                     platform::WindowState::Minimised);
}

void siteLink() {
    platform::launch(platform::webBrowser(), {siteAddress()}, platform::WindowState::Normal);
}

void siteLinkByFileExplorer() {
    platform::launch(platform::fileExplorer(), {siteAddress()}, platform::WindowState::Minimised);
}

} // namespace about
