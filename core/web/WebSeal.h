#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QString>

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

} // namespace mb::web
