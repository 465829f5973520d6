/*
 * Runs the server script as a child process and learns from its ready file which addresses, files
 * and decoded frames it offers. start() fills the three tables that address(), file() and
 * closestFrame() look in, so it comes first. The frames are held in memory as RGB images, against
 * which a player's picture is then compared byte by byte.
 */
#include "tests/support/realserversfixture.h"

#include "tests/support/streamserverfixture.h"

#include <QFile>

#include <cstdlib>

namespace testing {
namespace {

constexpr int frameWidth = 320;
constexpr int frameHeight = 240;

} // namespace

RealServers::~RealServers() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Killing comes last, because a killed script gets no chance to stop its servers.
    m_process.terminate(); // the script stops its servers
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RealServers::start(const QStringList& only) {
    if (!m_scratch.isValid()) {
        m_error = QStringLiteral("no scratch folder");
        return false;
    }
    const QString readyFile = m_scratch.filePath(QStringLiteral("ready"));
    QStringList arguments = {sourceDir() + QStringLiteral("/tests/servers/realservers.py"),
                             QStringLiteral("--routes-tool"),
                             binaryDir() + QStringLiteral("/tools/catalogue-routes"),
                             QStringLiteral("--cache"),
                             StreamServer::cacheDir(),
                             QStringLiteral("--ready-file"),
                             readyFile};
    // The option is repeated for each kind: "vlc" and "icecast" give --only vlc --only icecast.
    for (const QString& kind : only)
        arguments << QStringLiteral("--only") << kind;
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    const std::optional<QByteArray> ready = startScript(m_process, arguments, readyFile, m_error);
    if (!ready)
        return false;

    QHash<QString, QString> framesFiles;
    // "BUTTON<TAB>ADDRESS", "frames<TAB>PATH" for the decoded TV file, and
    // "address<TAB>NAME<TAB>ADDRESS", "file<TAB>NAME<TAB>PATH" and "frames<TAB>NAME<TAB>PATH"
    // for the others
    for (const QByteArray& line : ready->split('\n')) {
        // The order of the tests matters: a two-field "frames" line has to be caught before the
        // last branch, which would store it as a button's address. Lines with other field counts,
        // such as an empty last one, are passed over.
        const QStringList fields = QString::fromUtf8(line).split(u'\t');
        if (fields.size() == 3 && fields[0] == u"address")
            m_addresses.insert(fields[1], fields[2]);
        else if (fields.size() == 3 && fields[0] == u"file")
            m_files.insert(fields[1], fields[2]);
        else if (fields.size() == 3 && fields[0] == u"frames")
            framesFiles.insert(fields[1], fields[2]);
        else if (fields.size() == 2 && fields[0] == u"frames")
            framesFiles.insert(QStringLiteral("tv"), fields[1]);
        else if (fields.size() == 2)
            m_addresses.insert(fields[0], fields[1]);
    }
    // One file that cannot be loaded fails the whole start.
    for (auto file = framesFiles.cbegin(); file != framesFiles.cend(); ++file)
        if (!loadFrames(file.key(), file.value()))
            return false;
    return true;
}

// The file is raw RGB without a header, one frame after another, each 320 * 240 * 3 = 230400
// bytes. A shorter piece at the end is dropped.
bool RealServers::loadFrames(const QString& name, const QString& path) {
    QFile frames(path);
    if (!frames.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no decoded frames: %1").arg(frames.errorString());
        return false;
    }
    QList<QImage>& images = m_frames[name];
    const qint64 frameBytes = qint64(frameWidth) * frameHeight * 3;
    // QImage only wraps the bytes it is given, and rgb is replaced on the next round, so each
    // image needs its own copy().
    for (QByteArray rgb = frames.read(frameBytes); rgb.size() == frameBytes;
         rgb = frames.read(frameBytes))
        images.append(QImage(reinterpret_cast<const uchar*>(rgb.constData()), frameWidth,
                             frameHeight, frameWidth * 3, QImage::Format_RGB888)
                          .copy());
    if (images.isEmpty()) {
        m_error = QStringLiteral("the decoded frames file %1 is empty").arg(path);
        return false;
    }
    return true;
}

RealServers::Match RealServers::closestFrame(const QImage& picture, const QString& file) const {
    Match best;
    // A picture of another size is not scaled: it gets the default match, frame -1 and difference
    // 255, as does a file name without frames.
    if (picture.size() != QSize(frameWidth, frameHeight))
        return best;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const QList<QImage> frames = m_frames.value(file);
    for (int index = 0; index < frames.size(); ++index) {
        const QImage& frame = frames[index];
        qint64 sum = 0;
        for (int y = 0; y < frameHeight; ++y) {
            const uchar* a = rgb.constScanLine(y);
            const uchar* b = frame.constScanLine(y);
            for (int x = 0; x < frameWidth * 3; ++x)
                sum += std::abs(int(a[x]) - int(b[x]));
        }
        // The mean over all colour bytes: a picture 10 off in every byte gives 10.
        const double difference = double(sum) / (frameWidth * frameHeight * 3);
        // Of equally close frames the first one wins.
        if (difference < best.difference)
            best = {index, difference};
    }
    return best;
}

} // namespace testing
