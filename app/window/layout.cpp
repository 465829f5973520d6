// The main window's fixed layout. Places and sizes are in twips from the parent's corner;
// where controls overlap, the one created later lies above.
#include "about/links.h"
#include "app/window/channellogo.h"
#include "app/window/controlnames.h"
#include "app/window/kovi.h"
#include "channels/catalogue.h"
#include "platform/window/label.h"
#include "platform/window/widgets.h"
#include "player/media.h"

#include <QIcon>

#include <algorithm>
#include <array>
#include <optional>
#include <ranges>
#include <string_view>

using namespace Qt::Literals::StringLiterals;
using platform::PictureButton;
using platform::place;
using platform::twipsRect;
namespace controlName = app::controlName;

namespace {

struct FramePlace {
    QLatin1StringView name;
    platform::ColourWord backColour;
    int left, top, width, height;
};

// The left column first. vtv comes before vtc, so that vtc lies above it over their shared
// strip.
constexpr std::array<FramePlace, 8> framePlaces{{
    {"vtv"_L1, platform::colour::captionText, 120, 360, 1455, 3975},
    {"vtc"_L1, platform::colour::captionText, 1560, 360, 1455, 3975},
    {"radiokhac"_L1, platform::colour::highlightText, 120, 4440, 2895, 2055},
    {"vov"_L1, platform::colour::captionText, 3120, 5280, 5415, 855},
    {"radio"_L1, platform::colour::captionText, 3120, 6240, 5415, 855},
    {"htv"_L1, platform::colour::highlightText, 8640, 360, 2895, 1455},
    {"khac"_L1, platform::colour::highlightText, 8640, 1920, 2775, 3135},
    {"qt"_L1, platform::colour::highlightText, 8640, 5160, 2775, 2295},
}};

struct ButtonPlace {
    QLatin1StringView button;
    int left, top;
    std::optional<platform::ColourWord> backColour = {};
};

// One line per frame, in the order of the frame table above. The rounded corners of infotv's
// logo show white; those of vtv1 to vtv4 the button face.
// clang-format off
constexpr std::array<ButtonPlace, 41> buttonPlaces{{
    {"vtv1"_L1, 105, 360}, {"vtv2"_L1, 120, 1080}, {"vtv3"_L1, 120, 1800}, {"vtv4"_L1, 120, 2520}, {"infotv"_L1, 120, 3240, platform::colour::white},
    {"vtc1"_L1, 120, 360}, {"vtc2"_L1, 120, 1080}, {"vtc3"_L1, 120, 1800}, {"vtc4"_L1, 120, 2520}, {"vtc5"_L1, 120, 3240},
    {"age"_L1, 120, 240}, {"rock"_L1, 1560, 240}, {"qmusic"_L1, 120, 840}, {"pop"_L1, 1560, 840}, {"jazz"_L1, 120, 1440}, {"hiphop"_L1, 1560, 1440},
    {"vov1"_L1, 120, 240}, {"vov2"_L1, 1440, 240}, {"vov3"_L1, 2760, 240}, {"vov6"_L1, 4080, 240},
    {"radioonline"_L1, 120, 240}, {"hnradio"_L1, 1440, 240}, {"voavn"_L1, 2760, 240}, {"yan"_L1, 4080, 240},
    {"htvc"_L1, 120, 240}, {"htvc2"_L1, 1320, 240}, {"htv9"_L1, 120, 840}, {"htv7"_L1, 1440, 840},
    {"hanoitv"_L1, 120, 360}, {"sgtv"_L1, 1440, 360}, {"dn1"_L1, 120, 1080}, {"dn2"_L1, 1440, 1080},
    {"thvl"_L1, 120, 1800}, {"vietnamnet"_L1, 1440, 1800}, {"tvo"_L1, 120, 2520}, {"tn"_L1, 1440, 2520},
    {"combat"_L1, 120, 360}, {"mtv"_L1, 1440, 360}, {"smtv"_L1, 120, 1080}, {"cartoon"_L1, 1440, 1080}, {"fashtiontv"_L1, 120, 1680},
}};
// clang-format on

// A name in the tables above that the catalogue does not have, or a channel left without
// a place, does not compile.
constexpr bool same(QLatin1StringView a, QLatin1StringView b) {
    return std::string_view(a.data(), std::size_t(a.size())) ==
           std::string_view(b.data(), std::size_t(b.size()));
}
// Whether the places name each known name once, and nothing else.
constexpr bool nameEachOnce(auto places, auto known) {
    return std::ranges::size(places) == std::ranges::size(known) &&
           std::ranges::all_of(known, [&](QLatin1StringView name) {
               return std::ranges::count_if(
                          places, [&](QLatin1StringView place) { return same(place, name); }) == 1;
           });
}
static_assert(nameEachOnce(framePlaces | std::views::transform(&FramePlace::name),
                           channels::groups() | std::views::transform(&channels::Group::frame)));
static_assert(nameEachOnce(buttonPlaces | std::views::transform(&ButtonPlace::button),
                           channels::catalogue() |
                               std::views::transform(&channels::ChannelEntry::button)));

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

QList<QWidget*> inReadingOrder(QWidget& part) {
    if (qobject_cast<PictureButton*>(&part))
        return {&part};
    QList<PictureButton*> buttons = part.findChildren<PictureButton*>(Qt::FindDirectChildrenOnly);
    std::ranges::sort(buttons, {}, [](const QWidget* b) { return std::pair(b->y(), b->x()); });
    return {buttons.begin(), buttons.end()};
}

void orderTabs(const QList<QWidget*>& parts) {
    QWidget* previous = nullptr;
    for (QWidget* part : parts) {
        for (QWidget* control : inReadingOrder(*part)) {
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

    const QList<QWidget*> frames = buildChannelFrames();
    buildPanel();

    m_media = place(new player::Media(this, std::move(mediaOptions)), controlName::media,
                    twipsRect(3405, 765, 4845, 3660));

    // While the player shows its picture it covers the two click areas of the screen.
    platform::keepOutOfReachUnder(*m_media, {m_controls.siteArea, m_controls.aboutArea});

    // Its width follows its text, centred where it was laid out, so that the longest
    // description stays inside the window.
    m_status2 =
        place(new platform::Label(this), controlName::channelLine, twipsRect(5760, 120, 75, 195));
    m_status2->setAlignment(Qt::AlignCenter);
    m_status2->setAutoSize(platform::Label::AutoSize::KeepCentre);
    m_status2->setAccessibleDescription(QStringLiteral("Channel"));

    m_controls.siteInFileBrowserButton =
        place(pictureButton(QPixmap(QStringLiteral(":/pelwick3.gif")), this,
                            QStringLiteral("Open the web site in the file browser"),
                            siteTip() + QStringLiteral(" in the file browser")),
              controlName::siteInFileBrowserButton, twipsRect(240, 6600, 1200, 510));
    m_controls.aboutButton = place(pictureButton(QPixmap(QStringLiteral(":/abouts.gif")), this,
                                                 QStringLiteral("About"), aboutTip()),
                                   controlName::aboutButton, twipsRect(1680, 6600, 1200, 510));
    // Tab goes down the left column and the two buttons below it, then through the panel and
    // the two strips below it, then down the right column; within each part row by row.
    orderTabs(
        frames.first(3) +
        QList<QWidget*>{m_controls.siteInFileBrowserButton, m_controls.aboutButton, m_picture1} +
        frames.sliced(3));

    // Never shown: the tray's message window and the tray icon's picture.
    m_picHook = place(new QWidget(this), controlName::trayHook, twipsRect(3480, 3480, 855, 855));
    m_picHook->hide();
    m_imgPlay = place(new platform::PictureBox(windowIcon().pixmap(54, 54), this),
                      controlName::trayPicture, twipsRect(3480, 3480, 810, 810));
    m_imgPlay->hide();
}

// The frames in the order of their table.
QList<QWidget*> Kovi::buildChannelFrames() {
    QList<QWidget*> frames;
    m_controls.channelButtons.resize(channels::catalogue().size());
    for (const FramePlace& f : framePlaces) {
        const auto group = std::ranges::find(channels::groups(), f.name, &channels::Group::frame);
        auto* frame = place(new platform::Frame(group->caption, f.backColour, this), f.name,
                            twipsRect(f.left, f.top, f.width, f.height));
        frames << frame;
        const auto catalogue = channels::catalogue();
        for (std::size_t i = 0; i < catalogue.size(); ++i) {
            const channels::ChannelEntry& entry = catalogue[i];
            if (entry.group != f.name)
                continue;
            const auto at = std::ranges::find(buttonPlaces, entry.button, &ButtonPlace::button);
            auto* button = place(pictureButton(QPixmap(app::logoResource(entry.button)), frame,
                                               entry.shortName, entry.description),
                                 entry.button, twipsRect(at->left, at->top, 1200, 510));
            button->setAccessibleDescription(entry.description);
            if (at->backColour)
                button->setBackColour(*at->backColour);
            m_controls.channelButtons[i] = button;
        }
    }
    return frames;
}

void Kovi::buildPanel() {
    m_picture1 = place(new platform::PictureBox(QPixmap(QStringLiteral(":/panel.gif")), this),
                       controlName::panel, twipsRect(3120, 360, 5400, 4860));
    const auto key = [this](QLatin1StringView keyName, int left, int width, const char* spoken,
                            const char* toolTip) {
        const QPixmap picture(QStringLiteral(":/%1.gif").arg(keyName));
        return place(pictureButton(picture, m_picture1, QString::fromLatin1(spoken),
                                   QString::fromLatin1(toolTip)),
                     keyName, twipsRect(left, 4050, width, 270));
    };
    m_controls.playKey = key(controlName::playKey, 1320, 540, "Play", "Play");
    m_controls.stopKey = key(controlName::stopKey, 1860, 540, "Stop", "Stop");
    m_controls.fullScreenKey =
        key(controlName::fullScreenKey, 2400, 540, "Full screen", "Full screen");
    m_controls.volumeUpKey = key(controlName::volumeUpKey, 3795, 510, "Volume up", "Volume up");
    // above cong over its left 30 twips
    m_controls.volumeDownKey =
        key(controlName::volumeDownKey, 3315, 510, "Volume down", "Volume down");
    // The orange key only hides the picture: the sound goes on.
    m_controls.pictureKey =
        key(controlName::pictureKey, 4755, 270, "Picture on/off", "Picture on or off");
    m_controls.pictureKey->setBackColour(platform::colour::white);

    m_status =
        place(new platform::Label(m_picture1), controlName::status, twipsRect(480, 165, 4545, 210));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setAccessibleDescription(QStringLiteral("Player status"));

    m_controls.siteArea =
        place(pictureButton(QPixmap(), m_picture1, QStringLiteral("Open the web site"), siteTip()),
              controlName::siteArea, twipsRect(360, 2280, 3240, 915));
    // above pelwick where they overlap
    m_controls.aboutArea =
        place(pictureButton(QPixmap(), m_picture1, QStringLiteral("About"), aboutTip()),
              controlName::aboutArea, twipsRect(2760, 3120, 2280, 795));
}
