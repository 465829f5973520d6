// The about window's texts and the links' addresses as the build's settings make them.
#pragma once

#include "settings.h"

#include <QString>

namespace expected {

inline QString fromSetting(std::string_view value) {
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

inline QString siteAddress() {
    return fromSetting(settings::siteAddress);
}
inline QString mailAddress() {
    return fromSetting(settings::mailAddress).toLower();
}

inline QString mailText() {
    const QString address = mailAddress();
    return QStringLiteral("Email: ") + address.left(1).toUpper() + address.mid(1);
}

inline QString aboutText() {
    return QStringLiteral("Ambrio\r\nXem truyen hinh Viet Nam truc tuyen\r\n\r\n") +
           fromSetting(settings::creditLine) + QStringLiteral("\r\n");
}

} // namespace expected
