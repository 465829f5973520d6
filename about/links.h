// The program's three outward links. Each click starts a new program and returns as soon
// as it has started; a program that cannot start throws the run-time error, and one that
// reports a failure later has a message name the address it could not open.
#pragma once

#include <QString>

namespace about {

// Where the links lead: the author's web site, and mail address (in lower case).
QString siteAddress();
QString mailAddress();
// The author's mail address as the about window shows it: its first letter in upper case.
QString shownMailAddress();

// A new mail message to the author.
void mailLink();
// The author's web site.
void siteLink();
// The author's web site, opened through the file explorer.
void siteLinkByFileExplorer();

} // namespace about
