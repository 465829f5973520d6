#include "platform/bus/desktopservice.h"

#include "platform/bus/mpris.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace platform {
namespace {

const QString serviceName = QString::fromLatin1(mpris::serviceName);
const QString objectPath = QString::fromLatin1(mpris::objectPath);
// Long enough for the running instance to finish its start-up or the pause of its exit.
constexpr int bringToFrontTimeoutMs = 5000;

// True when the name is this process's now, or when the bus cannot say whose it is.
bool claimName(QDBusConnection& bus) {
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    return !reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

// The running instance answers once its own start-up is done; true when it did.
bool bringRunningToFront(QDBusConnection& bus) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, objectPath, QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    return bus.call(call, QDBus::Block, bringToFrontTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

DesktopService::DesktopService()
    : m_object(std::make_unique<mpris::PlayerObject>()) {
    new mpris::Root(*m_object);
    new mpris::Player(*m_object);
}

DesktopService::~DesktopService() = default;

bool DesktopService::claimInstance() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    // There before the name, so that a request sent as soon as the name appears finds it.
    bus.registerObject(objectPath, m_object.get(), QDBusConnection::ExportAdaptors);
    if (claimName(bus))
        return true;
    if (bringRunningToFront(bus))
        return false;
    // No answer: the running instance ended meanwhile, or it hangs and keeps the name.
    return claimName(bus);
}

void DesktopService::publish(MediaRemote& remote) {
    m_object->remote = &remote;
    connect(&remote, &MediaRemote::changed, this, &DesktopService::announceChanges);
    connect(&remote, &QObject::destroyed, this, [this] { m_object->remote = nullptr; });
    announceChanges();
}

void DesktopService::announceChanges() {
    const MediaRemote* remote = m_object->remote;
    if (!remote)
        return;
    const Shown now{remote->isPlaying(), remote->canPlay(), remote->volume(), remote->track()};
    QVariantMap changed;
    if (now.playing != m_shown.playing)
        changed.insert(QStringLiteral("PlaybackStatus"), mpris::playbackStatus(now.playing));
    if (now.canPlay != m_shown.canPlay)
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    if (now.volume != m_shown.volume)
        changed.insert(QStringLiteral("Volume"), now.volume);
    if (now.track != m_shown.track)
        changed.insert(QStringLiteral("Metadata"), mpris::metadata(now.track));
    m_shown = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(mpris::playerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace platform
