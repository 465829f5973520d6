/*
 * Checks the channel catalogue against tables written out by hand: the address and the description
 * of each button, then the totals and the grouping of the entries as a whole. Two data functions
 * turn their tables into rows, and the test of the same name looks up each row's button with
 * findChannel and compares what the entry yields. The last three tests need no rows and walk the
 * catalogue and its groups directly. Nothing is shared between tests except the catalogue itself,
 * which they only read, so their order doesn't matter.
 */
#include "channels/catalogue.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using channels::catalogue;
using namespace Qt::Literals::StringLiterals;

// Qt Test pairs slots by name: composesEveryAddress_data runs first and fills the table, then
// composesEveryAddress runs once per row. Renaming one of a pair without the other breaks the
// link.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void composesEveryAddress_data();
    void composesEveryAddress();
    void describesEveryChannel_data();
    void describesEveryChannel();
    void entriesAreWellFormed();
    void groupsHoldTheirButtons();
    void hostSettingsAreBuildConstants();
};

// The expected address of every button; {label} stands for that host setting's value.
void TestCatalogue::composesEveryAddress_data() {
    // Columns must be declared before the first newRow, and each row streams its values in this
    // order. QFETCH finds them by these names and types.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    const char* rows[][2] = {
        {"vtv1", "mms://{host-vtv13}/vtv1"},
        {"vtv2", "mms://{host-vtv2-htvc}/VTV2/"},
        {"vtv3", "mms://{host-vtv13}/vtv3"},
        {"vtv4", "mms://{host-vtv4}/vtv4"},
        {"infotv", "mms://{host-infotv}/InfoTVChannel"},
        {"vtc1", "mms://{host-vtc}:556/VTC1_01"},
        {"vtc2", "mms://{host-vtc}:556/VTC2_02"},
        {"vtc3", "mms://{host-vtc}:557/VTC3_03"},
        {"vtc4", "mms://{host-vtc}:556/VTC4_04"},
        {"vtc5", "mms://{host-vtc}:556/VTC5_05"},
        {"htvc", "mms://{host-vtv2-htvc}/HTVCMOVIE"},
        {"htvc2", "mms://{host-htv}/HTVC"},
        {"htv9", "mms://{host-htv}/htv9"},
        {"htv7", "mms://{host-htv}/htv7"},
        {"vov1", "mms://{host-vov}/vov1"},
        {"vov2", "mms://{host-vov}/vov2"},
        {"vov3", "mms://{host-vov}/vov3"},
        {"vov6", "mms://{host-vov}/vov6"},
        {"hanoitv", "mms://{host-hanoi}/HTV"},
        {"sgtv", "http://{host-sgtv}/News/sgtv_news.asx"},
        {"dn1", "mms://{host-dn}/dn1"},
        {"dn2", "mms://{host-dn}/dn2"},
        {"thvl", "mms://{host-thvl}/thvl/"},
        {"vietnamnet", "mms://{host-vietnamnet}/live"},
        {"tvo", "http://{host-playlist}/Media/PlayList.aspx?TVO=-1"},
        {"tn", "http://{host-playlist}/media/PlayList.aspx?THTN=-1"},
        {"combat", "mms://{host-combat}/relentless"},
        {"mtv", "mms://{host-mtv}/D/1729/21687/v0001/reflector:50505"},
        {"smtv", "http://{host-smtv}/j400k"},
        {"cartoon", "http://{host-cartoon}/cartoonsChannel"},
        {"fashtiontv",
         "http://{host-fashtiontv}/wp-content/General%20TV%20Channels/Fashion-Tv.asx"},
        {"age", "http://{host-age}/wma/newage.asx"},
        {"rock", "http://{host-rock}/streams/329/7a20b86e5d14c/"},
        {"qmusic", "http://{host-qmusic}/asx/q-music.asx"},
        {"pop", "http://{host-pop}/pop"},
        {"jazz", "http://{host-jazz}/listen128.asx"},
        {"hiphop", "http://{host-hiphop}/asx/player4.asx"},
        {"radioonline", "http://{host-playlist}/media/PlayList.aspx?Radio=-1"},
        {"hnradio", "mms://{host-hanoi}/htvr"},
        {"voavn", "http://{host-voavn}/wm/voa/eap/viet/VIETNAMESE.asx"},
        {"yan", "http://{host-yan}/home/radio/vn1.asx"},
    };
    // A channel added to the catalogue without a row here would otherwise go untested. On a
    // mismatch QCOMPARE returns at once, before a row is made.
    QCOMPARE(std::size(rows), catalogue().size());
    // Capture 1 is the label without braces, used for the lookup; capture 0 is the whole
    // placeholder, used for the replacement. Labels may hold only lower-case letters, digits and
    // hyphens after "host-".
    static const QRegularExpression placeholder(QStringLiteral("\\{(host-[a-z0-9-]+)\\}"));
    for (const auto& row : rows) {
        QString expected = QString::fromLatin1(row[1]);
        const auto match = placeholder.match(expected);
        QVERIFY(match.hasMatch());
        const QByteArray label = match.captured(1).toLatin1();
        const QLatin1StringView host = channels::hostSetting(QLatin1StringView(label));
        QVERIFY2(!host.isEmpty(), label.constData());
        // For vtc1 only "{host-vtc}" is swapped for the host; the scheme before it and
        // ":556/VTC1_01" after it stay as written in the row.
        expected.replace(match.captured(0), host);
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << expected;
    }
}

void TestCatalogue::composesEveryAddress() {
    QFETCH(QString, button);
    QFETCH(QString, expected);
    const channels::ChannelEntry* entry = channels::findChannel(button);
    // findChannel gives a null pointer for an unknown button, so this must come before the entry
    // is dereferenced.
    QVERIFY(entry);
    QCOMPARE(channels::streamAddress(*entry), expected);
}

// The description of every button, character for character.
void TestCatalogue::describesEveryChannel_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    const char* rows[][2] = {
        {"vtv1", "Kenh thong tin tong hop (VTV1)"},
        {"vtv2", "Kenh Khoa hoc - Giao duc (VTV2)"},
        {"vtv3", "Kenh The thao, Giai tri va Thong tin kinh te (VTV3)"},
        {"vtv4", "Kenh danh cho nguoi Viet o nuoc ngoai (VTV4)"},
        {"infotv", "Kenh thong tin kinh te, tai chinh, va thi truong chung khoan (infoTV)"},
        {"vtc1", "Kenh truyen hinh Gia tri Thong tin Kinh te (VTC1)"},
        {"vtc2", "Kenh phim truyen 24/24 (VTC2)"},
        {"vtc3", "Kenh truyen hinh The Thao (VTC3)"},
        {"vtc4", "Kenh truyen hinh Thoi trang va Cuoc song (VTC4)"},
        {"vtc5", "Kenh truyen hinh Khoa hoc - Cong nghe (VTC5)"},
        {"htvc", "Kenh phim truyen dac sac co thuyet minh tieng viet (HTVC movie)"},
        {"htvc2", "Kenh Am nhac - Giai tri (HTVC Music)"},
        {"htv9", "Kenh thong tin Chinh tri - Kinh te - Xa hoi (HTV9)"},
        {"htv7", "Kenh thong tin kinh te giai tri (HTV7)"},
        {"vov1", "Dai phat thanh he thoi su chinh tri tong hop (VOV1)"},
        {"vov2", "Dai phat thanh he Van hoa - Doi song - Xa hoi (VOV2)"},
        {"vov3", "Dai phat thanh he Am nhac Gai tri (VOV3)"},
        {"vov6", "Dai phat thanh he phat thanh Doi ngoai (VOV6)"},
        {"hanoitv", "Dai phat thanh va truyen hinh Ha Noi (HN)"},
        {"sgtv", "Kenh truyen hinh hai ngoai (SaigonTV)"},
        {"dn1", "Dai truyen hinh Dong Nai 1 (DN1)"},
        {"dn2", "Dai truyen hinh Dong Nai 2 (DN2)"},
        {"thvl", "Dai truyen hinh Vinh Long"},
        {"vietnamnet", "Kenh truyen hinh truc tuyen cho kieu bao o nuoc ngoai (VietnamnetTV)"},
        {"tvo", "Kenh truyen hinh cua bao Tuoi tre (TVO)"},
        {"tn", "Kenh truyen Thanh Nien Online (TN)"},
        {"combat",
         "Media Network Online TV following Wrestling, MMA, Boxing, Fighting (Combat TV)"},
        {"mtv", "Kenh ca nhac quoc te Music TeleVision (MTV)"},
        {"smtv", "Truyen hinh ve chu de lanh manh va thang hoa trong cuoc song - Co phu de tieng "
                 "viet (SMTV)"},
        {"cartoon", "Kenh hoat hinh cho tre tho (Galaxy cartoons)"},
        {"fashtiontv", "Kenh truyen hinh ve thoi trang (FashtionTV)"},
        {"age", "Kenh Radio am nhac co dien - NewAge RAT HAY! (SkyFm)"},
        {"rock", "Kenh Radio nhac Rock (RadioRock)"},
        {"qmusic", "Kenh Radio ca nhac tong hop (Q-Music)"},
        {"pop", "Kenh Radio nhac POP (PopRadio)"},
        {"jazz", "Kenh Radio nhac Jazz (Soulful)"},
        {"hiphop", "Kenh Radio am nhac Rap - Hip hop (90shiphop)"},
        {"radioonline", "Dai phat thanh Radio Online"},
        {"hnradio", "Dai phat thanh Ha Noi"},
        {"voavn", "Dai phat tieng noi Hoa Ky tai Viet Nam (VOA)"},
        {"yan", "Dai phat thanh Yan (Yeu Am Nhac)"},
    };
    // Same guard as for the addresses: both tables need a row for each of the 41 entries.
    QCOMPARE(std::size(rows), catalogue().size());
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestCatalogue::describesEveryChannel() {
    QFETCH(QString, button);
    QFETCH(QString, expected);
    const channels::ChannelEntry* entry = channels::findChannel(button);
    QVERIFY(entry);
    QCOMPARE(QString(entry->description), expected);
}

// One pass collects the sets and tallies, and the totals are compared after it. A set drops
// duplicates, so its size falls below 41 as soon as two entries share a value.
void TestCatalogue::entriesAreWellFormed() {
    QSet<QString> buttons, descriptions, addresses;
    int mms = 0, http = 0, ports = 0;
    for (const auto& e : catalogue()) {
        buttons.insert(e.button);
        const QString description = e.description;
        descriptions.insert(description);
        addresses.insert(channels::streamAddress(e));
        // The limits are the exact extremes of the expected texts: hnradio's "Dai phat thanh Ha
        // Noi" has 21 characters and smtv's has 90. A shorter or longer description needs them
        // moved.
        QVERIFY2(description.size() >= 21 && description.size() <= 90, e.description.data());
        // Printable ASCII only, from space to tilde, so a Vietnamese letter with its accent, a tab
        // or a line break fails.
        for (QChar c : description)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, e.description.data());
        QVERIFY(!e.shortName.isEmpty());
        mms += e.scheme == "mms"_L1;
        http += e.scheme == "http"_L1;
        ports += e.port != 0;
        // Port 0 means that none is written into the address. Only the five vtc entries carry one;
        // the ":50505" in mtv's address belongs to its path.
        if (e.port != 0)
            QCOMPARE(e.group, "vtc"_L1);
    }
    QCOMPARE(buttons.size(), 41);
    QCOMPARE(descriptions.size(), 41);
    QCOMPARE(addresses.size(), 41);
    // 26 and 15 add up to 41, so no entry has a third scheme.
    QCOMPARE(mms, 26);
    QCOMPARE(http, 15);
    QCOMPARE(ports, 5);
    // Lookup goes by the exact key, and the catalogue's key is "fashtiontv". The usual spelling
    // must find nothing.
    QVERIFY(!channels::findChannel("fashiontv"));
    QVERIFY(channels::findChannel("fashtiontv"));
}

void TestCatalogue::groupsHoldTheirButtons() {
    // The counts add up to 41, the size of the catalogue, so no entry can sit in a group outside
    // this list.
    const std::pair<QLatin1StringView, int> counts[] = {
        {"vtv"_L1, 5},  {"vtc"_L1, 5}, {"htv"_L1, 4},       {"vov"_L1, 4},
        {"khac"_L1, 8}, {"qt"_L1, 5},  {"radiokhac"_L1, 6}, {"radio"_L1, 4}};
    QCOMPARE(channels::groups().size(), std::size(counts));
    for (const auto& [frame, count] : counts) {
        QCOMPARE(std::ranges::count(catalogue(), frame, &channels::ChannelEntry::group), count);
        // Exactly one group per frame, together with the equal sizes above, rules out both a
        // repeated and an extra group.
        QVERIFY(std::ranges::count(channels::groups(), frame, &channels::Group::frame) == 1);
    }
    // Dereferences the result of find without an end check, so ask only for frames that the loop
    // above has proved present.
    const auto caption = [](QLatin1StringView frame) {
        return std::ranges::find(channels::groups(), frame, &channels::Group::frame)->caption;
    };
    // These two are easily swapped: the caption "Radio khac" belongs to the frame radio, not to
    // radiokhac.
    QCOMPARE(caption("radiokhac"_L1), "Music Radio"_L1);
    QCOMPARE(caption("radio"_L1), "Radio khac"_L1);
}

void TestCatalogue::hostSettingsAreBuildConstants() {
    QSet<QString> labels;
    for (const auto& e : catalogue())
        labels.insert(e.hostLabel);
    // Fewer labels than entries because some share one: host-vtc serves five buttons and
    // host-playlist three.
    QCOMPARE(labels.size(), 26);
    // An unknown label yields an empty string, which the address table relies on to catch a
    // mistyped placeholder.
    QVERIFY(channels::hostSetting("host-unknown"_L1).isEmpty());
    // Entries that share a label share one server.
    QCOMPARE(channels::streamAddress(*channels::findChannel("hanoitv")).section(u'/', 0, 2),
             channels::streamAddress(*channels::findChannel("hnradio")).section(u'/', 0, 2));
}

// Runs without an application object, which is enough for lookups and string comparisons. A test
// that needs an event loop would need another main macro.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
