/*
 * Wraps one OpenSSL decryption context per segment. Pieces go through decrypt in stream order, as
 * the context carries the chaining and any unfinished block between calls; finish then checks the
 * padding. Any failure sets m_failed, which shuts both.
 */
#include "player/stream/hlscipher.h"

#include <openssl/evp.h>

namespace player::hls {
namespace {

constexpr int blockBytes = 16;

const unsigned char* bytesOf(QByteArrayView bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

unsigned char* bytesOf(QByteArray& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

} // namespace

struct SegmentCipher::Context {
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    ~Context() { EVP_CIPHER_CTX_free(cipher); }
};

SegmentCipher::SegmentCipher(QByteArrayView key, QByteArrayView iv)
    : m_context(std::make_unique<Context>()) {
    // The sizes are checked first: OpenSSL takes bare pointers and reads 16 bytes from each.
    m_failed = !m_context->cipher || key.size() != keyBytes || iv.size() != blockBytes ||
               EVP_DecryptInit_ex(m_context->cipher, EVP_aes_128_cbc(), nullptr, bytesOf(key),
                                  bytesOf(iv)) != 1;
}

SegmentCipher::~SegmentCipher() = default;

QByteArray SegmentCipher::decrypt(QByteArrayView bytes) {
    if (m_failed || bytes.isEmpty())
        return {};
    // One call can write more than it was given: 16 bytes yield none, then a single byte releases
    // those 16.
    QByteArray plain(bytes.size() + blockBytes, Qt::Uninitialized);
    int written = 0;
    if (EVP_DecryptUpdate(m_context->cipher, bytesOf(plain), &written, bytesOf(bytes),
                          int(bytes.size())) != 1) {
        m_failed = true;
        return {};
    }
    plain.truncate(written);
    return plain;
}

std::optional<QByteArray> SegmentCipher::finish() {
    if (m_failed)
        return std::nullopt;
    QByteArray plain(blockBytes, Qt::Uninitialized);
    int written = 0;
    // Set even on success, so a second call returns nullopt.
    m_failed = true; // once
    if (EVP_DecryptFinal_ex(m_context->cipher, bytesOf(plain), &written) != 1)
        return std::nullopt;
    plain.truncate(written);
    return plain;
}

QByteArray SegmentCipher::sequenceIv(qint64 sequence) {
    QByteArray iv(blockBytes, '\0');
    // Sequence 258 puts 1 in byte 14 and 2 in byte 15; bytes 0 to 7 stay zero.
    for (int i = 0; i < 8; ++i)
        iv[blockBytes - 1 - i] = char((quint64(sequence) >> (8 * i)) & 0xFF);
    return iv;
}

} // namespace player::hls
