// The fixed channel catalogue: 41 channels, each bound to one picture button. Its text is
// Latin-1 (plain ASCII in fact), and becomes a QString where it is shown. The tables are
// here so that what names their entries (the layout's places) can be checked as it
// compiles.
#pragma once

#include <QAnyStringView>
#include <QString>

#include <array>
#include <span>

namespace channels {

// A heading of the catalogue, to which channels refer by its frame text. Both members are views of
// string literals, so copying a Group copies no text and the views stay valid as long as the
// program runs.
struct Group {
    // The key that ChannelEntry::group repeats, so the two must match letter for letter. It can't
    // be inferred from the caption: "radio" has the caption "Radio khac", while "radiokhac" has
    // "Music Radio".
    QLatin1StringView frame;
    // Plain text that no entry refers to, so it can be reworded without touching the channels.
    QLatin1StringView caption;
};

// One channel, filled in by position in the table below, so the order of these members is the
// order of its columns. The first six have the same type: two values swapped among them would
// still compile.
struct ChannelEntry {
    // The key for findChannel(), which returns the first match, so it must be unique.
    // PlayerRemote::track() also hands it on as the track's id, which becomes the last part of a
    // D-Bus object path: "vtv1" gives "/ambrio/track/vtv1". A D-Bus path allows only ASCII
    // letters, digits and underscores there, so a name with a hyphen or a space would make the
    // path invalid.
    QLatin1StringView button;
    // The frame of one of the groups. The entries of a group stand together in the table, and the
    // groups follow in the order of the groups table, so stepping through the channels finishes
    // one group before it enters the next.
    QLatin1StringView group;
    // Can say more than the button's name: "htvc" is "HTVC Movie" and "htvc2" is "HTVC Music".
    QLatin1StringView shortName; // as on the channel's logo
    // More than a text to read: PlayerRemote::chosenChannel() compares it with the caption on the
    // channel line to learn which channel is chosen. It must therefore be unique and be shown
    // there unchanged. With a duplicate, the earlier entry would be taken for the later one, and
    // stepping would go on from the wrong place.
    QLatin1StringView description;
    // Without the "://", which streamAddress() adds. The table uses "mms" and "http".
    QLatin1StringView scheme;
    QLatin1StringView hostLabel;
    // Only the five VTC channels set one: 557 for vtc3 and 556 for the others. The ":50505" at the
    // end of mtv's path belongs to the path and has nothing to do with this member.
    int port; // 0: the address carries no port
    // Begins with its own slash, since streamAddress() puts none between host and path. Whatever
    // needs escaping must be written escaped here, as the "%20" in fashtiontv's path is. Case and
    // a closing slash are kept as well, as in "/VTV2/".
    QLatin1StringView pathAndQuery;
};

namespace tables {

using namespace Qt::Literals::StringLiterals;

// The size is written out, here and for the entries: one initializer too many does not compile,
// but one too few would leave an empty element at the end, so change the number together with the
// rows. Being inline, each table is a single object for the whole program, so pointers to its
// elements can be compared across source files.
inline constexpr std::array<Group, 8> groups{{
    {"vtv"_L1, "VTV"_L1},
    {"vtc"_L1, "VTC"_L1},
    {"htv"_L1, "HTV"_L1},
    {"vov"_L1, "VOV"_L1},
    {"khac"_L1, "Truyen hinh khac"_L1},
    {"qt"_L1, "Truyen hinh Quoc te"_L1},
    {"radiokhac"_L1, "Music Radio"_L1},
    {"radio"_L1, "Radio khac"_L1},
}};

// clang-format off
inline constexpr std::array<ChannelEntry, 41> entries{{
    {"vtv1"_L1, "vtv"_L1, "VTV1"_L1, "Kenh thong tin tong hop (VTV1)"_L1, "mms"_L1, "host-vtv13"_L1, 0, "/vtv1"_L1},
    {"vtv2"_L1, "vtv"_L1, "VTV2"_L1, "Kenh Khoa hoc - Giao duc (VTV2)"_L1, "mms"_L1, "host-vtv2-htvc"_L1, 0, "/VTV2/"_L1},
    {"vtv3"_L1, "vtv"_L1, "VTV3"_L1, "Kenh The thao, Giai tri va Thong tin kinh te (VTV3)"_L1, "mms"_L1, "host-vtv13"_L1, 0, "/vtv3"_L1},
    {"vtv4"_L1, "vtv"_L1, "VTV4"_L1, "Kenh danh cho nguoi Viet o nuoc ngoai (VTV4)"_L1, "mms"_L1, "host-vtv4"_L1, 0, "/vtv4"_L1},
    {"infotv"_L1, "vtv"_L1, "infoTV"_L1, "Kenh thong tin kinh te, tai chinh, va thi truong chung khoan (infoTV)"_L1, "mms"_L1, "host-infotv"_L1, 0, "/InfoTVChannel"_L1},
    {"vtc1"_L1, "vtc"_L1, "VTC1"_L1, "Kenh truyen hinh Gia tri Thong tin Kinh te (VTC1)"_L1, "mms"_L1, "host-vtc"_L1, 556, "/VTC1_01"_L1},
    {"vtc2"_L1, "vtc"_L1, "VTC2"_L1, "Kenh phim truyen 24/24 (VTC2)"_L1, "mms"_L1, "host-vtc"_L1, 556, "/VTC2_02"_L1},
    {"vtc3"_L1, "vtc"_L1, "VTC3"_L1, "Kenh truyen hinh The Thao (VTC3)"_L1, "mms"_L1, "host-vtc"_L1, 557, "/VTC3_03"_L1},
    {"vtc4"_L1, "vtc"_L1, "VTC4"_L1, "Kenh truyen hinh Thoi trang va Cuoc song (VTC4)"_L1, "mms"_L1, "host-vtc"_L1, 556, "/VTC4_04"_L1},
    {"vtc5"_L1, "vtc"_L1, "VTC5"_L1, "Kenh truyen hinh Khoa hoc - Cong nghe (VTC5)"_L1, "mms"_L1, "host-vtc"_L1, 556, "/VTC5_05"_L1},
    {"htvc"_L1, "htv"_L1, "HTVC Movie"_L1, "Kenh phim truyen dac sac co thuyet minh tieng viet (HTVC movie)"_L1, "mms"_L1, "host-vtv2-htvc"_L1, 0, "/HTVCMOVIE"_L1},
    {"htvc2"_L1, "htv"_L1, "HTVC Music"_L1, "Kenh Am nhac - Giai tri (HTVC Music)"_L1, "mms"_L1, "host-htv"_L1, 0, "/HTVC"_L1},
    {"htv9"_L1, "htv"_L1, "HTV9"_L1, "Kenh thong tin Chinh tri - Kinh te - Xa hoi (HTV9)"_L1, "mms"_L1, "host-htv"_L1, 0, "/htv9"_L1},
    {"htv7"_L1, "htv"_L1, "HTV7"_L1, "Kenh thong tin kinh te giai tri (HTV7)"_L1, "mms"_L1, "host-htv"_L1, 0, "/htv7"_L1},
    {"vov1"_L1, "vov"_L1, "VOV1"_L1, "Dai phat thanh he thoi su chinh tri tong hop (VOV1)"_L1, "mms"_L1, "host-vov"_L1, 0, "/vov1"_L1},
    {"vov2"_L1, "vov"_L1, "VOV2"_L1, "Dai phat thanh he Van hoa - Doi song - Xa hoi (VOV2)"_L1, "mms"_L1, "host-vov"_L1, 0, "/vov2"_L1},
    {"vov3"_L1, "vov"_L1, "VOV3"_L1, "Dai phat thanh he Am nhac Gai tri (VOV3)"_L1, "mms"_L1, "host-vov"_L1, 0, "/vov3"_L1},
    {"vov6"_L1, "vov"_L1, "VOV6"_L1, "Dai phat thanh he phat thanh Doi ngoai (VOV6)"_L1, "mms"_L1, "host-vov"_L1, 0, "/vov6"_L1},
    {"hanoitv"_L1, "khac"_L1, "Ha Noi TV"_L1, "Dai phat thanh va truyen hinh Ha Noi (HN)"_L1, "mms"_L1, "host-hanoi"_L1, 0, "/HTV"_L1},
    {"sgtv"_L1, "khac"_L1, "SaigonTV"_L1, "Kenh truyen hinh hai ngoai (SaigonTV)"_L1, "http"_L1, "host-sgtv"_L1, 0, "/News/sgtv_news.asx"_L1},
    {"dn1"_L1, "khac"_L1, "DN1"_L1, "Dai truyen hinh Dong Nai 1 (DN1)"_L1, "mms"_L1, "host-dn"_L1, 0, "/dn1"_L1},
    {"dn2"_L1, "khac"_L1, "DN2"_L1, "Dai truyen hinh Dong Nai 2 (DN2)"_L1, "mms"_L1, "host-dn"_L1, 0, "/dn2"_L1},
    {"thvl"_L1, "khac"_L1, "THVL"_L1, "Dai truyen hinh Vinh Long"_L1, "mms"_L1, "host-thvl"_L1, 0, "/thvl/"_L1},
    {"vietnamnet"_L1, "khac"_L1, "VietnamnetTV"_L1, "Kenh truyen hinh truc tuyen cho kieu bao o nuoc ngoai (VietnamnetTV)"_L1, "mms"_L1, "host-vietnamnet"_L1, 0, "/live"_L1},
    {"tvo"_L1, "khac"_L1, "TVO"_L1, "Kenh truyen hinh cua bao Tuoi tre (TVO)"_L1, "http"_L1, "host-playlist"_L1, 0, "/Media/PlayList.aspx?TVO=-1"_L1},
    {"tn"_L1, "khac"_L1, "TN"_L1, "Kenh truyen Thanh Nien Online (TN)"_L1, "http"_L1, "host-playlist"_L1, 0, "/media/PlayList.aspx?THTN=-1"_L1},
    {"combat"_L1, "qt"_L1, "Combat TV"_L1, "Media Network Online TV following Wrestling, MMA, Boxing, Fighting (Combat TV)"_L1, "mms"_L1, "host-combat"_L1, 0, "/relentless"_L1},
    {"mtv"_L1, "qt"_L1, "MTV"_L1, "Kenh ca nhac quoc te Music TeleVision (MTV)"_L1, "mms"_L1, "host-mtv"_L1, 0, "/D/1729/21687/v0001/reflector:50505"_L1},
    {"smtv"_L1, "qt"_L1, "SMTV"_L1, "Truyen hinh ve chu de lanh manh va thang hoa trong cuoc song - Co phu de tieng viet (SMTV)"_L1, "http"_L1, "host-smtv"_L1, 0, "/j400k"_L1},
    {"cartoon"_L1, "qt"_L1, "Cartoons"_L1, "Kenh hoat hinh cho tre tho (Galaxy cartoons)"_L1, "http"_L1, "host-cartoon"_L1, 0, "/cartoonsChannel"_L1},
    {"fashtiontv"_L1, "qt"_L1, "Fashion TV"_L1, "Kenh truyen hinh ve thoi trang (FashtionTV)"_L1, "http"_L1, "host-fashtiontv"_L1, 0, "/wp-content/General%20TV%20Channels/Fashion-Tv.asx"_L1},
    {"age"_L1, "radiokhac"_L1, "NewAge"_L1, "Kenh Radio am nhac co dien - NewAge RAT HAY! (SkyFm)"_L1, "http"_L1, "host-age"_L1, 0, "/wma/newage.asx"_L1},
    {"rock"_L1, "radiokhac"_L1, "RadioRock"_L1, "Kenh Radio nhac Rock (RadioRock)"_L1, "http"_L1, "host-rock"_L1, 0, "/streams/329/7a20b86e5d14c/"_L1},
    {"qmusic"_L1, "radiokhac"_L1, "Q-Music"_L1, "Kenh Radio ca nhac tong hop (Q-Music)"_L1, "http"_L1, "host-qmusic"_L1, 0, "/asx/q-music.asx"_L1},
    {"pop"_L1, "radiokhac"_L1, "PopRadio"_L1, "Kenh Radio nhac POP (PopRadio)"_L1, "http"_L1, "host-pop"_L1, 0, "/pop"_L1},
    {"jazz"_L1, "radiokhac"_L1, "Soulful Jazz"_L1, "Kenh Radio nhac Jazz (Soulful)"_L1, "http"_L1, "host-jazz"_L1, 0, "/listen128.asx"_L1},
    {"hiphop"_L1, "radiokhac"_L1, "90s HipHop"_L1, "Kenh Radio am nhac Rap - Hip hop (90shiphop)"_L1, "http"_L1, "host-hiphop"_L1, 0, "/asx/player4.asx"_L1},
    {"radioonline"_L1, "radio"_L1, "Radio Online"_L1, "Dai phat thanh Radio Online"_L1, "http"_L1, "host-playlist"_L1, 0, "/media/PlayList.aspx?Radio=-1"_L1},
    {"hnradio"_L1, "radio"_L1, "Ha Noi Radio"_L1, "Dai phat thanh Ha Noi"_L1, "mms"_L1, "host-hanoi"_L1, 0, "/htvr"_L1},
    {"voavn"_L1, "radio"_L1, "VOA"_L1, "Dai phat tieng noi Hoa Ky tai Viet Nam (VOA)"_L1, "http"_L1, "host-voavn"_L1, 0, "/wm/voa/eap/viet/VIETNAMESE.asx"_L1},
    {"yan"_L1, "radio"_L1, "Yan"_L1, "Dai phat thanh Yan (Yeu Am Nhac)"_L1, "http"_L1, "host-yan"_L1, 0, "/home/radio/vn1.asx"_L1},
}};
// clang-format on

} // namespace tables

// A view of the table, not a copy. The table has static storage, so the span and pointers taken
// from it stay valid until the program ends.
constexpr std::span<const Group> groups() {
    return tables::groups;
}
// The order matters to callers: next and previous follow it, and PlayerRemote uses a position in
// it as the index of the channel's button. Moving or inserting an entry therefore changes both,
// and the window's buttons must follow.
constexpr std::span<const ChannelEntry> catalogue() {
    return tables::entries;
}

// nullptr when no channel has that button.
const ChannelEntry* findChannel(QAnyStringView button);

// The host setting's value, compiled in; empty for an unknown label.
QLatin1StringView hostSetting(QLatin1StringView label);

// scheme "://" host [":" port] path-and-query, nothing escaped or changed.
QString streamAddress(const ChannelEntry& entry);

} // namespace channels
