/*
 * Holds the channel list as compiled-in tables and builds from an entry the address that the
 * player opens. Entries refer to other data by key: group repeats the frame of a row in
 * groupTable, and hostLabel is looked up in settings::hosts, so channels on one server share a
 * single setting. The tables are constexpr and their views refer to string literals, so the spans
 * and entry pointers handed out stay valid for the whole run and nobody has to free them.
 */
#include "channels/catalogue.h"

#include "settings.h"

#include <algorithm>
#include <array>

namespace channels {

namespace {

// The first text is the key that the channel rows repeat, such as "khac" for the channels under
// "Truyen hinh khac"; changing it means changing those rows as well. The size must follow the
// number of rows: too many rows do not compile, while too few leave empty groups at the end.
constexpr std::array<Group, 8> groupTable{{
    {"vtv", "VTV"},
    {"vtc", "VTC"},
    {"htv", "HTV"},
    {"vov", "VOV"},
    {"khac", "Truyen hinh khac"},
    {"qt", "Truyen hinh Quoc te"},
    {"radiokhac", "Music Radio"},
    {"radio", "Radio khac"},
}};

// clang-format off
constexpr std::array<ChannelEntry, 41> table{{
    {"vtv1", "vtv", "VTV1", "Kenh thong tin tong hop (VTV1)", "mms", "host-vtv13", 0, "/vtv1"},
    {"vtv2", "vtv", "VTV2", "Kenh Khoa hoc - Giao duc (VTV2)", "mms", "host-vtv2-htvc", 0, "/VTV2/"},
    {"vtv3", "vtv", "VTV3", "Kenh The thao, Giai tri va Thong tin kinh te (VTV3)", "mms", "host-vtv13", 0, "/vtv3"},
    {"vtv4", "vtv", "VTV4", "Kenh danh cho nguoi Viet o nuoc ngoai (VTV4)", "mms", "host-vtv4", 0, "/vtv4"},
    {"infotv", "vtv", "infoTV", "Kenh thong tin kinh te, tai chinh, va thi truong chung khoan (infoTV)", "mms", "host-infotv", 0, "/InfoTVChannel"},
    {"vtc1", "vtc", "VTC1", "Kenh truyen hinh Gia tri Thong tin Kinh te (VTC1)", "mms", "host-vtc", 556, "/VTC1_01"},
    {"vtc2", "vtc", "VTC2", "Kenh phim truyen 24/24 (VTC2)", "mms", "host-vtc", 556, "/VTC2_02"},
    {"vtc3", "vtc", "VTC3", "Kenh truyen hinh The Thao (VTC3)", "mms", "host-vtc", 557, "/VTC3_03"},
    {"vtc4", "vtc", "VTC4", "Kenh truyen hinh Thoi trang va Cuoc song (VTC4)", "mms", "host-vtc", 556, "/VTC4_04"},
    {"vtc5", "vtc", "VTC5", "Kenh truyen hinh Khoa hoc - Cong nghe (VTC5)", "mms", "host-vtc", 556, "/VTC5_05"},
    {"htvc", "htv", "HTVC Movie", "Kenh phim truyen dac sac co thuyet minh tieng viet (HTVC movie)", "mms", "host-vtv2-htvc", 0, "/HTVCMOVIE"},
    {"htvc2", "htv", "HTVC Music", "Kenh Am nhac - Giai tri (HTVC Music)", "mms", "host-htv", 0, "/HTVC"},
    {"htv9", "htv", "HTV9", "Kenh thong tin Chinh tri - Kinh te - Xa hoi (HTV9)", "mms", "host-htv", 0, "/htv9"},
    {"htv7", "htv", "HTV7", "Kenh thong tin kinh te giai tri (HTV7)", "mms", "host-htv", 0, "/htv7"},
    {"vov1", "vov", "VOV1", "Dai phat thanh he thoi su chinh tri tong hop (VOV1)", "mms", "host-vov", 0, "/vov1"},
    {"vov2", "vov", "VOV2", "Dai phat thanh he Van hoa - Doi song - Xa hoi (VOV2)", "mms", "host-vov", 0, "/vov2"},
    {"vov3", "vov", "VOV3", "Dai phat thanh he Am nhac Gai tri (VOV3)", "mms", "host-vov", 0, "/vov3"},
    {"vov6", "vov", "VOV6", "Dai phat thanh he phat thanh Doi ngoai (VOV6)", "mms", "host-vov", 0, "/vov6"},
    {"hanoitv", "khac", "Ha Noi TV", "Dai phat thanh va truyen hinh Ha Noi (HN)", "mms", "host-hanoi", 0, "/HTV"},
    {"sgtv", "khac", "SaigonTV", "Kenh truyen hinh hai ngoai (SaigonTV)", "http", "host-sgtv", 0, "/News/sgtv_news.asx"},
    {"dn1", "khac", "DN1", "Dai truyen hinh Dong Nai 1 (DN1)", "mms", "host-dn", 0, "/dn1"},
    {"dn2", "khac", "DN2", "Dai truyen hinh Dong Nai 2 (DN2)", "mms", "host-dn", 0, "/dn2"},
    {"thvl", "khac", "THVL", "Dai truyen hinh Vinh Long", "mms", "host-thvl", 0, "/thvl/"},
    {"vietnamnet", "khac", "VietnamnetTV", "Kenh truyen hinh truc tuyen cho kieu bao o nuoc ngoai (VietnamnetTV)", "mms", "host-vietnamnet", 0, "/live"},
    {"tvo", "khac", "TVO", "Kenh truyen hinh cua bao Tuoi tre (TVO)", "http", "host-playlist", 0, "/Media/PlayList.aspx?TVO=-1"},
    {"tn", "khac", "TN", "Kenh truyen Thanh Nien Online (TN)", "http", "host-playlist", 0, "/media/PlayList.aspx?THTN=-1"},
    {"combat", "qt", "Combat TV", "Media Network Online TV following Wrestling, MMA, Boxing, Fighting (Combat TV)", "mms", "host-combat", 0, "/relentless"},
    {"mtv", "qt", "MTV", "Kenh ca nhac quoc te Music TeleVision (MTV)", "mms", "host-mtv", 0, "/D/1729/21687/v0001/reflector:50505"},
    {"smtv", "qt", "SMTV", "Truyen hinh ve chu de lanh manh va thang hoa trong cuoc song - Co phu de tieng viet (SMTV)", "http", "host-smtv", 0, "/j400k"},
    {"cartoon", "qt", "Cartoons", "Kenh hoat hinh cho tre tho (Galaxy cartoons)", "http", "host-cartoon", 0, "/cartoonsChannel"},
    {"fashtiontv", "qt", "Fashion TV", "Kenh truyen hinh ve thoi trang (FashtionTV)", "http", "host-fashtiontv", 0, "/wp-content/General%20TV%20Channels/Fashion-Tv.asx"},
    {"age", "radiokhac", "NewAge", "Kenh Radio am nhac co dien - NewAge RAT HAY! (SkyFm)", "http", "host-age", 0, "/wma/newage.asx"},
    {"rock", "radiokhac", "RadioRock", "Kenh Radio nhac Rock (RadioRock)", "http", "host-rock", 0, "/streams/329/7a20b86e5d14c/"},
    {"qmusic", "radiokhac", "Q-Music", "Kenh Radio ca nhac tong hop (Q-Music)", "http", "host-qmusic", 0, "/asx/q-music.asx"},
    {"pop", "radiokhac", "PopRadio", "Kenh Radio nhac POP (PopRadio)", "http", "host-pop", 0, "/pop"},
    {"jazz", "radiokhac", "Soulful Jazz", "Kenh Radio nhac Jazz (Soulful)", "http", "host-jazz", 0, "/listen128.asx"},
    {"hiphop", "radiokhac", "90s HipHop", "Kenh Radio am nhac Rap - Hip hop (90shiphop)", "http", "host-hiphop", 0, "/asx/player4.asx"},
    {"radioonline", "radio", "Radio Online", "Dai phat thanh Radio Online", "http", "host-playlist", 0, "/media/PlayList.aspx?Radio=-1"},
    {"hnradio", "radio", "Ha Noi Radio", "Dai phat thanh Ha Noi", "mms", "host-hanoi", 0, "/htvr"},
    {"voavn", "radio", "VOA", "Dai phat tieng noi Hoa Ky tai Viet Nam (VOA)", "http", "host-voavn", 0, "/wm/voa/eap/viet/VIETNAMESE.asx"},
    {"yan", "radio", "Yan", "Dai phat thanh Yan (Yeu Am Nhac)", "http", "host-yan", 0, "/home/radio/vn1.asx"},
}};
// clang-format on

QString fromView(std::string_view s) {
    // The length is passed because a string_view need not end in a null. Latin-1 turns each byte
    // into one character, which fits the tables above since their texts are plain ASCII.
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

} // namespace

std::span<const Group> groups() {
    return groupTable;
}

// The order of the rows matters: PlayerRemote steps through this span for the next and previous
// channel, so after "yan" at index 40 comes "vtv1" at index 0. It also recognises the chosen
// channel by its description, so a new row needs a description that no other row has.
std::span<const ChannelEntry> catalogue() {
    return table;
}

// Compares the whole name, case included: "vtv1" finds the first row, while "VTV1" is only a short
// name and gives nullptr. If two rows had the same button, the first would be returned.
const ChannelEntry* findChannel(std::string_view button) {
    const auto it = std::ranges::find(table, button, &ChannelEntry::button);
    return it == table.end() ? nullptr : &*it;
}

// An unknown label raises no error. streamAddress() does not test for the empty result either, so
// a label missing from the settings shows up as an address with nothing between "://" and the
// path.
std::string_view hostSetting(std::string_view label) {
    const auto it = std::ranges::find(settings::hosts, label, &settings::HostSetting::label);
    return it == std::end(settings::hosts) ? std::string_view{} : it->host;
}

// For "vtc1" the parts are "mms", "://", the host filed under "host-vtc", ":556" and "/VTC1_01".
// For "vtv1" the port is 0, so the path follows the host directly.
QString streamAddress(const ChannelEntry& entry) {
    QString address =
        fromView(entry.scheme) + QStringLiteral("://") + fromView(hostSetting(entry.hostLabel));
    if (entry.port != 0)
        address += QLatin1Char(':') + QString::number(entry.port);
    // No slash is added, so the path must begin with its own, as each row's does. Escapes already
    // in the table, such as the %20 in the path of "fashtiontv", must pass as they are; escaping
    // them again would turn %20 into %2520.
    return address + fromView(entry.pathAndQuery);
}

} // namespace channels
