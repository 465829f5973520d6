// The main window's fixed layout. Places and sizes are in twips from the parent's corner;
// where controls overlap, the one created later lies above.
#include "about/links.h"
#include "app/window/channellogo.h"
#include "app/window/kovi.h"
#include "channels/catalogue.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"

#include <QIcon>

#include <algorithm>
#include <array>

using platform::PictureButton;
using platform::place;
using platform::twipsRect;

namespace {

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

struct ButtonPlace {
    std::string_view button;
    int left, top;
};

// One line per frame, in the order of the frame table above.
// clang-format off
constexpr std::array<ButtonPlace, 41> buttonPlaces{{
    {"vtv1", 105, 360}, {"vtv2", 120, 1080}, {"vtv3", 120, 1800}, {"vtv4", 120, 2520}, {"infotv", 120, 3240},
    {"vtc1", 120, 360}, {"vtc2", 120, 1080}, {"vtc3", 120, 1800}, {"vtc4", 120, 2520}, {"vtc5", 120, 3240},
    {"age", 120, 240}, {"rock", 1560, 240}, {"qmusic", 120, 840}, {"pop", 1560, 840}, {"jazz", 120, 1440}, {"hiphop", 1560, 1440},
    {"vov1", 120, 240}, {"vov2", 1440, 240}, {"vov3", 2760, 240}, {"vov6", 4080, 240},
    {"radioonline", 120, 240}, {"hnradio", 1440, 240}, {"voavn", 2760, 240}, {"yan", 4080, 240},
    {"htvc", 120, 240}, {"htvc2", 1320, 240}, {"htv9", 120, 840}, {"htv7", 1440, 840},
    {"hanoitv", 120, 360}, {"sgtv", 1440, 360}, {"dn1", 120, 1080}, {"dn2", 1440, 1080},
    {"thvl", 120, 1800}, {"vietnamnet", 1440, 1800}, {"tvo", 120, 2520}, {"tn", 1440, 2520},
    {"combat", 120, 360}, {"mtv", 1440, 360}, {"smtv", 120, 1080}, {"cartoon", 1440, 1080}, {"fashtiontv", 120, 1680},
}};
// clang-format on

QString name(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The tooltip says what a key does, where a link leads, or which channel a logo plays.
PictureButton* pictureButton(const QPixmap& picture, QWidget* parent, const QString& accessibleName,
                             const QString& toolTip) {
    auto* button = new PictureButton(picture, parent);
    button->setAccessibleName(accessibleName);
    button->setToolTip(toolTip);
    return button;
}

QString aboutTip() {
    return QStringLiteral("About Orvenda");
}

QString siteTip() {
    return QStringLiteral("Open ") + about::siteAddress();
}

// Tab goes down the left column, then through the panel and the two strips below it, then
// down the right column; within each part row by row.
constexpr std::array<std::string_view, 11> tabParts{
    "vtv", "vtc",   "radiokhac", "pelwick3", "abouts", "Picture1",
    "vov", "radio", "htv",       "khac",     "qt",
};

QList<QWidget*> inReadingOrder(QWidget& part) {
    if (qobject_cast<PictureButton*>(&part))
        return {&part};
    QList<PictureButton*> buttons = part.findChildren<PictureButton*>(Qt::FindDirectChildrenOnly);
    std::ranges::sort(buttons, {}, [](const QWidget* b) { return std::pair(b->y(), b->x()); });
    return {buttons.begin(), buttons.end()};
}

void orderTabs(QWidget& window) {
    QWidget* previous = nullptr;
    for (std::string_view part : tabParts) {
        for (QWidget* control : inReadingOrder(*window.findChild<QWidget*>(name(part)))) {
            if (previous)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

} // namespace

void Kovi::buildLayout(player::MediaOptions mediaOptions) {
    setWindowTitle(QStringLiteral("Ambrio"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.ico")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twipsRect(0, 0, 11520, 7530).size());
    setAutoFillBackground(true);
    platform::applyColour(*this, QPalette::Window, platform::colour::white);

    buildChannelFrames();
    buildPanel();

    m_media = place(new player::Media(this, std::move(mediaOptions)), "Media",
                    twipsRect(3405, 765, 4845, 3660));

    // While the player shows its picture it covers the two click areas of the screen.
    platform::reachableOnlyWhileHidden(
        *m_media, {m_picture1->findChild<QWidget*>(QStringLiteral("pelwick")),
                   m_picture1->findChild<QWidget*>(QStringLiteral("orvenda"))});

    // Its width follows its text, centred where it was laid out, so that the longest
    // description stays inside the window.
    m_status2 = place(new platform::Label(this), "status2", twipsRect(5760, 120, 75, 195));
    m_status2->setAlignment(Qt::AlignCenter);
    m_status2->setAutoSize(platform::Label::AutoSize::KeepCentre);
    m_status2->setAccessibleDescription(QStringLiteral("Channel"));

    place(pictureButton(QPixmap(QStringLiteral(":/pelwick3.gif")), this,
                        QStringLiteral("Open the web site in the file browser"),
                        siteTip() + QStringLiteral(" in the file browser")),
          "pelwick3", twipsRect(240, 6600, 1200, 510));
    place(pictureButton(QPixmap(QStringLiteral(":/abouts.gif")), this, QStringLiteral("About"),
                        aboutTip()),
          "abouts", twipsRect(1680, 6600, 1200, 510));
    orderTabs(*this);

    // Never shown: the tray's message window and the tray icon's picture.
    m_picHook = place(new QWidget(this), "picHook", twipsRect(3480, 3480, 855, 855));
    m_picHook->hide();
    m_imgPlay = place(new platform::PictureBox(windowIcon().pixmap(54, 54), this), "imgPlay",
                      twipsRect(3480, 3480, 810, 810));
    m_imgPlay->hide();
}

void Kovi::buildChannelFrames() {
    for (const FramePlace& f : framePlaces) {
        const auto group = std::ranges::find(channels::groups(), f.name, &channels::Group::frame);
        auto* frame = place(new platform::Frame(name(group->caption), f.backColour, this), f.name,
                            twipsRect(f.left, f.top, f.width, f.height));
        for (const channels::ChannelEntry& entry : channels::catalogue()) {
            if (entry.group != f.name)
                continue;
            const auto at = std::ranges::find(buttonPlaces, entry.button, &ButtonPlace::button);
            auto* button = place(pictureButton(QPixmap(app::logoResource(entry.button)), frame,
                                               name(entry.shortName), name(entry.description)),
                                 entry.button, twipsRect(at->left, at->top, 1200, 510));
            button->setAccessibleDescription(name(entry.description));
        }
    }
    // The rounded corners of infotv's logo show white; those of vtv1 to vtv4 the button face.
    findChild<PictureButton*>(QStringLiteral("infotv"))->setBackColour(platform::colour::white);
}

void Kovi::buildPanel() {
    m_picture1 = place(new platform::PictureBox(QPixmap(QStringLiteral(":/panel.gif")), this),
                       "Picture1", twipsRect(3120, 360, 5400, 4860));
    const auto key = [this](std::string_view keyName, int left, int width, const char* spoken,
                            const char* toolTip) {
        const QPixmap picture(QStringLiteral(":/%1.gif").arg(name(keyName)));
        return place(pictureButton(picture, m_picture1, QString::fromLatin1(spoken),
                                   QString::fromLatin1(toolTip)),
                     keyName, twipsRect(left, 4050, width, 270));
    };
    key("play", 1320, 540, "Play", "Play");
    key("stop", 1860, 540, "Stop", "Stop");
    key("fullcreen", 2400, 540, "Full screen", "Full screen");
    key("cong", 3795, 510, "Volume up", "Volume up");
    key("tru", 3315, 510, "Volume down", "Volume down"); // above cong over its left 30 twips
    // The orange key only hides the picture: the sound goes on.
    key("turnoff", 4755, 270, "Picture on/off", "Picture on or off")
        ->setBackColour(platform::colour::white);

    m_status = place(new platform::Label(m_picture1), "status", twipsRect(480, 165, 4545, 210));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setAccessibleDescription(QStringLiteral("Player status"));

    place(pictureButton(QPixmap(), m_picture1, QStringLiteral("Open the web site"), siteTip()),
          "pelwick", twipsRect(360, 2280, 3240, 915));
    // above pelwick where they overlap
    place(pictureButton(QPixmap(), m_picture1, QStringLiteral("About"), aboutTip()), "orvenda",
          twipsRect(2760, 3120, 2280, 795));
}
