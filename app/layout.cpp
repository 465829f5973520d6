// The main window's fixed layout. Places and sizes are in twips from the parent's corner;
// where controls overlap, the one created later lies above.
#include "catalogue.h"
#include "kovi.h"
#include "label.h"
#include "widgets.h"

#include <QIcon>

#include <array>

using platform::twipsRect;

namespace {

// One channel frame, placed from the window's corner. The name must equal a group's frame in
// channels::groups() and the group of the catalogue entries that belong inside.
struct FramePlace {
    std::string_view name;
    platform::ColourWord backColour;
    int left, top, width, height;
};

// vtv comes before vtc, so that vtc lies above it over their shared strip.
constexpr std::array<FramePlace, 8> framePlaces{{
    {"vtv", platform::colour::captionText, 120, 360, 1455, 3975},
    {"vtc", platform::colour::captionText, 1560, 360, 1455, 3975},
    {"radiokhac", platform::colour::highlightText, 120, 4440, 2895, 2055},
    {"vov", platform::colour::captionText, 3120, 5280, 5415, 855},
    {"radio", platform::colour::captionText, 3120, 6240, 5415, 855},
    {"htv", platform::colour::highlightText, 8640, 360, 2895, 1455},
    {"khac", platform::colour::highlightText, 8640, 1920, 2775, 3135},
    {"qt", platform::colour::highlightText, 8640, 5160, 2775, 2295},
}};

// A button's corner, counted from its frame and not from the window: in a frame at 120, 360 a
// button at 105, 360 lies at 225, 720 in the window. The size is the same for all and is given in
// buildChannelFrames.
struct ButtonPlace {
    std::string_view button;
    int left, top;
};

// The rows do not name a frame, since the catalogue decides that. Moving a channel to another
// group therefore means new coordinates here as well.
constexpr std::array<ButtonPlace, 41> buttonPlaces{{
    {"vtv1", 105, 360},     {"vtv2", 120, 1080},      {"vtv3", 120, 1800},   {"vtv4", 120, 2520},
    {"infotv", 120, 3240},  {"vtc1", 120, 360},       {"vtc2", 120, 1080},   {"vtc3", 120, 1800},
    {"vtc4", 120, 2520},    {"vtc5", 120, 3240},      {"age", 120, 240},     {"rock", 1560, 240},
    {"qmusic", 120, 840},   {"pop", 1560, 840},       {"jazz", 120, 1440},   {"hiphop", 1560, 1440},
    {"vov1", 120, 240},     {"vov2", 1440, 240},      {"vov3", 2760, 240},   {"vov6", 4080, 240},
    {"radioonline", 120, 240}, {"hnradio", 1440, 240}, {"voavn", 2760, 240}, {"yan", 4080, 240},
    {"htvc", 120, 240},     {"htvc2", 1320, 240},     {"htv9", 120, 840},    {"htv7", 1440, 840},
    {"hanoitv", 120, 360},  {"sgtv", 1440, 360},      {"dn1", 120, 1080},    {"dn2", 1440, 1080},
    {"thvl", 120, 1800},    {"vietnamnet", 1440, 1800}, {"tvo", 120, 2520},  {"tn", 1440, 2520},
    {"combat", 120, 360},   {"mtv", 1440, 360},       {"smtv", 120, 1080},   {"cartoon", 1440, 1080},
    {"fashtiontv", 120, 1680},
}};

// Passes the length along, because a string_view need not end in a null character.
QString name(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

QPixmap logoOf(std::string_view button) {
    // hanoitv and hnradio show the same picture.
    const bool hanoi = button == "hanoitv" || button == "hnradio";
    return QPixmap(QStringLiteral(":/channels/%1.gif").arg(hanoi ? QStringLiteral("hanoi") : name(button)));
}

// Sets the object name by which connectHandlers later finds the buttons, and returns the widget so
// that creation and placing fit in one expression. Ownership stays with the parent given at
// construction.
template <class W> W* place(W* widget, std::string_view objectName, QRect rect) {
    widget->setObjectName(name(objectName));
    widget->setGeometry(rect);
    return widget;
}

} // namespace

void Kovi::buildLayout(player::MediaOptions mediaOptions) {
    setWindowTitle(QStringLiteral("Ambrio"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.ico")));
    // CustomizeWindowHint turns off the default title bar hints, so each wanted part is listed.
    // Maximise is left out, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twipsRect(0, 0, 11520, 7530).size());
    setAutoFillBackground(true);
    platform::applyColour(*this, QPalette::Window, platform::colour::white);

    // The frames and the panel come before the player, which has to lie above the panel's picture
    // to be seen.
    buildChannelFrames();
    buildPanel();

    m_media = place(new player::Media(this, std::move(mediaOptions)), "Media",
                    twipsRect(3405, 765, 4845, 3660));

    // The narrow rectangle mainly fixes a centre, at 5760 + 75 / 2, or about 5797 twips, for
    // KeepCentre to work from.
    m_status2 = place(new platform::Label(this), "status2", twipsRect(5760, 120, 75, 195));
    m_status2->setAlignment(Qt::AlignCenter);
    m_status2->setAutoSize(platform::Label::AutoSize::KeepCentre);

    place(new platform::PictureButton(QPixmap(QStringLiteral(":/pelwick3.gif")), this), "pelwick3",
          twipsRect(240, 6600, 1200, 510));
    place(new platform::PictureButton(QPixmap(QStringLiteral(":/abouts.gif")), this), "abouts",
          twipsRect(1680, 6600, 1200, 510));

    // Never shown: the tray's message window and the tray icon's picture.
    m_picHook = place(new QWidget(this), "picHook", twipsRect(3480, 3480, 855, 855));
    // A child hidden explicitly stays hidden when its parent is shown; without this call the
    // window's first show would reveal it.
    m_picHook->hide();
    // Needs the window icon set above. 810 twips are 54 pixels at 15 twips to a pixel, hence the
    // pixmap's size.
    m_imgPlay = place(new platform::PictureBox(windowIcon().pixmap(54, 54), this), "imgPlay",
                      twipsRect(3480, 3480, 810, 810));
    m_imgPlay->hide();
}

void Kovi::buildChannelFrames() {
    // Array order is creation order and so decides what lies on top: vtv ends at 120 + 1455 =
    // 1575, 15 twips past the left edge of vtc.
    for (const FramePlace& f : framePlaces) {
        // Supplies the caption. The result is used directly, so each name in framePlaces must have
        // its group.
        const auto group = std::ranges::find(channels::groups(), f.name, &channels::Group::frame);
        auto* frame = place(new platform::Frame(name(group->caption), f.backColour, this), f.name,
                            twipsRect(f.left, f.top, f.width, f.height));
        for (const channels::ChannelEntry& entry : channels::catalogue()) {
            if (entry.group != f.name)
                continue;
            // Each catalogue entry that belongs to a frame needs a row in buttonPlaces, as the
            // iterator is dereferenced at once.
            const auto at = std::ranges::find(buttonPlaces, entry.button, &ButtonPlace::button);
            place(new platform::PictureButton(logoOf(entry.button), frame), entry.button,
                  twipsRect(at->left, at->top, 1200, 510));
        }
    }
}

// Creates the picture first, because the keys, the status line and the two plain buttons are its
// children and are placed from its corner.
void Kovi::buildPanel() {
    m_picture1 = place(new platform::PictureBox(QPixmap(QStringLiteral(":/panel.gif")), this),
                       "Picture1", twipsRect(3120, 360, 5400, 4860));
    // One name serves as both the picture's file name and the object name that connectHandlers
    // looks up, so renaming a key touches all three places.
    const auto key = [this](std::string_view keyName, int left, int width) {
        return place(new platform::PictureButton(
                         QPixmap(QStringLiteral(":/%1.gif").arg(name(keyName))), m_picture1),
                     keyName, twipsRect(left, 4050, width, 270));
    };
    // The first three keys join edge to edge: 1320 + 540 = 1860, then 1860 + 540 = 2400.
    key("play", 1320, 540);
    key("stop", 1860, 540);
    key("fullcreen", 2400, 540);
    key("cong", 3795, 510);
    key("tru", 3315, 510); // above cong over its left 30 twips
    key("turnoff", 4755, 270)->setBackColour(platform::colour::white);

    m_status = place(new platform::Label(m_picture1), "status", twipsRect(480, 165, 4545, 210));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // These two have no picture of their own. In window terms this one spans 3480 to 6720 across
    // and 2640 to 3555 down, inside the player's area, and the player is created later, so it
    // covers them while it is visible.
    place(new platform::PictureButton(QPixmap(), m_picture1), "pelwick", twipsRect(360, 2280, 3240, 915));
    place(new platform::PictureButton(QPixmap(), m_picture1), "orvenda", twipsRect(2760, 3120, 2280, 795));
}
