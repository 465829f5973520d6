#include "player/stream/sniff.h"

#include <array>
#include <optional>

namespace player {
namespace {

// A live server may start a new listener within a frame: the first whole one lies this
// far in at most (a frame of 320 kbit/s MP3 at 32 kHz is 1440 bytes).
constexpr qsizetype searchSize = 8 * 1024;
constexpr qsizetype frameHeadSize = 7; // of ADTS, the longer of the two
// An ID3v2 tag before a radio stream holds its title, at most cover art of a few hundred
// KiB. A tag may claim 256 MiB, and the frames after it are found only once it has all
// come: a larger one is refused, not waited for.
constexpr qsizetype maxTagSize = 4 * 1024 * 1024;

constexpr qsizetype tsPacketSize = 188;
constexpr int tsPacketsInARow = 5; // chance finds 0x47 so far apart some 10^-10 of the time
constexpr quint8 tsSync = 0x47;
// A live MP4 stream's index, and the boxes before it, take a few KiB; a served file's index
// lists every sample, some 2 MiB for two hours of picture and sound.
constexpr qsizetype mp4SearchSize = 64 * 1024;
constexpr quint64 maxIndexSize = 4 * 1024 * 1024;
constexpr qsizetype boxHeadSize = 8;

struct Frame {
    Sniffed::Format format = Sniffed::Format::Unknown;
    int family = 0; // what a second frame must share: the format, version, layer, rate
    qsizetype size = 0;
};

quint8 at(QByteArrayView bytes, qsizetype i) {
    return quint8(bytes[i]);
}

// The frame whose head starts bytes, if it is one: 0 size otherwise. ADTS shares MPEG
// audio's sync word, with layer 0. Its profile is not looked at: HE-AAC's frames say
// AAC-LC at half the rate they play at, the rest is inside the frame.
Frame soundFrame(QByteArrayView bytes) {
    if (at(bytes, 0) != 0xFF || (at(bytes, 1) & 0xE0) != 0xE0)
        return {};
    const int version = (at(bytes, 1) >> 3) & 3; // 0: 2.5, 2: 2, 3: 1; 1 is reserved
    const int layer = (at(bytes, 1) >> 1) & 3;   // 3: I, 2: II, 1: III; 0 means ADTS
    if (layer == 0) {
        const int rate = (at(bytes, 2) >> 2) & 0xF;
        const qsizetype size =
            qsizetype(at(bytes, 3) & 3) << 11 | qsizetype(at(bytes, 4)) << 3 | at(bytes, 5) >> 5;
        if (version < 2 || rate > 12 || size < frameHeadSize)
            return {};
        return {Sniffed::Format::Aac, 0x100 | rate, size};
    }
    const int bitrateIndex = at(bytes, 2) >> 4;
    const int rateIndex = (at(bytes, 2) >> 2) & 3;
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};
    static constexpr std::array<std::array<int, 15>, 5> kbits{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2, II, III
    }};
    static constexpr std::array<int, 3> rates{44100, 48000, 32000};
    const bool first = version == 3;
    const int table = first ? 3 - layer : (layer == 3 ? 3 : 4);
    const qint64 bits = qint64(kbits[size_t(table)][size_t(bitrateIndex)]) * 1000;
    const int rate = rates[size_t(rateIndex)] >> (first ? 0 : version == 2 ? 1 : 2);
    const int padding = (at(bytes, 2) >> 1) & 1;
    qsizetype size = 0;
    if (layer == 3)
        size = (12 * bits / rate + padding) * 4;
    else
        size = (layer == 1 && !first ? 72 : 144) * bits / rate + padding;
    return {Sniffed::Format::MpegAudio, version << 4 | layer << 2 | rateIndex, size};
}

// The format when the search needs more bytes than it has.
SniffedContainer unfinished(bool complete) {
    return {complete ? SniffedContainer::Format::Unknown : SniffedContainer::Format::More};
}

// The format of an MP4 whose boxes have not all come.
SniffedContainer cutShort(bool complete) {
    return {complete ? SniffedContainer::Format::Unreadable : SniffedContainer::Format::More};
}

// Sync bytes a packet apart, from within the first packet.
SniffedContainer sniffTs(QByteArrayView body, bool complete) {
    bool undecided = false;
    for (qsizetype start = 0; start < tsPacketSize && start < body.size(); ++start) {
        int inARow = 0;
        qsizetype next = start;
        for (; next < body.size() && at(body, next) == tsSync && inARow < tsPacketsInARow;
             next += tsPacketSize)
            ++inARow;
        if (inARow == tsPacketsInARow)
            return {SniffedContainer::Format::MpegTs, start};
        undecided |= next >= body.size();
    }
    return undecided || body.isEmpty() ? unfinished(complete)
                                       : SniffedContainer{SniffedContainer::Format::Unknown};
}

quint64 bigEndian(QByteArrayView bytes, qsizetype from, int size) {
    quint64 value = 0;
    for (qsizetype i = from; i < from + size; ++i)
        value = value << 8 | at(bytes, i);
    return value;
}

constexpr quint32 fourcc(const char (&name)[5]) {
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 |
           quint32(quint8(name[2])) << 8 | quint8(name[3]);
}

struct Box {
    quint32 type = 0;
    quint64 size = 0; // the whole box's, its head's included; 0 when it has no end
    qsizetype head = boxHeadSize;
};

// The head of the box at from; nullopt while not all of it has come. A size of 1 means
// the size follows in 64 bits; 0, that the box runs to the end of the file.
std::optional<Box> boxAt(QByteArrayView bytes, qsizetype from) {
    if (bytes.size() - from < boxHeadSize)
        return std::nullopt;
    Box box{quint32(bigEndian(bytes, from + 4, 4)), bigEndian(bytes, from, 4)};
    if (box.size == 1) {
        box.head = 2 * boxHeadSize;
        if (bytes.size() - from < box.head)
            return std::nullopt;
        box.size = bigEndian(bytes, from + boxHeadSize, 8);
    }
    return box;
}

bool isWhole(const Box& box) {
    return box.size >= quint64(box.head);
}

// The index's own boxes, their heads alone: with an mvex among them, fragments follow.
SniffedContainer readIndex(QByteArrayView index) {
    bool fragments = false;
    for (qsizetype child = 0; child < index.size();) {
        const std::optional<Box> box = boxAt(index, child);
        if (!box || !isWhole(*box) || box->size > quint64(index.size() - child))
            return {SniffedContainer::Format::Unreadable};
        fragments |= box->type == fourcc("mvex");
        child += qsizetype(box->size);
    }
    return {fragments ? SniffedContainer::Format::Mp4Fragments : SniffedContainer::Format::Mp4};
}

// The boxes in turn from the file type box on, until the index; samples (mdat, moof) before
// it, a box with no end or one that runs past the search, and the file is not read.
SniffedContainer sniffMp4(QByteArrayView body, bool complete) {
    for (qsizetype from = 0;;) {
        const std::optional<Box> box = boxAt(body, from);
        if (!box)
            return from == 0 ? unfinished(complete) : cutShort(complete);
        if (from == 0 && box->type != fourcc("ftyp"))
            return {SniffedContainer::Format::Unknown};
        if (!isWhole(*box) || box->type == fourcc("mdat") || box->type == fourcc("moof"))
            return {SniffedContainer::Format::Unreadable};
        if (box->type == fourcc("moov")) {
            if (box->size > maxIndexSize)
                return {SniffedContainer::Format::Unreadable};
            if (quint64(body.size() - from) < box->size)
                return cutShort(complete);
            return readIndex(body.sliced(from + box->head, qsizetype(box->size) - box->head));
        }
        if (box->size > quint64(mp4SearchSize - from))
            return {SniffedContainer::Format::Unreadable};
        from += qsizetype(box->size);
    }
}

// FLAC's first metadata block, its stream information, after "fLaC" and the block's head.
constexpr qsizetype flacMarkSize = 4;
constexpr qsizetype blockHeadSize = 4;
constexpr qsizetype streamInfoSize = 34;

// Native FLAC, once its metadata blocks have all come (More until then): a decoder reads
// them whole before the first frame. The stream information's block sizes are FLAC's
// (16 to 65,535 samples, the least no more than the most), its rate not 0.
Sniffed::Format sniffFlac(QByteArrayView body, bool complete) {
    const qsizetype info = flacMarkSize + blockHeadSize;
    if (body.size() < info + streamInfoSize)
        return complete ? Sniffed::Format::Unknown : Sniffed::Format::More;
    const quint32 least = quint32(at(body, info)) << 8 | at(body, info + 1);
    const quint32 most = quint32(at(body, info + 2)) << 8 | at(body, info + 3);
    const quint32 rate = quint32(at(body, info + 10)) << 12 | quint32(at(body, info + 11)) << 4 |
                         at(body, info + 12) >> 4;
    if ((at(body, flacMarkSize) & 0x7F) != 0 || least < 16 || most < least || rate == 0)
        return Sniffed::Format::Unknown;
    for (qsizetype block = flacMarkSize; block <= maxTagSize;) {
        if (body.size() < block + blockHeadSize)
            return complete ? Sniffed::Format::Unknown : Sniffed::Format::More;
        const bool last = at(body, block) & 0x80;
        block += blockHeadSize + (qsizetype(at(body, block + 1)) << 16 |
                                  qsizetype(at(body, block + 2)) << 8 | at(body, block + 3));
        if (last)
            return block > maxTagSize ? Sniffed::Format::Unknown : Sniffed::Format::Flac;
    }
    return Sniffed::Format::Unknown;
}

} // namespace

qsizetype id3Size(QByteArrayView bytes) {
    if (bytes.size() < 10 || !bytes.startsWith("ID3"))
        return 0;
    qsizetype size = 10;
    for (int i = 6; i < 10; ++i)
        size += qsizetype(at(bytes, i) & 0x7F) << (7 * (9 - i));
    return (at(bytes, 5) & 0x10) ? size + 10 : size;
}

qsizetype mp3InfoFrameSize(QByteArrayView bytes) {
    if (bytes.size() < mp3InfoProbeSize || soundFrame(bytes).format != Sniffed::Format::MpegAudio ||
        ((at(bytes, 1) >> 1) & 3) != 1)
        return 0;
    const bool first = ((at(bytes, 1) >> 3) & 3) == 3; // MPEG-1
    const bool mono = at(bytes, 3) >> 6 == 3;
    const qsizetype checksum = at(bytes, 1) & 1 ? 0 : 2;
    const qsizetype tag = 4 + checksum + (first ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const QByteArrayView name = bytes.sliced(tag, 4);
    return name == "Xing" || name == "Info" ? soundFrame(bytes).size : 0;
}

// A frame head alone can be chance: it counts when the next frame's head follows where
// its size says, of the same kind.
Sniffed sniffSound(QByteArrayView body, bool complete) {
    if (body.size() < 4)
        return {complete ? Sniffed::Format::Unknown : Sniffed::Format::More};
    if (body.startsWith("OggS"))
        return {Sniffed::Format::Ogg};
    if (body.startsWith("fLaC"))
        return {sniffFlac(body, complete)};
    const qsizetype tag = id3Size(body);
    if (tag > maxTagSize)
        return {Sniffed::Format::Unknown};
    if (tag > 0 && body.size() < tag + searchSize && !complete)
        return {Sniffed::Format::More};
    const qsizetype end = std::min(body.size(), tag + searchSize);
    for (qsizetype i = tag; i + frameHeadSize <= end; ++i) {
        const Frame frame = soundFrame(body.sliced(i));
        if (frame.size == 0)
            continue;
        const qsizetype next = i + frame.size;
        if (next + frameHeadSize > body.size()) {
            if (complete)
                continue;
            return {Sniffed::Format::More};
        }
        if (soundFrame(body.sliced(next)).family == frame.family)
            return {frame.format, i};
    }
    const bool searched = body.size() >= tag + searchSize || complete;
    return {searched ? Sniffed::Format::Unknown : Sniffed::Format::More};
}

SniffedContainer sniffContainer(QByteArrayView body, bool complete) {
    const SniffedContainer ts = sniffTs(body, complete);
    if (ts.format == SniffedContainer::Format::MpegTs)
        return ts;
    const SniffedContainer mp4 = sniffMp4(body, complete);
    if (mp4.format != SniffedContainer::Format::Unknown)
        return mp4;
    return ts;
}

} // namespace player
