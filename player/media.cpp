#include "player/media.h"

#include "player/fullscreenwindow.h"
#include "player/openstates/openstatemachine.h"
#include "player/picture.h"
#include "player/streamopener.h"
#include "player/windowscreen.h"

#include "platform/window/runtime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace player {
namespace {

const QString noneMode = QStringLiteral("none");
const QString invisibleMode = QStringLiteral("invisible");
// "full" and "mini" would add controls; this component has none, so they show the
// picture alone, as "none" does.
const QStringList uiModes = {noneMode, invisibleMode, QStringLiteral("full"),
                             QStringLiteral("mini")};

} // namespace

class Media::Private {
public:
    Private(Media& owner, const MediaOptions& options);

    void requireEngine() const;
    QImage picture() const;
    void enterFullScreen();
    void leaveFullScreen();
    void placeScreen();
    void showPicture();

    class MediaControls : public Controls {
    public:
        explicit MediaControls(Private& d)
            : m_d(d) {}
        void play() override;
        void stop() override;

    private:
        Private& m_d;
    };

    class MediaSettings : public Settings {
    public:
        explicit MediaSettings(Private& d)
            : m_d(d) {}
        std::int32_t volume() const override;
        void setVolume(std::int32_t volume) override;

    private:
        Private& m_d;
    };

    Media& m_owner;
    std::unique_ptr<Engine> m_engine;
    OpenStateMachine m_openStates;
    StreamOpener m_opener;
    MediaControls m_controls{*this};
    MediaSettings m_settings{*this};
    std::int32_t m_volume = 50;
    QString m_uiMode = noneMode;
    std::unique_ptr<FullScreenWindow> m_fullScreen;
    // The engine's screen in the widget's native window, where the display shares memory.
    std::shared_ptr<WindowScreen> m_screen;
};

Media::Private::Private(Media& owner, const MediaOptions& options)
    : m_owner(owner)
    , m_engine(options.engine ? options.engine(options.engineArguments) : nullptr)
    , m_openStates(options.watchdog, options.reconnect) {}

void Media::Private::requireEngine() const {
    if (!m_engine)
        platform::throwError(platform::error::componentUnavailable,
                             QStringLiteral("ActiveX component can't create object"));
}

// Null without an engine, which paintPicture() turns into plain black, so painting needs no
// requireEngine().
QImage Media::Private::picture() const {
    return m_engine ? m_engine->picture() : QImage();
}

void Media::Private::enterFullScreen() {
    if (!m_fullScreen) {
        m_fullScreen = std::make_unique<FullScreenWindow>([this] { return picture(); });
        connect(m_fullScreen.get(), &FullScreenWindow::leaveRequested, &m_owner,
                [this] { leaveFullScreen(); });
        m_fullScreen->installEventFilter(&m_owner);
    }
    m_fullScreen->showOver(m_owner);
    placeScreen();
}

void Media::Private::leaveFullScreen() {
    if (m_fullScreen) // hidden, not destroyed: this may run inside its own event handler
        m_fullScreen->hide();
    placeScreen();
    m_owner.update(); // pictures went to the full-screen window meanwhile
}

// Pictures go straight to the window that shows them, the full-screen one or the widget,
// while it is shown on a screen of one device pixel per pixel.
void Media::Private::placeScreen() {
    if (!m_screen)
        return;
    const auto direct = [](const QWidget& widget) {
        return widget.isVisible() && widget.devicePixelRatioF() == 1.0 && widget.internalWinId();
    };
    if (m_owner.isFullScreen())
        m_screen->place(direct(*m_fullScreen) ? m_fullScreen->internalWinId() : 0,
                        m_fullScreen->rect(), Fit::fill);
    else
        m_screen->place(direct(m_owner) ? m_owner.internalWinId() : 0, m_owner.rect(),
                        Fit::shrinkOnly);
}

// The widget under the full-screen window is not painted: nothing of it is seen.
void Media::Private::showPicture() {
    if (m_owner.isFullScreen())
        m_fullScreen->update();
    else
        m_owner.update();
}

void Media::Private::MediaControls::play() {
    m_d.requireEngine();
    m_d.m_openStates.play();
}

void Media::Private::MediaControls::stop() {
    m_d.requireEngine();
    m_d.m_openStates.stop();
}

std::int32_t Media::Private::MediaSettings::volume() const {
    m_d.requireEngine();
    return m_d.m_volume;
}

void Media::Private::MediaSettings::setVolume(std::int32_t volume) {
    m_d.requireEngine();
    // The clamped value is kept, so volume() reports what the engine was given: 130 reads back as
    // 100, -5 as 0.
    m_d.m_volume = std::clamp(volume, 0, 100);
    m_d.m_engine->setVolume(m_d.m_volume);
}

Media::Media(QWidget* parent, MediaOptions options)
    : QWidget(parent)
    , d(std::make_unique<Private>(*this, options)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(&d->m_openStates, &OpenStateMachine::openStateChanged, this, &Media::OpenStateChange);
    connect(&d->m_openStates, &OpenStateMachine::titleChanged, this, &Media::TitleChange);
    Engine* engine = d->m_engine.get();
    if (!engine)
        return;
    StreamOpener& opener = d->m_opener;
    // The old stream's reader wakes as the new address is asked for, and libVLC stops it
    // while the server answers.
    connect(&d->m_openStates, &OpenStateMachine::openRequested, &opener, &StreamOpener::open);
    connect(&opener, &StreamOpener::asked, engine, &Engine::prepare);
    connect(&d->m_openStates, &OpenStateMachine::playRequested, engine,
            [engine, &opener](quint64 generation) { engine->play(opener.stream(), generation); });
    connect(&d->m_openStates, &OpenStateMachine::stopRequested, &opener, &StreamOpener::close);
    connect(&d->m_openStates, &OpenStateMachine::probeRequested, &opener, &StreamOpener::probe);
    connect(&d->m_openStates, &OpenStateMachine::stopRequested, engine, &Engine::stop);
    connect(&opener, &StreamOpener::eventArrived, &d->m_openStates, &OpenStateMachine::handleEvent);
    connect(engine, &Engine::eventArrived, &d->m_openStates, &OpenStateMachine::handleEvent);
    const auto showPicture = [this] { d->showPicture(); };
    connect(engine, &Engine::pictureChanged, this, showPicture);
    // A new open or a stop drops the picture: show that at once, not at the next picture.
    connect(&opener, &StreamOpener::asked, this, showPicture);
    connect(&d->m_openStates, &OpenStateMachine::stopRequested, this, showPicture);
    engine->setVolume(d->m_volume);
    d->m_screen = WindowScreen::open();
    if (d->m_screen) {
        // A window of its own for the pictures, which changes nothing for the widgets
        // beside it.
        QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        setAttribute(Qt::WA_NativeWindow);
        engine->setScreen(d->m_screen);
    }
}

Media::~Media() = default;

void Media::setURL(const QString& url) {
    d->requireEngine();
    d->m_openStates.open(url);
}

Controls& Media::controls() {
    d->requireEngine();
    return d->m_controls;
}

Settings& Media::settings() {
    d->requireEngine();
    return d->m_settings;
}

QString Media::status() const {
    d->requireEngine();
    return d->m_openStates.status();
}

void Media::setFullScreen(bool fullScreen) {
    d->requireEngine();
    if (fullScreen)
        d->enterFullScreen();
    else
        d->leaveFullScreen();
}

QString Media::uiMode() const {
    d->requireEngine();
    return d->m_uiMode;
}

void Media::setUiMode(const QString& mode) {
    d->requireEngine();
    const QString known = mode.toLower();
    if (!uiModes.contains(known))
        platform::throwError(platform::error::invalidArgument,
                             QStringLiteral("Invalid procedure call or argument"));
    const bool wasInvisible = d->m_uiMode == invisibleMode;
    d->m_uiMode = known;
    if (known == invisibleMode)
        hide();
    else if (wasInvisible)
        show();
}

QString Media::url() const {
    return d->m_openStates.url();
}

QString Media::title() const {
    return d->m_openStates.title();
}

// Hides QWidget::isFullScreen(): the widget itself never fills the screen, so the answer is
// whether the separate window is visible.
bool Media::isFullScreen() const {
    return d->m_fullScreen && d->m_fullScreen->isVisible();
}

QImage Media::picture() const {
    return d->picture();
}

bool Media::event(QEvent* event) {
    switch (event->type()) {
    // A new native window comes with a new QWindow, which needs the filter installed again, or
    // eventFilter() would miss its Expose events. The screen must then move to the new window as
    // well, hence the fall through.
    case QEvent::WinIdChange:
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
        [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
        d->placeScreen();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// The toolkit's copy of the window is as old as its last paint: pictures since went
// around it. Once uncovered, the window is painted afresh. The full-screen window's
// pictures follow its place.
bool Media::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle())
        update();
    if (watched == d->m_fullScreen.get() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::WinIdChange))
        d->placeScreen();
    return QWidget::eventFilter(watched, event);
}

// Paints the latest picture even while the screen shows pictures directly, so an uncovered window
// is filled at once.
void Media::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, rect(), d->picture(), Fit::shrinkOnly);
}

void Media::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isFullScreen())
        d->leaveFullScreen();
    else
        QWidget::keyPressEvent(event);
}

void Media::mouseDoubleClickEvent(QMouseEvent* event) {
    if (isFullScreen())
        d->leaveFullScreen();
    else
        QWidget::mouseDoubleClickEvent(event);
}

} // namespace player
