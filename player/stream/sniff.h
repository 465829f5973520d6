// What a stream's first bytes show it to be, when it is not ASF: the sound formats radio
// servers send, and the containers of today's video streams, each told apart from its own
// bytes, never from the server's word.
#pragma once

#include <QByteArrayView>

namespace player {

struct Sniffed {
    enum class Format {
        More,      // too few bytes to tell yet
        Unknown,   // none of these
        Ogg,       // an Ogg stream, from its first page
        MpegAudio, // MPEG audio frames (MP2, MP3)
        Aac,       // AAC in ADTS frames, of any profile
        Flac,      // native FLAC: "fLaC", its metadata blocks, then frames
    };
    Format format = Format::More;
    qsizetype start = 0; // where the first frame starts, after a tag or a cut frame
};

struct SniffedContainer {
    enum class Format {
        More,         // too few bytes to tell yet
        Unknown,      // neither
        Unreadable,   // an MP4 that cannot be read in order, or whose boxes are broken
        MpegTs,       // an MPEG transport stream
        Mp4,          // an MP4 whose index comes before its samples
        Mp4Fragments, // a fragmented MP4: its index, then fragments that index themselves
    };
    Format format = Format::More;
    qsizetype start = 0; // where the first whole packet starts
};

// Reads up to the first few KiB of body, after an ID3v2 tag of up to 4 MiB; a body with a
// larger tag is Unknown, as is FLAC whose metadata blocks come to more, or whose stream
// information is out of reason. complete: no more bytes come.
Sniffed sniffSound(QByteArrayView body, bool complete);

// An MPEG transport stream from packets in a row (a live server may start within one), or
// an MP4 (its file type box first) whose index (its moov box) comes before any samples
// within its first 64 KiB; an MP4 whose index comes after them cannot be read in order, and
// is Unreadable, as is one whose index claims more than 4 MiB or whose boxes' sizes do not
// add up. Anything else is Unknown at once, or after a KiB.
SniffedContainer sniffContainer(QByteArrayView body, bool complete);

// An ID3v2 tag's size, with its head and footer; 0 when bytes do not start with one (or
// with fewer than its ten bytes of head).
qsizetype id3Size(QByteArrayView bytes);

// The size of the MP3 frame that starts bytes when it is an encoder's information frame
// ("Xing" or "Info": no sound, but a file's length and its encoder's delay), which a muxer
// writes before a file's first sound; 0 for any other, or with fewer bytes than this.
inline constexpr qsizetype mp3InfoProbeSize = 42;
qsizetype mp3InfoFrameSize(QByteArrayView bytes);

} // namespace player
