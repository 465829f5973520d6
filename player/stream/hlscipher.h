// Decrypts an HLS segment encrypted with AES-128 in CBC mode, PKCS#7 padded, as its bytes
// come (OpenSSL's libcrypto).
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace player::hls {

class SegmentCipher {
public:
    static constexpr qsizetype keyBytes = 16;

    // key and iv of 16 bytes each.
    SegmentCipher(QByteArrayView key, QByteArrayView iv);
    ~SegmentCipher();
    SegmentCipher(const SegmentCipher&) = delete;
    SegmentCipher& operator=(const SegmentCipher&) = delete;

    // The plain bytes so far: the last block is held back until the end.
    QByteArray decrypt(QByteArrayView bytes);
    // The last plain bytes; none when the padding is not PKCS#7's, or the length not whole
    // blocks.
    std::optional<QByteArray> finish();

    // The IV of a segment whose key names none: its media sequence number, big-endian.
    static QByteArray sequenceIv(qint64 sequence);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_failed = false;
};

} // namespace player::hls
