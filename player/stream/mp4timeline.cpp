#include "player/stream/mp4timeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace player {
namespace {

constexpr qsizetype headSize = 8;
constexpr qsizetype largeHeadSize = 16; // with a 64-bit size
// An index or a fragment header larger than this is handed on as it is, its times unmoved.
constexpr quint64 maxHeldBytes = 4 * 1024 * 1024;

constexpr quint32 boxType(const char (&name)[5]) {
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 |
           quint32(quint8(name[2])) << 8 | quint8(name[3]);
}

quint32 be32(const char* bytes) {
    return quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16 |
           quint32(quint8(bytes[2])) << 8 | quint8(bytes[3]);
}

quint64 be64(const char* bytes) {
    return quint64(be32(bytes)) << 32 | be32(bytes + 4);
}

void putBe32(char* bytes, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
}

void putBe64(char* bytes, quint64 value) {
    putBe32(bytes, quint32(value >> 32));
    putBe32(bytes + 4, quint32(value));
}

// A box within bytes: its type, where its body starts and where it ends.
struct Box {
    quint32 type = 0;
    qsizetype body = 0;
    qsizetype end = 0;
};

std::optional<Box> boxAt(QByteArrayView bytes, qsizetype at) {
    const qsizetype left = bytes.size() - at;
    if (left < headSize)
        return std::nullopt;
    quint64 size = be32(bytes.data() + at);
    qsizetype head = headSize;
    if (size == 1) {
        if (left < largeHeadSize)
            return std::nullopt;
        size = be64(bytes.data() + at + headSize);
        head = largeHeadSize;
    } else if (size == 0) {
        size = quint64(left);
    }
    if (size < quint64(head) || size > quint64(left))
        return std::nullopt;
    return Box{be32(bytes.data() + at + 4), at + head, at + qsizetype(size)};
}

// Each box in bytes from..to, in order, as far as they fit.
template <typename Visit>
void forEachBox(QByteArrayView bytes, qsizetype from, qsizetype to, Visit visit) {
    const QByteArrayView within = bytes.first(to);
    for (std::optional<Box> box = boxAt(within, from); box; box = boxAt(within, box->end))
        visit(*box);
}

// A full box's body: its version, then its fields from the fourth byte on.
bool hasFields(const Box& box, qsizetype bytes) {
    return box.end - box.body >= 4 + bytes;
}

bool isWide(QByteArrayView bytes, const Box& box) { // version 1: 64-bit times
    return box.end > box.body && bytes[box.body] == 1;
}

// What a fragment says of one track: where its decode time is, and how long it lasts.
struct TrackFragment {
    quint32 track = 0;
    qsizetype timeAt = -1; // in the fragment header; -1 for none
    bool wideTime = false; // 64 bits, or 32
    quint64 namedDuration = 0;
    quint64 unnamedSamples = 0; // of the default duration
    std::optional<quint32> defaultDuration;
};

void readRun(QByteArrayView moof, const Box& trun, TrackFragment& fragment) {
    if (!hasFields(trun, 4))
        return;
    const quint32 flags = be32(moof.data() + trun.body) & 0xFFFFFF;
    const quint64 count = be32(moof.data() + trun.body + 4);
    const qsizetype first = trun.body + 8 + (flags & 1 ? 4 : 0) + (flags & 4 ? 4 : 0);
    const qsizetype sampleBytes = 4 * std::popcount(flags & 0xF00);
    if (first > trun.end || count * quint64(sampleBytes) > quint64(trun.end - first))
        return;
    if (!(flags & 0x100)) {
        fragment.unnamedSamples += count;
        return;
    }
    for (quint64 i = 0; i < count; ++i)
        fragment.namedDuration += be32(moof.data() + first + qsizetype(i) * sampleBytes);
}

TrackFragment readTrackFragment(QByteArrayView moof, const Box& traf) {
    TrackFragment fragment;
    forEachBox(moof, traf.body, traf.end, [&](const Box& box) {
        const char* body = moof.data() + box.body;
        if (box.type == boxType("tfhd") && hasFields(box, 4)) {
            const quint32 flags = be32(body) & 0xFFFFFF;
            fragment.track = be32(body + 4);
            const qsizetype at = 8 + (flags & 1 ? 8 : 0) + (flags & 2 ? 4 : 0);
            if (flags & 8 && box.end - box.body >= at + 4)
                fragment.defaultDuration = be32(body + at);
        } else if (box.type == boxType("tfdt") && hasFields(box, isWide(moof, box) ? 8 : 4)) {
            fragment.timeAt = box.body + 4;
            fragment.wideTime = isWide(moof, box);
        } else if (box.type == boxType("trun")) {
            readRun(moof, box, fragment);
        }
    });
    return fragment;
}

QList<TrackFragment> trackFragments(QByteArrayView moof) {
    QList<TrackFragment> fragments;
    const std::optional<Box> whole = boxAt(moof, 0);
    if (!whole)
        return fragments;
    forEachBox(moof, whole->body, whole->end, [&](const Box& box) {
        if (box.type == boxType("traf"))
            fragments.append(readTrackFragment(moof, box));
    });
    return fragments;
}

// A track's number and time scale, from its box in an index.
std::pair<quint32, quint32> trackScale(QByteArrayView moov, const Box& trak) {
    std::pair<quint32, quint32> found{0, 0};
    forEachBox(moov, trak.body, trak.end, [&](const Box& box) {
        const bool wide = isWide(moov, box);
        if (box.type == boxType("tkhd") && hasFields(box, wide ? 20 : 12))
            found.first = be32(moov.data() + box.body + (wide ? 20 : 12));
        if (box.type != boxType("mdia"))
            return;
        forEachBox(moov, box.body, box.end, [&](const Box& mdhd) {
            const bool wideHeader = isWide(moov, mdhd);
            if (mdhd.type == boxType("mdhd") && hasFields(mdhd, wideHeader ? 20 : 12))
                found.second = be32(moov.data() + mdhd.body + (wideHeader ? 20 : 12));
        });
    });
    return found;
}

quint64 decodeTime(const char* moof, const TrackFragment& fragment) {
    return fragment.wideTime ? be64(moof + fragment.timeAt) : be32(moof + fragment.timeAt);
}

} // namespace

void Mp4Timeline::startPart(bool newTimeline) {
    m_held.clear();
    m_passing = 0;
    m_lost = false;
    m_moving = m_moving || newTimeline;
}

QByteArray Mp4Timeline::take(QByteArrayView bytes) {
    QByteArray out;
    while (!bytes.isEmpty()) {
        if (m_lost) {
            out += bytes;
            break;
        }
        if (m_passing > 0) {
            const qsizetype count = qsizetype(std::min<qint64>(m_passing, bytes.size()));
            out += bytes.first(count);
            m_passing -= count;
            bytes = bytes.sliced(count);
            continue;
        }
        const qsizetype count = std::min(wanted() - m_held.size(), bytes.size());
        m_held += bytes.first(count);
        bytes = bytes.sliced(count);
        if (m_held.size() == wanted())
            release(out);
    }
    return out;
}

// The held bytes a box needs before what to do with it is known: its head, then the whole
// of an index or a fragment header.
qsizetype Mp4Timeline::wanted() const {
    if (m_held.size() < headSize)
        return headSize;
    const quint32 size = be32(m_held.constData());
    if (size == 1 && m_held.size() < largeHeadSize)
        return largeHeadSize;
    const quint64 whole = size == 1 ? be64(m_held.constData() + headSize) : size;
    const quint32 type = be32(m_held.constData() + 4);
    const bool held = type == boxType("moov") || type == boxType("moof");
    return held && whole <= maxHeldBytes && whole > quint64(m_held.size()) ? qsizetype(whole)
                                                                           : m_held.size();
}

void Mp4Timeline::release(QByteArray& out) {
    const quint32 size = be32(m_held.constData());
    const quint64 whole = size == 1 ? be64(m_held.constData() + headSize) : size;
    const quint32 type = be32(m_held.constData() + 4);
    if (whole < quint64(size == 1 ? largeHeadSize : headSize) ||
        whole > quint64(std::numeric_limits<qint64>::max()))
        m_lost = true; // 0 runs to the stream's end; less is no box
    else if (whole > quint64(m_held.size()))
        m_passing = qint64(whole) - m_held.size();
    else if (type == boxType("moov"))
        readIndex(m_held);
    else if (type == boxType("moof"))
        moveFragment(m_held.data(), m_held.size());
    out += std::exchange(m_held, {});
}

void Mp4Timeline::readIndex(QByteArrayView moov) {
    const QList<Track> before = std::exchange(m_tracks, {});
    const qsizetype body = boxAt(moov, 0)->body; // whole: it was held so
    forEachBox(moov, body, moov.size(), [&](const Box& box) {
        if (box.type != boxType("trak"))
            return;
        const auto [id, timescale] = trackScale(moov, box);
        if (timescale > 0)
            m_tracks.append({id, timescale});
    });
    forEachBox(moov, body, moov.size(), [&](const Box& mvex) {
        if (mvex.type != boxType("mvex"))
            return;
        forEachBox(moov, mvex.body, mvex.end, [&](const Box& trex) {
            if (trex.type != boxType("trex") || !hasFields(trex, 12))
                return;
            if (Track* found = track(be32(moov.data() + trex.body + 4)))
                found->defaultDuration = be32(moov.data() + trex.body + 12);
        });
    });
    // Within a timeline, a track's times move as they did.
    for (Track& track : m_tracks)
        for (const Track& old : before)
            if (old.id == track.id && old.timescale == track.timescale)
                track.offset = old.offset;
}

// Each track's decode time moved by its offset; the offsets chosen first where a new
// timeline starts, so that it begins where the latest track of the old one ended.
void Mp4Timeline::moveFragment(char* moof, qsizetype size) {
    const QList<TrackFragment> fragments = trackFragments(QByteArrayView(moof, size));
    if (m_moving) {
        std::optional<double> start; // of the new timeline, in seconds
        for (const TrackFragment& fragment : fragments)
            if (const Track* found = track(fragment.track); found && fragment.timeAt >= 0)
                start = std::min(start.value_or(INFINITY),
                                 double(decodeTime(moof, fragment)) / found->timescale);
        m_moving = !start; // else chosen at a fragment that tells
        if (start && m_end >= 0)
            chooseOffsets(m_end - *start);
    }
    for (const TrackFragment& fragment : fragments) {
        const Track* moving = track(fragment.track);
        if (!moving || fragment.timeAt < 0)
            continue;
        const quint64 time = decodeTime(moof, fragment) + moving->offset;
        if (fragment.wideTime)
            putBe64(moof + fragment.timeAt, time);
        else
            putBe32(moof + fragment.timeAt, quint32(time));
        const quint64 samples = fragment.defaultDuration.value_or(moving->defaultDuration);
        const quint64 duration = fragment.namedDuration + fragment.unnamedSamples * samples;
        m_end = std::max(m_end, double(time + duration) / moving->timescale);
    }
}

void Mp4Timeline::chooseOffsets(double seconds) {
    constexpr double limit = 0x1p62; // of an offset, in ticks
    for (Track& moved : m_tracks)
        moved.offset =
            quint64(qint64(std::llround(std::clamp(seconds * moved.timescale, -limit, limit))));
}

Mp4Timeline::Track* Mp4Timeline::track(quint32 id) {
    const auto found =
        std::find_if(m_tracks.begin(), m_tracks.end(), [id](const Track& t) { return t.id == id; });
    return found == m_tracks.end() ? nullptr : &*found;
}

} // namespace player
