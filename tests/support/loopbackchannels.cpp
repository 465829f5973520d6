/*
 * Serves eight channels from one loopback stream server and clicks among them at random. The
 * constructor hands the server its routes. start() must succeed before channels() holds anything,
 * since the addresses come from the running server, and a ChannelPanel built from that list gives
 * each channel a button. A channel's kind is its index modulo 4 in both channelRoutes() and
 * start(), so the two must change together.
 */
#include "tests/support/loopbackchannels.h"

#include "platform/window/widgets.h"
#include "player/media.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QTest>

namespace testing {
namespace {

constexpr int channelCount = 8;

// Channel 2, for example, gets "/list2.asx", which names "/stream2", and "/stream2" itself as a
// live stream. {port} stays in the text because the routes are built before the server starts.
QStringList channelRoutes() {
    QStringList routes;
    for (int i = 0; i < channelCount; ++i) {
        const QString media = QStringLiteral("clip@Channel %1").arg(i);
        const QString stream = QStringLiteral("/stream%1").arg(i);
        switch (i % 4) {
        case 0:
            routes << stream + QStringLiteral("=live:") + media;
            break;
        case 1:
            routes << stream + QStringLiteral("=mmsh:") + media;
            break;
        case 2:
            routes << QStringLiteral("/list%1.asx=asx:http://127.0.0.1:{port}%2").arg(i).arg(stream)
                   << stream + QStringLiteral("=live:") + media;
            break;
        default:
            routes << QStringLiteral("/PlayList%1.aspx=aspx:http://127.0.0.1:{port}%2")
                          .arg(i)
                          .arg(stream)
                   << stream + QStringLiteral("=live:") + media;
            break;
        }
    }
    return routes;
}

} // namespace

LoopbackChannels::LoopbackChannels()
    : m_server(channelRoutes()) {}

bool LoopbackChannels::start() {
    if (!m_server.start())
        return false;
    for (int i = 0; i < channelCount; ++i) {
        const QString stream = QStringLiteral("/stream%1").arg(i);
        const QString pages[] = {stream, stream, QStringLiteral("/list%1.asx").arg(i),
                                 QStringLiteral("/PlayList%1.aspx").arg(i)};
        QString address = m_server.url(pages[i % 4]);
        const bool mmsh = i % 4 == 1;
        if (mmsh)
            address.replace(0, 4, QStringLiteral("mmsh"));
        m_channels.append({address, stream, mmsh});
    }
    return true;
}

ChannelPanel::ChannelPanel(const QList<LoopbackChannel>& channels, player::Media& media,
                           QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    QPixmap logo(40, 30);
    logo.fill(Qt::darkBlue);
    for (const LoopbackChannel& channel : channels) {
        auto* button = new platform::PictureButton(logo, this);
        button->setFixedSize(logo.size());
        layout->addWidget(button);
        // The address is copied, so the channel list need not outlive the panel. With media as the
        // context object, the connection ends when media goes.
        connect(button, &QAbstractButton::clicked, &media,
                [&media, address = channel.address] { media.setURL(address); });
        m_buttons.append(button);
    }
}

int ChannelPanel::clickRapidly(int count) {
    int channel = 0;
    for (int i = 0; i < count; ++i) {
        // Needs at least one button to draw from.
        channel = int(m_random.bounded(m_buttons.size()));
        QTest::mouseClick(m_buttons[channel], Qt::LeftButton);
        QTest::qWait(5 + int(m_random.bounded(46))); // the next click, 5 to 50 ms later
    }
    return channel;
}

// Unset, not a number, zero or negative: each gives the fallback.
int switchCount(int fallback) {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("AMBRIO_SWITCHES", &ok);
    return ok && count > 0 ? count : fallback;
}

} // namespace testing
