/*
 * Checks that a function's address leads to the folder of the library it lives in, and that
 * loadForGood reports true for a real library but false for a missing path, a folder and a text
 * file. The address of qVersion yields Qt's own folder, which also supplies the real library and
 * the folder for the loading rows.
 */
#include "platform/desktop/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class TestLibrary : public QObject {
    Q_OBJECT
private slots:
    void findsTheFolderOfAFunction() {
        const QString folder = libraryFolder(reinterpret_cast<void (*)()>(&qVersion));
        QVERIFY(QFile::exists(folder + QLatin1String("/libQt6Core.so.6")));
        QCOMPARE(libraryFolder(nullptr), QString());
    }

    void loadsOnlyLibraries_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        const QString qtFolder = libraryFolder(reinterpret_cast<void (*)()>(&qVersion));
        QTest::newRow("a library") << qtFolder + QLatin1String("/libQt6Core.so.6") << true;
        QTest::newRow("no such file") << QStringLiteral("/nonexistent/libnone.so") << false;
        QTest::newRow("a folder") << qtFolder << false;
        QTest::newRow("text") << QStringLiteral("text.so") << false;
    }
    void loadsOnlyLibraries() {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        QTemporaryDir scratch;
        QFile text(scratch.filePath(QStringLiteral("text.so")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a library\n");
        // Closing writes out the buffered text, so the loader meets a file with contents, not an
        // empty one.
        text.close();
        // The rows are built before the scratch folder exists, so the relative text.so gets its
        // full path here.
        if (QDir::isRelativePath(path))
            path = scratch.filePath(path);
        QCOMPARE(loadForGood(path), loads);
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
