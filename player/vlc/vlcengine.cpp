#include "player/vlc/vlcengine.h"

#include "platform/desktop/alsamessages.h"
#include "platform/desktop/library.h"
#include "player/vlc/framebuffer.h"
#include "player/vlc/tspicturesize.h"

#include <vlc/vlc.h>

#include <malloc.h>

#include <QList>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace player {
namespace {

using namespace std::chrono_literals;

// Owners of libVLC references.
template <class T, void (*Release)(T*)> struct Releaser {
    void operator()(T* object) const { Release(object); }
};
template <class T, void (*Release)(T*)> using VlcPtr = std::unique_ptr<T, Releaser<T, Release>>;
using InstancePtr = VlcPtr<libvlc_instance_t, libvlc_release>;
using PlayerPtr = VlcPtr<libvlc_media_player_t, libvlc_media_player_release>;
using MediaPtr = VlcPtr<libvlc_media_t, libvlc_media_release>;

// libVLC plays the feed's bytes with nothing it does not need (docs/design.md, "libVLC's options").
const char* const baseArguments[] = {
    "--quiet",
    "--ignore-config",
    "--no-interact",
    "--no-video-title-show",
    "--no-xlib",
    "--no-lua",
    "--no-sub-autodetect-file",
    "--role=none",
    "--no-osd",
    "--text-renderer=none",
    "--no-snapshot-preview",
    "--audio-resampler=speex",
    "--prefetch-buffer-size=1024", // KiB
    "--prefetch-read-size=65536",  // bytes
};

constexpr auto shutdownLimit = 3s;
// A call on the worker that takes longer is taken to be stuck.
constexpr auto callLimit = 1500ms;
// How often what plays is counted: a stall shows within it.
constexpr auto progressInterval = 250ms;
// What libavcodec may add to a picture's sides for its own use: rows and columns to a
// multiple of 32 or 64, and 2 rows more for H.264.
constexpr int maxPadding = 64 + 2;
// Instances left to stuck calls, at most; beyond, an open fails.
constexpr int maxAbandoned = 3;

const libvlc_event_e playerEvents[] = {
    libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerESAdded,
    libvlc_MediaPlayerEncounteredError,
    libvlc_MediaPlayerEndReached,
};

// The audio outputs tried, in libVLC's own order, when the arguments name none.
const char* const audioOutputs[] = {"pulse", "alsa"};

// Commands for the worker thread.
struct Prepare {};
struct Play {
    std::shared_ptr<FeedPipe> stream;
    quint64 generation;
};
struct Stop {};
struct ApplyVolume {};
struct Quit {};
using Command = std::variant<Prepare, Play, Stop, ApplyVolume, Quit>;

// One call for each alternative of a variant.
template <class... Calls> struct Overloaded : Calls... { using Calls::operator()...; };

// Each stops what plays: only the latest of them matters, but for the preparing of the open
// a play is for, which loads what the play needs while its server answers.
bool replacesPlayback(const Command& command) {
    return std::holds_alternative<Prepare>(command) || std::holds_alternative<Play>(command) ||
           std::holds_alternative<Stop>(command);
}

bool outdates(const Command& next, const Command& queued) {
    return replacesPlayback(next) && replacesPlayback(queued) &&
           !(std::holds_alternative<Play>(next) && std::holds_alternative<Prepare>(queued));
}

// What libVLC is told of each format the feed hands on: its demuxer and no other, the
// decoder it tries first, for every format to play paced by the stream's own times, and for
// ASF, Ogg and MPEG-TS more buffering (docs/design.md, "What libVLC is told of each format").
struct FormatOptions {
    const char* demux;
    const char* codec;
    const char* buffering = nullptr;
};

FormatOptions formatOptions(FeedPipe::Format format) {
    switch (format) {
    case FeedPipe::Format::Asf:
        return {":demux=asf", ":codec=avcodec", ":sub-delay=-1"};
    case FeedPipe::Format::Ogg:
        return {":demux=ogg", ":codec=vorbis", ":sub-delay=-12"}; // tenths of a second
    case FeedPipe::Format::MpegAudio:
        return {":demux=es", ":codec=mpg123"};
    case FeedPipe::Format::Aac:
        return {":demux=aac", ":codec=avcodec"};
    case FeedPipe::Format::MpegTs:
        return {":demux=ts", ":codec=avcodec", ":sub-delay=-12"};
    case FeedPipe::Format::Mp4:
        return {":demux=mp4", ":codec=avcodec"};
    case FeedPipe::Format::OggOpus:
        return {":demux=ogg", ":codec=opus", ":sub-delay=-12"};
    case FeedPipe::Format::OggFlac: // as native FLAC
    case FeedPipe::Format::Flac:
        return {":demux=flacsys", ":codec=flac", ":sub-delay=-12"};
    }
    return {":demux=none", ":codec=none"};
}

// libavcodec, which the first stream loads (some 40 ms), loaded while the feed waits for
// the server's first bytes (docs/design.md, "The first stream's codec library").
void preloadCodecLibrary() {
    [[maybe_unused]] static const bool loaded = [] {
        const QString folder = platform::libraryFolder(reinterpret_cast<void (*)()>(&libvlc_new));
        return !folder.isEmpty() &&
               platform::loadForGood(
                   folder +
                   QLatin1String("/vlc/plugins/packetizer/libpacketizer_avparser_plugin.so"));
    }();
}

// Whether an offered size is this picture's, as libavcodec pads it.
bool isPadded(QSize offered, QSize picture) {
    const QSize extra = offered - picture;
    return !picture.isEmpty() && extra.width() >= 0 && extra.height() >= 0 &&
           extra.width() <= maxPadding && extra.height() <= maxPadding;
}

EngineEvent report(quint64 generation, EngineEvent::Kind kind) {
    EngineEvent event;
    event.generation = generation;
    event.kind = kind;
    return event;
}

EngineEvent::Stream streamOf(int trackType) {
    switch (trackType) {
    case libvlc_track_audio:
        return EngineEvent::Stream::Audio;
    case libvlc_track_video:
        return EngineEvent::Stream::Video;
    default:
        return EngineEvent::Stream::Other;
    }
}

// The output named by the arguments, or the first of audioOutputs that opens here (a
// PulseAudio output opens only when a server answers); empty when none does.
QByteArray chooseAudioOutput(libvlc_media_player_t* player, const QStringList& arguments) {
    QList<QByteArray> candidates(std::begin(audioOutputs), std::end(audioOutputs));
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("--aout=")))
            candidates = {argument.mid(7).toUtf8()};
    for (const QByteArray& name : candidates)
        if (libvlc_audio_output_set(player, name.constData()) == 0 &&
            libvlc_audio_get_volume(player) >= 0) // -1: no output
            return name;
    return {};
}

// libVLC's messages, and the ALSA library's under it, on the standard error stream: its
// errors, each once and a few dozen in all, or with AMBRIO_VLC_LOG every message. For the
// life of the process (docs/design.md, "libVLC's messages").
class EngineLog {
public:
    static EngineLog& get() {
        static auto* const log = new EngineLog; // never destroyed
        return *log;
    }

    // Any thread. Whether a message of this kind may be shown at all.
    bool shows(bool error) const { return m_everything || error; }
    void add(bool error, const QByteArray& message) {
        if (!m_everything && !firstShowing(error, message))
            return;
        std::fprintf(stderr, "%s\n", message.constData());
    }

private:
    static constexpr qsizetype maxShown = 32;

    bool firstShowing(bool error, const QByteArray& message) {
        std::lock_guard lock(m_mutex);
        if (!error || m_shown.size() >= maxShown || m_shown.contains(message))
            return false;
        m_shown.insert(message);
        return true;
    }

    const bool m_everything = !qEnvironmentVariableIsEmpty("AMBRIO_VLC_LOG");
    std::mutex m_mutex;
    QSet<QByteArray> m_shown;
};

const char* levelName(int level) {
    switch (level) {
    case LIBVLC_ERROR:
        return "error";
    case LIBVLC_WARNING:
        return "warning";
    case LIBVLC_NOTICE:
        return "info";
    default:
        return "debug";
    }
}

void onVlcMessage(void*, int level, const libvlc_log_t* context, const char* format,
                  va_list arguments) {
    const bool error = level == LIBVLC_ERROR;
    if (!EngineLog::get().shows(error))
        return; // libVLC says much while it plays: left unworded
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    char message[1280];
    std::snprintf(message, sizeof message, "libVLC %s %s: %s", module ? module : "core",
                  levelName(level), text);
    EngineLog::get().add(error, QByteArray(message));
}

// What ALSA says is the detail of an output that libVLC reports failed.
void onAlsaMessage(const QByteArray& message) {
    EngineLog::get().add(false, message);
}

} // namespace

struct VlcEngine::Core {
    InstancePtr instance;
    PlayerPtr player;
    MediaPtr media;
    std::shared_ptr<FeedPipe> stream; // what media reads
    FrameBuffer frames;
    std::atomic<quint64> generation{0};
    std::atomic<int> volume{50};
    QByteArray audioOutput; // the libVLC module every open plays through; empty: libVLC's choice
    std::atomic<bool> pictureAnnounced{false};
    std::atomic<bool> abandoned{false}; // to a call that did not return in time
    struct Played {
        std::int64_t pictures = 0; // decoded, less those dropped as late
        std::int64_t changed = 0;  // pictures the frame buffer took as new
        std::int64_t sound = 0;    // blocks decoded
    };
    Played played;                                   // by the current media: the worker's alone
    std::atomic<std::int64_t> picturesLostBefore{0}; // by the media before the current one
    const bool printsPictureCounts = !qEnvironmentVariableIsEmpty("AMBRIO_PICTURE_COUNTS");
    std::chrono::steady_clock::time_point countsPrinted; // the worker's alone
    QSize firstOffered; // to the current media's video output: its thread's alone
    // What the current media's transport stream states of its picture: libVLC's reading
    // thread's alone, while a transport stream plays; its finding is published to the
    // video output thread.
    std::optional<TsPictureSize> tsPictureSize;
    std::atomic<QSize> statedPictureSize;

    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<Command> queue;
    bool finished = false;
    // When the command under way started; none while the worker waits for one.
    std::optional<std::chrono::steady_clock::time_point> callStarted;

    std::mutex receiverMutex;
    VlcEngine* receiver = nullptr;

    // nullptr when libVLC cannot be created (no plugins, an argument it refuses).
    static std::shared_ptr<Core> create(const QStringList& extraArguments);

    // Any thread.
    void push(Command command);
    // Whether the worker has work; since when its current call runs, if it runs one.
    bool busy(std::optional<std::chrono::steady_clock::time_point>& since);
    void post(EngineEvent event);
    void announcePicture();

    // The worker thread.
    void run();
    Command take();
    void execute(const Command& command);
    void prepareOpen();
    void startPlayback(const Play& play);
    void stopPlayback();
    void applyVolume();
    void shutDown();
    struct VideoTrack {
        QSize size;             // as stored; empty when the track states none
        unsigned aspectNum = 0; // its pixels' width to height; 0 when not stated
        unsigned aspectDen = 0;
    };
    VideoTrack videoTrack() const;
    QSize unpadded(QSize offered);
    QSize statedOrUnpadded(QSize offered);
    void notePictureSize(QByteArrayView read);
    void reportProgress();
    void printPictureCounts(const libvlc_media_stats_t& stats);
    void stopInput();
    void renewAudioOutput();

    // libVLC's threads: copy and post, never wait on the worker. The format callback reads
    // the media's track list; the stream's read callback waits for its bytes, and its abort.
    static void onPlayerEvent(const libvlc_event_t* event, void* core);
    static unsigned onFormat(void** core, char* chroma, unsigned* width, unsigned* height,
                             unsigned* pitches, unsigned* lines);
    static void* onLock(void* core, void** planes);
    static void onDisplay(void* core, void* picture);
    static int onFeedOpen(void* core, void** pipe, uint64_t* size);
    static ssize_t onFeedRead(void* core, unsigned char* buffer, size_t size);
    static int onFeedSeek(void* core, uint64_t offset);
};

void VlcEngine::Core::push(Command command) {
    {
        std::lock_guard lock(queueMutex);
        if (std::holds_alternative<Quit>(command))
            queue.clear();
        else
            std::erase_if(queue, [&](const Command& queued) { return outdates(command, queued); });
        queue.push_back(std::move(command));
    }
    queueChanged.notify_all();
}

void VlcEngine::Core::post(EngineEvent event) {
    std::lock_guard lock(receiverMutex);
    if (VlcEngine* target = receiver)
        QMetaObject::invokeMethod(
            target, [target, event] { emit target->eventArrived(event); }, Qt::QueuedConnection);
}

void VlcEngine::Core::announcePicture() {
    if (pictureAnnounced.exchange(true))
        return; // one repaint request at a time
    std::lock_guard lock(receiverMutex);
    if (VlcEngine* target = receiver)
        QMetaObject::invokeMethod(
            target,
            [target] {
                target->m_core->pictureAnnounced = false;
                emit target->pictureChanged();
            },
            Qt::QueuedConnection);
}

bool VlcEngine::Core::busy(std::optional<std::chrono::steady_clock::time_point>& since) {
    std::lock_guard lock(queueMutex);
    since = callStarted;
    return !finished && (callStarted || !queue.empty());
}

void VlcEngine::Core::run() {
    for (;;) {
        const Command command = take();
        execute(command);
        {
            std::lock_guard lock(queueMutex);
            callStarted.reset();
        }
        if (std::holds_alternative<Quit>(command))
            break;
    }
    {
        std::lock_guard lock(queueMutex);
        finished = true;
    }
    queueChanged.notify_all();
}

// While it waits, the worker counts what the stream that plays shows: libVLC tells the time
// of some streams (fragmented MP4 over http) never, and of others (Ogg) every few seconds.
Command VlcEngine::Core::take() {
    std::unique_lock lock(queueMutex);
    while (!queueChanged.wait_for(lock, progressInterval, [this] { return !queue.empty(); })) {
        lock.unlock();
        reportProgress();
        lock.lock();
    }
    Command command = std::move(queue.front());
    queue.pop_front();
    callStarted = std::chrono::steady_clock::now();
    return command;
}

void VlcEngine::Core::execute(const Command& command) {
    std::visit(Overloaded{[this](Prepare) { prepareOpen(); },
                          [this](const Play& play) { startPlayback(play); },
                          [this](Stop) { stopPlayback(); }, [this](ApplyVolume) { applyVolume(); },
                          [this](Quit) { shutDown(); }},
               command);
}

// The opener asks the server for the next stream meanwhile.
void VlcEngine::Core::prepareOpen() {
    stopInput();
    generation = 0;
    preloadCodecLibrary();
}

// The stream, as a live one: no size, no seeking.
void VlcEngine::Core::startPlayback(const Play& play) {
    stopInput();
    generation = play.generation;
    stream = play.stream;
    if (libvlc_media_stats_t stats{}; media && libvlc_media_get_stats(media.get(), &stats))
        picturesLostBefore += stats.i_lost_pictures;
    media.reset(libvlc_media_new_callbacks(instance.get(), &Core::onFeedOpen, &Core::onFeedRead,
                                           stream->skipsAhead() ? &Core::onFeedSeek : nullptr,
                                           nullptr, this));
    if (!media) {
        post(report(generation, EngineEvent::Kind::Error));
        return;
    }
    const FormatOptions options = formatOptions(stream->format());
    libvlc_media_add_option(media.get(), options.demux);
    libvlc_media_add_option(media.get(), options.codec);
    libvlc_media_add_option(media.get(), ":clock-synchro=0"); // paced by the stream's own times
    if (options.buffering)
        libvlc_media_add_option(media.get(), options.buffering);
    played = {0, frames.shownCount(), 0};
    firstOffered = {};
    tsPictureSize.reset();
    if (stream->format() == FeedPipe::Format::MpegTs)
        tsPictureSize.emplace();
    statedPictureSize = QSize();
    libvlc_media_player_set_media(player.get(), media.get());
    frames.open();
    renewAudioOutput();
    applyVolume();
    if (libvlc_media_player_play(player.get()) != 0)
        post(report(generation, EngineEvent::Kind::Error));
}

// After this no report of the old open comes, and its stream is let go of. libVLC is
// stopped only when it was given a stream.
void VlcEngine::Core::stopInput() {
    if (stream)
        stream->abort(); // libVLC's input may be waiting in it
    const bool stopping = bool(media);
    if (stopping)
        libvlc_media_player_stop(player.get());
    media.reset();
    stream.reset();
    // The input's threads freed their buffers into malloc arenas of their own, which stay
    // resident (docs/design.md, "Memory across streams").
    if (stopping)
        malloc_trim(0);
}

void VlcEngine::Core::stopPlayback() {
    stopInput();
    libvlc_media_player_set_media(player.get(), nullptr); // libVLC lets go of it too
    generation = 0;
    frames.close(); // again: a picture may have come between the caller's close() and here
}

// libVLC drops its audio output at every stop and makes a new one only when the next
// stream's sound starts, so a volume put in between is lost: PulseAudio then starts the
// stream at what its stream restore keeps for every video player (or 100 %), and ALSA at
// full gain. An output made here, before playback, takes the volume and the mute put next
// as the ones its stream starts with (on PulseAudio: both channels alike, so balance 0).
void VlcEngine::Core::renewAudioOutput() {
    if (!audioOutput.isEmpty())
        libvlc_audio_output_set(player.get(), audioOutput.constData());
}

// libVLC's 0..100 is cubic on both PulseAudio and ALSA: the amplitude is (volume/100)^3,
// PulseAudio's own volume scale, so a step of 10 is a few dB at the top and more below.
void VlcEngine::Core::applyVolume() {
    libvlc_audio_set_volume(player.get(), volume);
    libvlc_audio_set_mute(player.get(), false);
}

void VlcEngine::Core::shutDown() {
    if (stream)
        stream->abort();
    player.reset(); // stops playback; no callback comes after this
    media.reset();
    stream.reset();
    instance.reset();
}

// The video output thread, while the current media plays: its first video track that
// states a size.
VlcEngine::Core::VideoTrack VlcEngine::Core::videoTrack() const {
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media.get(), &tracks);
    VideoTrack track;
    for (unsigned i = 0; i < count && track.size.isEmpty(); ++i) {
        if (tracks[i]->i_type != libvlc_track_video)
            continue;
        const libvlc_video_track_t& video = *tracks[i]->video;
        track = {QSize(int(video.i_width), int(video.i_height)), video.i_sar_num, video.i_sar_den};
    }
    if (tracks)
        libvlc_media_tracks_release(tracks, count);
    return track;
}

// The video output thread, for a track that states no size (MPEG-TS does not): libVLC
// first offers the picture's own size, from the stream's parameters, and again once the
// first picture is decoded, padded by libavcodec (320 x 258 for 320 x 240 in H.264). An
// offer larger than the first by no more than that padding is the same picture.
QSize VlcEngine::Core::unpadded(QSize offered) {
    if (isPadded(offered, firstOffered))
        return firstOffered;
    firstOffered = offered;
    return offered;
}

// The video output thread, for a track that states no size: a transport stream states it
// in its video's own parameters, which the bytes read told. An offer larger than that by
// no more than libavcodec's padding is that picture (1920 x 1088 or 1090 for 1920 x 1080,
// which the first offers' rule would stretch 1080 rows to 1088).
QSize VlcEngine::Core::statedOrUnpadded(QSize offered) {
    const QSize stated = statedPictureSize;
    return isPadded(offered, stated) ? stated : unpadded(offered);
}

// libVLC's reading thread.
void VlcEngine::Core::notePictureSize(QByteArrayView read) {
    if (!tsPictureSize || !statedPictureSize.load().isEmpty())
        return;
    tsPictureSize->take(read);
    statedPictureSize = tsPictureSize->size();
}

// The worker thread, between commands: a Progress report once pictures were shown or sound
// decoded since the last. A new picture is one the screen showed changed, or one libVLC
// counts as decoded and not dropped as late. libVLC updates its counts only between reads
// of the stream, once a fragment for fragmented MP4 (two seconds of HLS); a still
// picture changes nothing. Its video output showing its last picture again, as it does
// while no new one comes, is neither.
void VlcEngine::Core::reportProgress() {
    libvlc_media_stats_t stats{};
    if (!media || generation == 0 || !libvlc_media_get_stats(media.get(), &stats))
        return;
    printPictureCounts(stats);
    const Played now{std::int64_t(stats.i_decoded_video) - stats.i_lost_pictures,
                     frames.shownCount(), stats.i_decoded_audio};
    const Played before = std::exchange(played, now);
    EngineEvent progress = report(generation, EngineEvent::Kind::Progress);
    progress.newPictures = now.pictures > before.pictures || now.changed > before.changed;
    progress.newSound = now.sound > before.sound;
    if (progress.newPictures || progress.newSound)
        post(progress);
}

// With AMBRIO_PICTURE_COUNTS set, the pictures shown and lost since the engine started, on
// stderr once a second: frame figures of benchmarks and tests that need no screen grabs.
// Lost are those libVLC decoded and dropped as too late.
void VlcEngine::Core::printPictureCounts(const libvlc_media_stats_t& stats) {
    const auto now = std::chrono::steady_clock::now();
    if (!printsPictureCounts || now - countsPrinted < std::chrono::seconds(1))
        return;
    countsPrinted = now;
    std::fprintf(stderr, "ambrio pictures: shown %lld lost %lld\n",
                 static_cast<long long>(frames.shownCount()),
                 static_cast<long long>(picturesLostBefore + stats.i_lost_pictures));
    std::fflush(stderr);
}

void VlcEngine::Core::onPlayerEvent(const libvlc_event_t* event, void* data) {
    Core& core = *static_cast<Core*>(data);
    const quint64 generation = core.generation;
    EngineEvent out;
    switch (event->type) {
    case libvlc_MediaPlayerBuffering:
        out = report(generation, EngineEvent::Kind::Buffering);
        out.percent = int(event->u.media_player_buffering.new_cache);
        break;
    case libvlc_MediaPlayerESAdded:
        out = report(generation, EngineEvent::Kind::StreamAdded);
        out.stream = streamOf(event->u.media_player_es_changed.i_type);
        break;
    case libvlc_MediaPlayerEncounteredError:
        out = report(generation, EngineEvent::Kind::Error);
        break;
    case libvlc_MediaPlayerEndReached:
        out = report(generation, EngineEvent::Kind::End);
        break;
    default:
        return;
    }
    core.post(out);
}

unsigned VlcEngine::Core::onFormat(void** data, char* chroma, unsigned* width, unsigned* height,
                                   unsigned* pitches, unsigned* lines) {
    Core& core = *static_cast<Core*>(*data);
    // libVLC offers the decoder's padded size (320 x 256 for 320 x 240) with the stream's
    // pixels, square or not, and stretches the picture to fill the size it is given: the
    // stream's display size goes in its place. Non-square pixels are so made square in the
    // same pass that converts the decoder's colours.
    VideoTrack track = core.videoTrack();
    if (track.size.isEmpty())
        track.size = core.statedOrUnpadded(QSize(int(*width), int(*height)));
    if (!track.size.isEmpty() && unsigned(track.size.width()) <= *width &&
        unsigned(track.size.height()) <= *height) {
        const QSize shown = FrameBuffer::displaySize(track.size, track.aspectNum, track.aspectDen);
        *width = unsigned(shown.width());
        *height = unsigned(shown.height());
    }
    std::memcpy(chroma, "RV32", 4);
    pitches[0] = core.frames.configure(*width, *height);
    lines[0] = *height;
    return pitches[0] == 0 ? 0 : 1; // 0: no video output for this stream
}

void* VlcEngine::Core::onLock(void* data, void** planes) {
    planes[0] = static_cast<Core*>(data)->frames.pixels();
    return nullptr;
}

void VlcEngine::Core::onDisplay(void* data, void*) {
    Core& core = *static_cast<Core*>(data);
    const FrameBuffer::Presented presented = core.frames.present();
    if (presented.first)
        core.post(report(core.generation, EngineEvent::Kind::Picture));
    // The component paints what the screen did not show, and what lies around a new shape.
    if (presented.changed && (!presented.shown || presented.reshaped))
        core.announcePicture();
}

// libVLC's input opens the stream, which the feed has accepted by now.
int VlcEngine::Core::onFeedOpen(void* data, void** opened, uint64_t* size) {
    *opened = data;
    *size = UINT64_MAX; // a live stream: no size, no seeking
    return 0;
}

ssize_t VlcEngine::Core::onFeedRead(void* data, unsigned char* buffer, size_t size) {
    Core& core = *static_cast<Core*>(data);
    char* const out = reinterpret_cast<char*>(buffer);
    const qint64 read = core.stream->read(out, qint64(size));
    if (read > 0)
        core.notePictureSize(QByteArrayView(out, read));
    return read;
}

// Given to libVLC only for a stream the reader may skip ahead in: it then takes the stream
// for one it may seek in, and fails where it seeks back.
int VlcEngine::Core::onFeedSeek(void* data, uint64_t offset) {
    return static_cast<Core*>(data)->stream->skipTo(offset) ? 0 : -1;
}

std::shared_ptr<VlcEngine::Core> VlcEngine::Core::create(const QStringList& extraArguments) {
    QList<QByteArray> arguments(std::begin(baseArguments), std::end(baseArguments));
    for (const QString& argument : extraArguments)
        arguments.append(argument.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(argument.constData());

    [[maybe_unused]] static const bool alsaRouted = platform::routeAlsaMessages(&onAlsaMessage);
    auto core = std::make_shared<Core>();
    core->instance.reset(libvlc_new(int(argv.size()), argv.data()));
    if (core->instance) {
        libvlc_log_set(core->instance.get(), &onVlcMessage, nullptr);
        libvlc_set_user_agent(core->instance.get(), "Ambrio", "Ambrio");
        libvlc_set_app_id(core->instance.get(), "ambrio", "", "ambrio");
        core->player.reset(libvlc_media_player_new(core->instance.get()));
    }
    if (!core->player)
        return nullptr;
    core->audioOutput = chooseAudioOutput(core->player.get(), extraArguments);
    libvlc_video_set_callbacks(core->player.get(), &Core::onLock, nullptr, &Core::onDisplay,
                               core.get());
    libvlc_video_set_format_callbacks(core->player.get(), &Core::onFormat, nullptr);
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(core->player.get());
    for (const libvlc_event_e type : playerEvents)
        libvlc_event_attach(events, type, &Core::onPlayerEvent, core.get());
    return core;
}

EngineFactory VlcEngine::prepare(const QStringList& extraArguments) {
    auto prepared = std::make_shared<std::future<std::shared_ptr<Core>>>(
        std::async(std::launch::async, &Core::create, extraArguments));
    return [prepared, extraArguments](const QStringList& arguments) -> std::unique_ptr<Engine> {
        if (!prepared->valid() || arguments != extraArguments)
            return create(arguments); // taken already, or made for other arguments
        return adopt(extraArguments, prepared->get());
    };
}

std::unique_ptr<VlcEngine> VlcEngine::create(const QStringList& extraArguments) {
    return adopt(extraArguments, Core::create(extraArguments));
}

std::unique_ptr<VlcEngine> VlcEngine::adopt(QStringList arguments, std::shared_ptr<Core> core) {
    if (!core)
        return nullptr;
    return std::unique_ptr<VlcEngine>(new VlcEngine(std::move(arguments), std::move(core)));
}

VlcEngine::VlcEngine(QStringList arguments, std::shared_ptr<Core> core)
    : m_arguments(std::move(arguments)) {
    m_workerCheck.setSingleShot(true);
    connect(&m_workerCheck, &QTimer::timeout, this, &VlcEngine::watchWorker);
    run(std::move(core));
}

void VlcEngine::run(std::shared_ptr<Core> core) {
    m_core = std::move(core);
    m_core->receiver = this;
    m_core->volume = m_volume;
    m_core->frames.setScreen(m_screen);
    m_worker = std::thread([core = m_core, abandoned = m_abandoned] {
        core->run();
        if (core->abandoned)
            --*abandoned;
    });
}

// A core that goes on without the engine reports nothing more and shows nothing more.
void VlcEngine::disconnectCore() {
    {
        std::lock_guard lock(m_core->receiverMutex);
        m_core->receiver = nullptr;
    }
    m_core->frames.setScreen(nullptr);
}

VlcEngine::~VlcEngine() {
    disconnectCore();
    m_core->push(Quit{});
    std::unique_lock lock(m_core->queueMutex);
    const bool finished =
        m_core->queueChanged.wait_for(lock, shutdownLimit, [this] { return m_core->finished; });
    lock.unlock();
    if (finished)
        m_worker.join();
    else
        m_worker.detach(); // the worker keeps the core alive until libVLC lets go
}

// While the worker has work: a call that runs past the limit has the core replaced.
void VlcEngine::watchWorker() {
    std::optional<std::chrono::steady_clock::time_point> since;
    if (!m_core->busy(since))
        return;
    const auto running = since ? std::chrono::steady_clock::now() - *since : 0s;
    if (running < callLimit) {
        m_workerCheck.start(
            std::chrono::duration_cast<std::chrono::milliseconds>(callLimit - running));
        return;
    }
    replaceStuckCore();
}

// The stuck core goes on alone: it reports nothing more, and quits once its call returns.
// A fresh one takes the latest open. With too many left so, the open fails instead.
void VlcEngine::replaceStuckCore() {
    const auto fail = [this] {
        if (m_latestPlay) {
            EngineEvent event;
            event.generation = m_latestPlay->generation;
            event.kind = EngineEvent::Kind::Error;
            emit eventArrived(event);
        }
    };
    if (*m_abandoned >= maxAbandoned) {
        fail();
        return;
    }
    std::shared_ptr<Core> fresh = Core::create(m_arguments);
    if (!fresh) {
        fail();
        return;
    }
    disconnectCore();
    m_core->abandoned = true;
    m_core->push(Quit{});
    ++*m_abandoned;
    m_worker.detach(); // it owns the old core until it ends, then counts itself out
    run(std::move(fresh));
    if (m_latestPlay)
        m_core->push(Play{m_latestPlay->stream, m_latestPlay->generation});
    m_workerCheck.start(callLimit);
}

void VlcEngine::prepare() {
    m_latestPlay.reset();
    command(Prepare{});
}

void VlcEngine::play(std::shared_ptr<FeedPipe> stream, quint64 generation) {
    if (!stream) {
        EngineEvent event;
        event.generation = generation;
        event.kind = EngineEvent::Kind::Error;
        emit eventArrived(event);
        return;
    }
    m_latestPlay = PlayRequest{stream, generation};
    command(Play{std::move(stream), generation});
}

void VlcEngine::stop() {
    m_latestPlay.reset();
    command(Stop{});
}

// What plays changes: its picture goes at once, and the worker is watched.
template <class PlaybackCommand> void VlcEngine::command(PlaybackCommand next) {
    m_core->frames.close();
    m_core->push(std::move(next));
    if (!m_workerCheck.isActive())
        m_workerCheck.start(callLimit);
}

void VlcEngine::setVolume(int volume) {
    m_volume = volume;
    m_core->volume = volume;
    m_core->push(ApplyVolume{});
}

QImage VlcEngine::picture() const {
    return m_core->frames.picture();
}

void VlcEngine::setScreen(std::shared_ptr<PictureScreen> screen) {
    m_screen = std::move(screen);
    m_core->frames.setScreen(m_screen);
}

} // namespace player
