/*
 * Builds the main window on the silent engine and returns from the constructor once it is exposed.
 * Any step that fails there ends the test program through qFatal.
 */
#include "tests/support/shownkovi.h"

#include "platform/desktop/launcher.h"
#include "platform/window/window.h"
#include "tests/support/silentengine.h"

#include <QFile>
#include <QTest>

namespace {

void installStandIn(const QString& dir, const QString& program) {
    QFile file(dir + QLatin1Char('/') + program);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the stand-in %s", qPrintable(file.fileName()));
    file.write("#!/bin/sh\nexit 0\n");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

ShownKovi::ShownKovi() {
    installStandIn(m_bin.path(), platform::webBrowser());
    installStandIn(m_bin.path(), platform::fileExplorer());
    qputenv("PATH", (m_bin.path() + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));

    m_kovi = std::make_unique<Kovi>(testing::silentOptions());
    m_kovi->load();
    platform::centreOnScreen(*m_kovi);
    m_kovi->show();
    if (!QTest::qWaitForWindowExposed(m_kovi.get()))
        qFatal("the main window was never exposed");
}

void ShownKovi::setUiMode(const QString& mode) {
    m_kovi->media().setUiMode(mode);
    // Only "invisible" may hide the player; any other mode, "none" included, must leave it
    // unhidden.
    QCOMPARE(m_kovi->media().isHidden(), mode == QLatin1String("invisible"));
}
