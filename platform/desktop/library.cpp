/*
 * Asks the dynamic loader where code lives, and preloads libraries.
 */
#include "platform/desktop/library.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

QString libraryFolder(void (*function)()) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(function), &info) == 0 || !info.dli_fname)
        return {};
    // A relative name is resolved against the current directory.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

bool loadForGood(const QString& path) {
    // The handle is never closed, which keeps the library loaded.
    return dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL) != nullptr;
}

} // namespace platform
