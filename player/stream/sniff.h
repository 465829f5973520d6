// What a stream's first bytes show it to be, when it is not ASF: the sound formats radio
// servers send, each told apart from its own bytes, never from the server's word.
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

// Reads up to the first few KiB of body, after an ID3v2 tag of up to 4 MiB; a body with a
// larger tag is Unknown, as is FLAC whose metadata blocks come to more, or whose stream
// information is out of reason. complete: no more bytes come.
Sniffed sniffSound(QByteArrayView body, bool complete);

} // namespace player
