// trayData as the shell reads it: 88 bytes at fixed offsets, the tip assigned left-aligned,
// and the three fields the delete writes afresh.
#include "tray/traydata.h"

#include <QTest>

#include <cstring>

namespace {

// Looks at the record as raw memory, so a misplaced field or stray padding fails the comparison as
// surely as a wrong value. The bytes are copied, so a result kept from earlier does not follow
// later changes to the record.
QByteArray bytesOf(const tray::NotifyIconData& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// Puts the lowest byte first by shifting, whatever the byte order of the machine: word(512) gives
// 00 02 00 00.
QByteArray word(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

} // namespace

class TestRecord : public QObject {
    Q_OBJECT
private slots:
    void startUpValuesGiveTheShellsBytes() {
        tray::NotifyIconData record;
        record.cbSize = tray::recordSize;
        record.hWnd = 0x01020304;
        record.uID = tray::iconId;
        record.uFlags = tray::iconFlags;
        record.uCallbackMessage = tray::callbackMessage;
        record.hIcon = 0xA0B0C0D0;
        tray::assignTip(record, tray::tipText);

        // Six words make 24 bytes and the tip 64, as 9 + 1 + 54. The zero byte comes from tipText
        // itself, since assignTip pads with spaces only.
        const QByteArray expected = word(88) + word(0x01020304) + word(1) + word(7) + word(512) +
                                    word(0xA0B0C0D0) + QByteArray("Open menu", 9) +
                                    QByteArray(1, '\0') + QByteArray(54, ' ');
        QCOMPARE(expected.size(), 88);
        QCOMPARE(bytesOf(record), expected);
    }

    void tipIsAssignedLeftAlignedAndPaddedWithSpaces_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("empty") << QByteArray() << QByteArray(64, ' ');
        QTest::newRow("short") << QByteArray("ab") << QByteArray("ab") + QByteArray(62, ' ');
        QTest::newRow("exactly 64") << QByteArray(64, 'x') << QByteArray(64, 'x');
        QTest::newRow("cut at 64") << QByteArray(70, 'y') << QByteArray(64, 'y');
    }
    void tipIsAssignedLeftAlignedAndPaddedWithSpaces() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, field);
        tray::NotifyIconData record;
        // A byte that assignTip failed to overwrite would still be 'z' and show in the comparison.
        std::memset(record.szTip.data(), 'z', record.szTip.size());
        tray::assignTip(record, std::string_view(text.constData(), size_t(text.size())));
        QCOMPARE(QByteArray(record.szTip.data(), 64), field);
    }

    void deleteWritesSizeWindowAndNumberAfresh() {
        // cbSize, hWnd and uID are left unset here, so the values checked at the end must come
        // from deleteIcon.
        tray::NotifyIconData record;
        record.uFlags = 7;
        record.uCallbackMessage = 512;
        record.hIcon = 99;
        tray::assignTip(record, tray::tipText);
        const QByteArray before = bytesOf(record);

        // No such window: the shell refuses, and the answer is not looked at.
        tray::deleteIcon(record, 0x7777);

        QCOMPARE(record.cbSize, 88u);
        QCOMPARE(record.hWnd, 0x7777u);
        QCOMPARE(record.uID, 1u);
        // The three rewritten fields take the first 12 bytes; from uFlags on, nothing may have
        // changed.
        QCOMPARE(bytesOf(record).mid(12), before.mid(12));
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
