// A channel's logo: compiled in for its button, and a file of the program's too, for the
// desktop's player panels, which show a picture only from an address.
#pragma once

#include <QString>
#include <QUrl>

namespace app {

// The picture on the button.
QString logoResource(QLatin1StringView button);

// The same picture, installed with the program (or laid beside it in the build tree); empty
// when the program's files are not where it was built to find them.
QUrl logoFile(QLatin1StringView button);

} // namespace app
