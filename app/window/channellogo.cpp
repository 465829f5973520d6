#include "app/window/channellogo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

using namespace Qt::Literals::StringLiterals;

namespace {

QString logoName(QLatin1StringView button) {
    // Ha Noi's television and radio show the same picture.
    if (button == "hanoitv"_L1 || button == "hnradio"_L1)
        return QStringLiteral("hanoi.gif");
    return button + QStringLiteral(".gif");
}

} // namespace

QString logoResource(QLatin1StringView button) {
    return QStringLiteral(":/channels/") + logoName(button);
}

// AMBRIO_LOGO_FOLDER: the logos' folder from the program's, as the build installs them.
QUrl logoFile(QLatin1StringView button) {
    const QString path =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                        QStringLiteral(AMBRIO_LOGO_FOLDER) + u'/' + logoName(button));
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
}

} // namespace app
