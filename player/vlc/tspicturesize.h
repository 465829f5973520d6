// The picture size an MPEG transport stream's H.264 video states in its sequence
// parameters, as the bytes go by. libVLC's ts demuxer states no size, and its video
// output is offered only the decoder's size in whole macroblocks (1920 x 1088 for
// 1920 x 1080), which it would stretch the picture to (docs/design.md, "The picture's
// size in a transport stream").
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

#include <set>

namespace player {

class TsPictureSize {
public:
    // The stream's bytes, in pieces of any size, until size() is known.
    void take(QByteArrayView bytes);
    // Empty until the first sequence parameters of the stream's H.264 video have passed.
    QSize size() const { return m_size; }

private:
    void takePacket(const char* packet);
    void takeTable(int pid, QByteArrayView section);
    void takeVideo(QByteArrayView payload, bool unitStart);

    QByteArray m_partial;   // of a packet cut by the piece's end
    std::set<int> m_tables; // the programs' map tables' packet ids
    int m_videoPid = -1;    // the H.264 stream's, once a map table named it
    QByteArray m_video;     // its elementary stream so far, without its PES headers
    bool m_inPes = false;   // a PES of it began: what follows is its payload
    QSize m_size;
};

// The picture size a sequence parameter set states (the bytes after its NAL header, with
// their emulation prevention bytes); empty where they are cut short or make no picture.
QSize h264PictureSize(QByteArrayView parameters);

} // namespace player
