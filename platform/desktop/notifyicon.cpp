#include "platform/desktop/notifyicon.h"

#include "platform/window/runtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace platform {

namespace {

using namespace mouseMessage;

// Handles count up from one, shared by windows and pictures; 0 names nothing.
std::uint32_t nextHandle() {
    static std::uint32_t last = 0;
    return ++last;
}

std::map<std::uint32_t, QPointer<QWidget>>& windows() {
    static std::map<std::uint32_t, QPointer<QWidget>> registry;
    return registry;
}

struct Picture {
    qint64 pixmapKey;
    QIcon icon;
};

std::map<std::uint32_t, Picture>& pictures() {
    static std::map<std::uint32_t, Picture> registry;
    return registry;
}

std::map<QWidget*, QPointer<QMenu>>& hostMenus() {
    static std::map<QWidget*, QPointer<QMenu>> registry;
    return registry;
}

QWidget* windowFromHandle(std::uint32_t handle) {
    const auto found = windows().find(handle);
    return found == windows().end() ? nullptr : found->second.data();
}

QMenu* hostMenuOf(QWidget* window) {
    const auto found = hostMenus().find(window);
    return found == hostMenus().end() ? nullptr : found->second.data();
}

// The mouse message a mouse event on the icon widget stands for.
std::optional<std::uint32_t> mouseMessageOf(const QEvent& event) {
    int column;
    switch (event.type()) {
    case QEvent::MouseMove:
        return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress:
        column = 0;
        break;
    case QEvent::MouseButtonRelease:
        column = 1;
        break;
    case QEvent::MouseButtonDblClick:
        column = 2;
        break;
    default:
        return std::nullopt;
    }
    switch (static_cast<const QMouseEvent&>(event).button()) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN + column;
    case Qt::RightButton:
        return WM_RBUTTONDOWN + column;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN + column;
    default:
        return std::nullopt;
    }
}

// One icon in the notification area and the delivery of its mouse events to its window.
//
// On hosts of the XEmbed protocol Qt draws the icon in a private widget of its own, which
// receives every press, release, double-click and move: those are passed on exactly. Qt
// must not hold the menu there, or it pops it on the press and the release never arrives.
// Elsewhere (StatusNotifierItem hosts, or if that widget cannot be found) only Qt's
// activations arrive, and stand for the nearest mouse messages.
class NotifyIcon : public QObject {
public:
    NotifyIcon(QWidget& window, std::uint32_t callbackMessage, const QIcon& icon,
               const QString& tip);
    void remove();
    bool isShown() const;
    QWidget* iconWidget() const { return m_iconWidget; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeIconWidget(QWidget& widget);
    void activated(QSystemTrayIcon::ActivationReason reason);
    void deliver(std::uint32_t message);

    QPointer<QWidget> m_window;
    std::uint32_t m_callbackMessage;
    QSystemTrayIcon* m_icon;
    QPointer<QWidget> m_iconWidget;
    QElapsedTimer m_lastTrigger;
};

std::map<std::pair<std::uint32_t, std::uint32_t>, QPointer<NotifyIcon>>& notifyIcons() {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, QPointer<NotifyIcon>> registry;
    return registry;
}

NotifyIcon* notifyIconOf(std::uint32_t hWnd, std::uint32_t uID) {
    const auto found = notifyIcons().find({hWnd, uID});
    return found == notifyIcons().end() ? nullptr : found->second.data();
}

NotifyIcon::NotifyIcon(QWidget& window, std::uint32_t callbackMessage, const QIcon& icon,
                       const QString& tip)
    : QObject(&window)
    , m_window(&window)
    , m_callbackMessage(callbackMessage)
    , m_icon(new QSystemTrayIcon(icon, this)) {
    m_icon->setToolTip(tip);
    m_icon->setContextMenu(hostMenuOf(&window));
    connect(m_icon, &QSystemTrayIcon::activated, this, &NotifyIcon::activated);
    // Qt shows its icon widget when an XEmbed tray takes the icon, now or whenever a tray
    // appears or is replaced later; it has no other sign of it.
    qApp->installEventFilter(this);
    m_icon->show();
}

void NotifyIcon::remove() {
    m_icon->hide();
    // Later: the icon's own event may be the one that led here.
    deleteLater();
}

bool NotifyIcon::isShown() const {
    return m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void NotifyIcon::takeIconWidget(QWidget& widget) {
    m_iconWidget = &widget;
    m_icon->setContextMenu(nullptr);
}

bool NotifyIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_iconWidget) {
        if (const auto message = mouseMessageOf(*event))
            deliver(*message);
    } else if (event->type() == QEvent::Show && !m_iconWidget &&
               qstrcmp(watched->metaObject()->className(), "QSystemTrayIconSys") == 0) {
        // With several icons, each takes the first widget that no other icon has.
        auto* widget = static_cast<QWidget*>(watched);
        const bool taken = std::ranges::any_of(notifyIcons(), [widget](const auto& entry) {
            return entry.second && entry.second->iconWidget() == widget;
        });
        if (!taken)
            takeIconWidget(*widget);
    }
    return false;
}

void NotifyIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    if (m_iconWidget)
        return;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A host that reports only activations reports a double-click as two of them.
        if (m_lastTrigger.isValid() &&
            m_lastTrigger.elapsed() < QApplication::doubleClickInterval()) {
            m_lastTrigger.invalidate();
            deliver(WM_LBUTTONDBLCLK);
        } else {
            m_lastTrigger.start();
            deliver(WM_LBUTTONDOWN);
        }
        deliver(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::DoubleClick:
        m_lastTrigger.invalidate();
        deliver(WM_LBUTTONDBLCLK);
        deliver(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::Context:
        deliver(WM_RBUTTONDOWN);
        deliver(WM_RBUTTONUP);
        break;
    case QSystemTrayIcon::MiddleClick:
        deliver(WM_MBUTTONDOWN);
        deliver(WM_MBUTTONUP);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

// The window runtime takes callback message 512 for a mouse move at X = the mouse message
// number, in pixels.
void NotifyIcon::deliver(std::uint32_t message) {
    if (!m_window || m_callbackMessage != WM_MOUSEMOVE)
        return;
    QMouseEvent move(QEvent::MouseMove, QPointF(message, 0), QPointF(message, 0), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &move);
}

std::uint32_t readWord(const unsigned char* record, std::size_t offset) {
    return qFromLittleEndian<std::uint32_t>(record + offset);
}

bool addIcon(const unsigned char* record) {
    namespace field = notifyIconRecord;
    const std::uint32_t hWnd = readWord(record, field::hWnd);
    const std::uint32_t uID = readWord(record, field::uID);
    QWidget* window = windowFromHandle(hWnd);
    if (!window || notifyIconOf(hWnd, uID))
        return false;
    const std::uint32_t flags = readWord(record, field::uFlags);
    const std::uint32_t callback =
        (flags & NIF_MESSAGE) ? readWord(record, field::uCallbackMessage) : 0;
    QIcon icon;
    if (flags & NIF_ICON) {
        const auto found = pictures().find(readWord(record, field::hIcon));
        if (found != pictures().end())
            icon = found->second.icon;
    }
    QString tip;
    if (flags & NIF_TIP) {
        const auto* text = reinterpret_cast<const char*>(record + field::szTip);
        tip = QString::fromLatin1(text, qsizetype(qstrnlen(text, field::tipLength)));
    }
    notifyIcons()[{hWnd, uID}] = new NotifyIcon(*window, callback, icon, tip);
    return true;
}

bool deleteIcon(const unsigned char* record) {
    const auto key = std::pair(readWord(record, notifyIconRecord::hWnd),
                               readWord(record, notifyIconRecord::uID));
    NotifyIcon* icon = notifyIconOf(key.first, key.second);
    notifyIcons().erase(key);
    if (!icon)
        return false;
    icon->remove();
    return true;
}

} // namespace

std::int32_t Shell_NotifyIconA(std::uint32_t message, const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    if (!bytes || readWord(bytes, notifyIconRecord::cbSize) < notifyIconRecord::size)
        return 0;
    switch (message) {
    case NIM_ADD:
        return addIcon(bytes) ? 1 : 0;
    case NIM_DELETE:
        return deleteIcon(bytes) ? 1 : 0;
    default:
        return 0;
    }
}

bool isNotifyIconShown(std::uint32_t hWnd, std::uint32_t uID) {
    const NotifyIcon* icon = notifyIconOf(hWnd, uID);
    return icon && icon->isShown();
}

std::uint32_t windowHandle(QWidget& window) {
    for (const auto& [handle, widget] : windows())
        if (widget == &window)
            return handle;
    const std::uint32_t handle = nextHandle();
    windows()[handle] = &window;
    return handle;
}

std::uint32_t iconHandle(const QPixmap& picture) {
    if (picture.isNull())
        throwError(error::invalidArgument, QStringLiteral("Invalid picture"));
    for (const auto& [handle, known] : pictures())
        if (known.pixmapKey == picture.cacheKey())
            return handle;
    const std::uint32_t handle = nextHandle();
    pictures()[handle] = {picture.cacheKey(), QIcon(picture)};
    return handle;
}

void setHostMenu(QWidget& window, QMenu* menu) {
    hostMenus()[&window] = menu;
}

float twipsPerPixelX() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? float(1440.0 / screen->logicalDotsPerInchX()) : 15.0f;
}

namespace {

class MouseMoveFilter : public QObject {
public:
    MouseMoveFilter(QWidget& box, std::function<void(float, float)> handler)
        : QObject(&box)
        , m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseMove)
            return false;
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        const float twips = twipsPerPixelX();
        m_handler(float(at.x()) * twips, float(at.y()) * twips);
        return true;
    }

private:
    std::function<void(float, float)> m_handler;
};

} // namespace

void onMouseMove(QWidget& box, std::function<void(float x, float y)> handler) {
    // Moves without a button reach only a window that tracks the mouse.
    box.setMouseTracking(true);
    box.installEventFilter(new MouseMoveFilter(box, std::move(handler)));
}

} // namespace platform
