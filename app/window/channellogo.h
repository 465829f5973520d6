// A channel's logo: compiled in for its button, and a file of the program's too, for the
// desktop's player panels, which show a picture only from an address.
#pragma once

#include <QString>
#include <QUrl>

#include <string_view>

namespace app {

// The picture on the button.
QString logoResource(std::string_view button);

// The same picture, installed with the program (or laid beside it in the build tree); empty
// when the program's files are not where it was built to find them.
QUrl logoFile(std::string_view button);

} // namespace app
