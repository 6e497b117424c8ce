/*
 * Seals page content with a key made from a password, and turns the sealed bytes into printable
 * text. deriveSealKey stretches the password and salt into a key. seal encrypts with AES-256-GCM,
 * authenticating a label, and returns the nonce, then the ciphertext, then the tag. sealedText
 * writes those bytes in a 91-character alphabet that has no quotes or backslash. bytesOfSealedText
 * and unseal run the same steps backwards.
 */
#include "core/web/WebSeal.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

namespace mb::web {

namespace {

// Owns one OpenSSL cipher context and frees it on every return; copying is deleted so it is freed
// once. ctx is null when allocation fails, and callers check that.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

Status failure(const char* what)
{
    return Status::error(Status::Code::PageCryptoFailed, {.reason = QString::fromLatin1(what)});
}

const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

} // namespace

// Each byte comes from the system generator, uniform over 0–255.
QByteArray sealRandomBytes(int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = char(QRandomGenerator::system()->bounded(256));
    return out;
}

Result<QByteArray> deriveSealKey(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(kSealKeyBytes, '\0');
    // The same password, salt and iteration count always give the same key of kSealKeyBytes.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), bytes(salt), int(salt.size()), iterations,
                          EVP_sha256(), kSealKeyBytes, reinterpret_cast<unsigned char*>(key.data())) != 1)
        return failure("PBKDF2");
    return key;
}

Result<QByteArray> seal(const QByteArray& key, const QByteArray& label, const QByteArray& plain)
{
    CipherContext c;
    if (!c.ctx || key.size() != kSealKeyBytes)
        return failure("EVP_CIPHER_CTX_new");
    const QByteArray nonce = sealRandomBytes(kSealNonceBytes);
    QByteArray out(kSealNonceBytes + plain.size() + kSealTagBytes, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::copy(nonce.begin(), nonce.end(), out.begin());
    int len = 0;
    // A fresh nonce for each call makes repeated seals of one text differ. The label is
    // authenticated but not stored, so unseal needs the same label. With an empty plain the update
    // is skipped and the tag follows the nonce directly.
    if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kSealNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(label), int(label.size())) != 1 ||
        (!plain.isEmpty() &&
         EVP_EncryptUpdate(c.ctx, o + kSealNonceBytes, &len, bytes(plain), int(plain.size())) != 1) ||
        EVP_EncryptFinal_ex(c.ctx, o + kSealNonceBytes + plain.size(), &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kSealTagBytes, o + kSealNonceBytes + plain.size()) != 1)
        return failure("AES-256-GCM");
    return out;
}

Result<QByteArray> unseal(const QByteArray& key, const QByteArray& label, const QByteArray& sealed)
{
    if (sealed.size() < kSealNonceBytes + kSealTagBytes || key.size() != kSealKeyBytes)
        return failure("length");
    CipherContext c;
    if (!c.ctx)
        return failure("EVP_CIPHER_CTX_new");
    const qsizetype n = sealed.size() - kSealNonceBytes - kSealTagBytes;
    QByteArray out(n, '\0');
    // Copied because the tag control call takes a writable pointer.
    QByteArray tag = sealed.right(kSealTagBytes);
    int len = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The IV is the first kSealNonceBytes of sealed. Final checks the tag, so a wrong key, a
    // different label or any changed byte fails here.
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kSealNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(sealed)) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(label), int(label.size())) != 1 ||
        (n > 0 && EVP_DecryptUpdate(c.ctx, o, &len, bytes(sealed) + kSealNonceBytes, int(n)) != 1) ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kSealTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, o + n, &len) != 1)
        return failure("AES-256-GCM");
    return out;
}

namespace {

constexpr int kTextDigits = 91;
constexpr int kChunkBits = 13;
constexpr int kLastCharBits = 6;

constexpr bool isTextDigit(int c)
{
    return c >= '!' && c <= '~' && c != '"' && c != '\'' && c != '\\';
}

// Built at compile time. digit lists the allowed characters in ASCII order, and value maps each
// character back to its index, or to -1 for any other.
struct TextDigits {
    char digit[kTextDigits] = {};
    signed char value[128] = {};
    constexpr TextDigits()
    {
        int n = 0;
        for (int c = 0; c < 128; ++c) {
            value[c] = -1;
            if (isTextDigit(c)) {
                value[c] = static_cast<signed char>(n);
                digit[n++] = char(c);
            }
        }
    }
};
constexpr TextDigits kDigits;
static_assert(kDigits.digit[kTextDigits - 1] == '~', "91 digits");

} // namespace

QByteArray sealedText(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 16 / kChunkBits + 2);
    quint32 bits = 0;
    int have = 0;
    for (const char b : bytes) {
        // Bytes enter at the low end of the bit buffer. Each 13-bit chunk becomes two digits, low
        // first: 91×91 = 8281 values cover 2^13 = 8192.
        bits |= quint32(quint8(b)) << have;
        have += 8;
        if (have >= kChunkBits) {
            const quint32 v = bits & ((1u << kChunkBits) - 1);
            bits >>= kChunkBits;
            have -= kChunkBits;
            out += kDigits.digit[v % kTextDigits];
            out += kDigits.digit[v / kTextDigits];
        }
    }
    // More than 6 leftover bits need a pair; up to 6 fit one digit. One byte 0xFF leaves 8 bits
    // and is written as digits 73 and 2 (255 = 73 + 91×2).
    if (have > kLastCharBits) {
        out += kDigits.digit[bits % kTextDigits];
        out += kDigits.digit[bits / kTextDigits];
    } else if (have > 0) {
        out += kDigits.digit[bits];
    }
    return out;
}

std::optional<QByteArray> bytesOfSealedText(QByteArrayView text)
{
    const qsizetype pairs = text.size() / 2;
    const bool lastChar = text.size() % 2 != 0;
    QByteArray out;
    out.reserve((pairs * kChunkBits + (lastChar ? kLastCharBits : 0)) / 8);
    // A negative char (a byte above 0x7F where char is signed) gives -1 instead of reading outside
    // the table.
    const auto valueOf = [](char c) { return c >= 0 ? int(kDigits.value[int(c)]) : -1; };
    quint32 bits = 0;
    int have = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        const int low = valueOf(text[2 * i]);
        const int high = valueOf(text[2 * i + 1]);
        if (low < 0 || high < 0)
            return std::nullopt;
        const int v = low + kTextDigits * high;
        // A pair can reach 8280, but the encoder never writes more than 13 bits, so larger values
        // are rejected.
        if (v >= (1 << kChunkBits))
            return std::nullopt;
        bits |= quint32(v) << have;
        have += kChunkBits;
        while (have >= 8) {
            out += char(bits & 0xFF);
            bits >>= 8;
            have -= 8;
        }
    }
    if (lastChar) {
        const int v = valueOf(text.back());
        if (v < 0 || v >= (1 << kLastCharBits))
            return std::nullopt;
        bits |= quint32(v) << have;
        have += kLastCharBits;
        // Bits short of a whole byte are the encoder's zero padding and are dropped. For three
        // digits, the pair gives 13 bits: one byte out, 5 left. The last digit adds 6, making 11
        // bits, so a second byte is written.
        if (have >= 8)
            out += char(bits & 0xFF);
    }
    return out;
}

} // namespace mb::web
