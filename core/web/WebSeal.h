#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mb::web {

// The sealing of a protected site: AES-256-GCM under a key derived from the password with PBKDF2-SHA256, in the
// form the page's Web Crypto opens: a sealed item is its 12-byte nonce, the ciphertext and the 16-byte tag.
inline constexpr int kSealSaltBytes = 16;
inline constexpr int kSealNonceBytes = 12;
inline constexpr int kSealTagBytes = 16;
inline constexpr int kSealKeyBytes = 32;

QByteArray sealRandomBytes(int count);

Result<QByteArray> deriveSealKey(const QString& password, const QByteArray& salt, int iterations);

// The label (what the item is: "page:p/3", "blob:img/3-400") is bound as additional data, so that one item's bytes
// cannot be shown in another's place.
Result<QByteArray> seal(const QByteArray& key, const QByteArray& label, const QByteArray& plain);
// The plain bytes, or nothing when the key or label is wrong or the bytes were changed.
Result<QByteArray> unseal(const QByteArray& key, const QByteArray& label, const QByteArray& sealed);

// Sealed bytes as the text of a script's string literal. A page opened from a folder cannot fetch files, so the
// sealed photos travel as text; base64 would make a protected site a third larger than an open one. Here every 13
// bits become two of 91 printable ASCII characters (all of '!'..'~' but the quotes and the backslash, so the text
// needs no escaping), and the last 1..6 bits one character: 16 bits for 13, 23 % more than the bytes.
QByteArray sealedText(const QByteArray& bytes);
// The bytes back; nothing when the text holds a character or a pair outside the encoding.
std::optional<QByteArray> bytesOfSealedText(QByteArrayView text);

} // namespace mb::web
