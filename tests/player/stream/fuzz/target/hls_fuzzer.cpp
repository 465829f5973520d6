// Feeds arbitrary bytes to the HLS playlist reader and to the timelines of transport
// streams and fragmented MP4. Beyond not crashing, what they give back must hold: a media
// playlist's segments are numbered one after another from its media sequence, within the
// bound, and playback starts on one of them; the transport stream's timeline hands on
// whole packets, as many as came; the MP4 timeline, given the bytes twice, the second time
// as a new timeline, never more than came, and as much each time.
#include "player/stream/hls.h"
#include "player/stream/mp4timeline.h"
#include "player/stream/tstimeline.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    const player::hls::Playlist playlist =
        player::hls::parse(bytes, QUrl(QStringLiteral("http://host/a/index.m3u8")));
    if (playlist.valid && !playlist.isMaster()) {
        if (playlist.targetDuration <= 0 || playlist.segments.size() > player::hls::maxSegments)
            __builtin_trap();
        for (qsizetype i = 0; i < playlist.segments.size(); ++i)
            if (playlist.segments[i].sequence != playlist.mediaSequence + i)
                __builtin_trap();
        const qsizetype start = player::hls::startIndex(playlist);
        if (start < 0 || (start > 0 && start >= playlist.segments.size()))
            __builtin_trap();
    }
    player::TsTimeline timeline;
    timeline.startSegment(size % 2 == 1);
    qsizetype handed = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 100)
        handed +=
            timeline.take(bytes.sliced(at, std::min<qsizetype>(100, bytes.size() - at))).size();
    if (handed != bytes.size() - bytes.size() % 188)
        __builtin_trap();
    player::Mp4Timeline fragments;
    qsizetype parts[2] = {0, 0};
    for (qsizetype& part : parts) {
        fragments.startPart(&part != parts);
        for (qsizetype at = 0; at < bytes.size(); at += 100)
            part += fragments.take(bytes.sliced(at, std::min<qsizetype>(100, bytes.size() - at)))
                        .size();
    }
    if (parts[0] > bytes.size() || parts[1] != parts[0])
        __builtin_trap();
    return 0;
}
