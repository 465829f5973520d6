#include "app/window/channellogo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

namespace {

QString logoName(std::string_view button) {
    // Ha Noi's television and radio show the same picture.
    if (button == "hanoitv" || button == "hnradio")
        return QStringLiteral("hanoi.gif");
    return QString::fromLatin1(button.data(), qsizetype(button.size())) + QStringLiteral(".gif");
}

} // namespace

QString logoResource(std::string_view button) {
    return QStringLiteral(":/channels/") + logoName(button);
}

// AMBRIO_LOGO_FOLDER: the logos' folder from the program's, as the build installs them.
QUrl logoFile(std::string_view button) {
    const QString path =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                        QStringLiteral(AMBRIO_LOGO_FOLDER) + u'/' + logoName(button));
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
}

} // namespace app
