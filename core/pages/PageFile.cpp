/*
 * Implements the encrypted page format over OpenSSL. PageWriter cuts a plaintext stream into
 * AES-256-GCM chunks behind a plaintext header. PageReader checks that header, verifies each chunk
 * before giving out its bytes, and hashes every byte it reads. readPage and writePage lay the
 * section stream over these two: fields JSON first, then an optional photo, voice and video, then
 * End, with each length bounded by sectionLimit before anything is allocated. openPage and
 * savePage serve the classmate: they normalise the typed code and derive the key from the header's
 * salt and iterations. A reader must be opened and then given a key before any read.
 */
#include "core/pages/PageFile.h"

#include "core/common/FileErrors.h"
#include "core/media/Attachments.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtEndian>

#include <openssl/evp.h>

#include <cstring>

namespace mb::pages {

namespace {

using Code = Status::Code;

// The name column travels as the JSON's own "name" entry rather than among the values, so
// fillableColumns leaves it out.
const QString kName = QStringLiteral("姓名");

// PageReader::open compares the file's size with this before reading anything else, so an
// oversized file is refused before any chunk is read.
constexpr qint64 kLargestFile = kLargestPageFile;

// Gives each gcm call its own OpenSSL context, freed on every return path. ctx is null when
// allocation failed, and gcm checks that first.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Builds the 12-byte GCM nonce: the 8-byte prefix, then the chunk counter as a big-endian u32 at
// offset kNoncePrefixBytes. With counter 2 the last four bytes are 00 00 00 02, so no two chunks
// of one file share a nonce.
QByteArray nonce(const QByteArray& prefix, quint32 counter)
{
    QByteArray n = prefix;
    n.resize(kNoncePrefixBytes + 4);
    qToBigEndian(counter, n.data() + kNoncePrefixBytes);
    return n;
}

// Binds every chunk to the exact header bytes and to its place: a trailing 1 marks the final
// chunk, 0 any other. Changing the header, dropping the final chunk, or treating an earlier chunk
// as final all make the tag fail.
QByteArray additionalData(const QByteArray& header, bool last)
{
    return header + (last ? QByteArray(1, '\1') : QByteArray(1, '\0'));
}

// Every OpenSSL failure is reported as PageCryptoFailed, with the failing step's name as its
// reason.
Status cryptoFailure(const char* what)
{
    return Status::error(Code::PageCryptoFailed, {.reason = QString::fromLatin1(what)});
}

// Encrypts or decrypts one chunk in place; false from decryption when the tag does not verify.
Result<bool> gcm(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& aad, QByteArray& data,
                 QByteArray& tag)
{
    // An OpenSSL failure comes back as an error Status. A tag that fails to match comes back as
    // the value false, which PageReader turns into a refused-code or damaged-page error.
    CipherContext c;
    if (!c.ctx)
        return cryptoFailure("EVP_CIPHER_CTX_new");
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(iv.constData());
    int len = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    // The IV length must be set after choosing the cipher and before the key and IV. The
    // additional data goes in with a null output buffer, then the data is encrypted in place. An
    // empty chunk skips the data update. GCM is a stream mode, so Final adds no bytes past the
    // data.
    if (encrypt) {
        if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) != 1 ||
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, k, n) != 1 ||
            EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                              int(aad.size())) != 1 ||
            (!data.isEmpty() && EVP_EncryptUpdate(c.ctx, bytes, &len, bytes, int(data.size())) != 1) ||
            EVP_EncryptFinal_ex(c.ctx, bytes + data.size(), &len) != 1)
            return cryptoFailure("encrypt");
        // The tag can only be read after Final; flushChunk writes it after the ciphertext.
        tag.resize(kTagBytes);
        if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
            return cryptoFailure("tag");
        return true;
    }
    // Decryption mirrors encryption, except that the expected tag must be set before Final, which
    // is where OpenSSL checks it.
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, k, n) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                          int(aad.size())) != 1 ||
        (!data.isEmpty() && EVP_DecryptUpdate(c.ctx, bytes, &len, bytes, int(data.size())) != 1) ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return cryptoFailure("decrypt");
    // Final produces no bytes for GCM; the buffer only satisfies the call. A return of 1 means the
    // tag matched.
    unsigned char end[16];
    return EVP_DecryptFinal_ex(c.ctx, end, &len) == 1;
}

// Names the column a section fills, for size errors; Fields and End fall back to a fixed label.
QString columnOfSection(SectionType type)
{
    switch (type) {
    case SectionType::Photo:
        return schema::kPhotoColumn;
    case SectionType::Voice:
        return attachmentDef(MediaKind::Voice).column;
    case SectionType::Video:
        return attachmentDef(MediaKind::Video).column;
    case SectionType::Fields:
    case SectionType::End:
        break;
    }
    return QStringLiteral("资料");
}

// The length comes from the page as a u64 and may exceed qint64, so it is clamped to qint64's
// maximum before it goes into the error.
Status tooLarge(const QString& path, SectionType type, quint64 length)
{
    const quint64 limit = sectionLimit(type);
    return Status::error(Code::PageTooLarge,
                         {.name = columnOfSection(type), .path = path,
                          .number = length > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                           : qint64(length),
                          .limit = qint64(limit)});
}

// Copies `length` verified bytes of the stream to a new file in the scratch folder, hashing them.
Status streamToFile(PageReader& reader, qint64 length, const QString& target, QByteArray* hash)
{
    // Truncate: reading the same page again reuses the same scratch name, and the old file must be
    // replaced, not extended.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::error(Code::CannotWrite, {.path = target, .reason = out.errorString()});
    Sha256 sha;
    QByteArray piece;
    qint64 left = length;
    // Copies at most one chunk at a time, so memory stays bounded for sections of hundreds of
    // megabytes. Every byte comes through PageReader::read and is therefore already verified.
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, kChunkBytes);
        piece.resize(n);
        if (Status s = reader.read(piece.data(), n); !s)
            return s;
        sha.addData(piece);
        if (out.write(piece) != n)
            return Status::error(Code::CannotWrite, {.path = target, .reason = out.errorString()});
        left -= n;
    }
    // The hash is stored only after every byte was written and flushed; on any failure *hash keeps
    // its previous value.
    if (!out.flush())
        return Status::error(Code::CannotWrite, {.path = target, .reason = out.errorString()});
    *hash = sha.result();
    return Status::ok();
}

QString fileErrorReason(const QFileDevice& file)
{
    return file.errorString();
}

} // namespace

// One object gives one digest: addData as often as needed, then result, which finalises the
// context.
Sha256::Sha256() : m_ctx(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_ctx), EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_ctx));
}

void Sha256::addData(QByteArrayView bytes)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_ctx), bytes.data(), size_t(bytes.size()));
}

// A SHA-256 digest is always 32 bytes, so the length OpenSSL reports is not needed.
QByteArray Sha256::result()
{
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_ctx), reinterpret_cast<unsigned char*>(digest.data()), &length);
    return digest;
}

// A voice or video section also carries a u16 name length and up to kMediaNameLimit name bytes.
// Its limit is the media limit plus 2 + 1024, so a voice section may hold 64 MiB + 1026 bytes. End
// gets 0.
quint64 sectionLimit(SectionType type)
{
    switch (type) {
    case SectionType::Fields:
        return kFieldsLimit;
    case SectionType::Photo:
        return kPhotoLimit;
    case SectionType::Voice:
        return kVoiceLimit + 2 + kMediaNameLimit;
    case SectionType::Video:
        return kVideoLimit + 2 + kMediaNameLimit;
    case SectionType::End:
        break;
    }
    return 0;
}

// Draws each character uniformly from the system's generator. The alphabet has 31 characters and a
// code has 8, which gives 31^8, about 8.5 × 10^11, codes.
QString makeCode()
{
    const int alphabet = int(std::strlen(kCodeAlphabet));
    QString code;
    for (int i = 0; i < kCodeLength; ++i)
        code += QLatin1Char(kCodeAlphabet[QRandomGenerator::system()->bounded(alphabet)]);
    return code;
}

// Drops spaces and dashes anywhere and upper-cases letters; any other character refuses the whole
// input. For example "abcd-efgh" gives "ABCDEFGH". The check above 127 comes before the char cast,
// so a wide character cannot pass on its low byte. The zero check is needed because strchr finds
// the terminator for '\0'.
std::optional<QString> normaliseCode(const QString& typed)
{
    QString code;
    for (QChar c : typed) {
        if (c.isSpace() || c == u'-')
            continue;
        const QChar up = c.toUpper();
        if (up.unicode() > 127 || !std::strchr(kCodeAlphabet, char(up.unicode())) || up.unicode() == 0)
            return std::nullopt;
        code += up;
    }
    // Only exactly kCodeLength characters count as a code; seven letters left after dropping give
    // nothing.
    if (code.size() != kCodeLength)
        return std::nullopt;
    return code;
}

// The same normalised code, salt and iterations always give the same 32-byte key; this is how the
// book and the classmate reach one key. The code is ASCII, so its UTF-8 bytes are its letters.
Result<QByteArray> deriveKey(const QString& code, const QByteArray& salt, quint32 iterations)
{
    const QByteArray secret = code.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), int(iterations), EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return cryptoFailure("PBKDF2");
    return key;
}

// Fills whole 32-bit words first, then any 0 to 3 trailing bytes one at a time. For 10 bytes, two
// words cover bytes 0 to 7, and bytes 8 and 9 are drawn singly.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data()) + count / 4);
    for (int i = count / 4 * 4; i < count; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Built once on the first call, in the schema's column order, then reused. readPage, writePage and
// savePage all iterate it, so a page carries and yields only these columns.
const QStringList& fillableColumns()
{
    static const QStringList columns = [] {
        QStringList list;
        for (const ColumnDef& c : schema::classmates().columns) {
            // LongBinary columns are excluded; the photo travels as its own section, not as a JSON
            // value.
            if (c.type != ColumnType::LongBinary && c.name != kName && c.name != QStringLiteral("备注"))
                list << c.name;
        }
        return list;
    }();
    return columns;
}

// Refuses the name before the filter is consulted when it is not a bare name, has leading or
// trailing space, or has no extension.
bool acceptedMediaName(SectionType type, const QString& name)
{
    if (type != SectionType::Voice && type != SectionType::Video)
        return false;
    if (!isBareFileName(name) || name.trimmed() != name)
        return false;
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix.isEmpty())
        return false;
    // The patterns of the attachment's filter, "*.*" (any file) left out.
    const QStringList parts = attachmentDef(type == SectionType::Voice ? MediaKind::Voice : MediaKind::Video)
                                  .filter.split(QLatin1Char('|'));
    // The filter alternates description and patterns, so the patterns sit at the odd indices. Each
    // ';'-separated pattern is compared case-insensitively with "*." plus the suffix: for
    // "Clip.MP4" the suffix is "mp4", and a pattern "*.mp4" accepts it.
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        for (const QString& pattern : parts[i].split(QLatin1Char(';'))) {
            if (pattern != QStringLiteral("*.*") && pattern.toLower() == QStringLiteral("*.") + suffix)
                return true;
        }
    }
    return false;
}

// Lays out the header in the order PageReader::open parses it. The result is kHeaderBytes long
// only when the ids, salt and prefix have their fixed sizes.
QByteArray PageHeader::encode() const
{
    QByteArray h(kMagic, kMagicBytes);
    char number[4];
    // The version is a u16, so only the first 2 bytes of the 4-byte buffer are filled and
    // appended.
    qToBigEndian(version, number);
    h.append(number, 2);
    h += bookId;
    h += invitationId;
    h += salt;
    qToBigEndian(iterations, number);
    h.append(number, 4);
    h += noncePrefix;
    return h;
}

// ---- writing

PageWriter::PageWriter() = default;
// A writer destroyed before commit also destroys its QSaveFile, which discards the temporary file
// and leaves any page at the path untouched.
PageWriter::~PageWriter() = default;

// Cancels the save so that a later commit cannot publish a half-written file.
Status PageWriter::fail(const QString& reason)
{
    if (m_file)
        m_file->cancelWriting();
    return Status::error(Code::CannotWrite, {.path = m_path, .reason = reason});
}

// Resets all per-file state and picks a fresh nonce prefix, so saves that reuse one key never
// repeat a nonce. The encoded header is kept both to write now and as the additional data of every
// chunk.
Status PageWriter::begin(const QString& path, PageHeader header, const QByteArray& key)
{
    m_path = path;
    header.noncePrefix = randomBytes(kNoncePrefixBytes);
    m_prefix = header.noncePrefix;
    m_header = header.encode();
    m_key = key;
    m_counter = 0;
    m_buffer.clear();
    // Bytes go to QSaveFile's temporary file; the page at path changes only on commit.
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly))
        return Status::error(Code::CannotWrite, {.path = path, .reason = m_file->errorString()});
    if (m_file->write(m_header) != m_header.size())
        return fail(m_file->errorString());
    return Status::ok();
}

// Encrypts up to one chunk from the front of the buffer under the current counter, then writes the
// length, ciphertext and tag. The counter advances only after a successful encryption.
Status PageWriter::flushChunk(bool last)
{
    QByteArray data = m_buffer.left(kChunkBytes);
    m_buffer.remove(0, data.size());
    QByteArray tag;
    Result<bool> done = gcm(true, m_key, nonce(m_prefix, m_counter), additionalData(m_header, last), data, tag);
    if (!done)
        return done.status();
    ++m_counter;
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    if (m_file->write(length, 4) != 4 || m_file->write(data) != data.size() || m_file->write(tag) != tag.size())
        return fail(m_file->errorString());
    return Status::ok();
}

// The buffer never holds more than kChunkBytes, and a full buffer is flushed only when more bytes
// arrive. commit therefore always finds the final bytes still buffered and can mark them last. A
// stream of exactly 1 MiB flushes nothing before commit; with one more byte, the first MiB goes
// out as a non-final chunk.
Status PageWriter::write(QByteArrayView plaintext)
{
    while (!plaintext.isEmpty()) {
        // A full chunk waits for more bytes: only the end tells which chunk is the last.
        if (m_buffer.size() >= kChunkBytes) {
            if (Status s = flushChunk(false); !s)
                return s;
        }
        const qsizetype n = std::min<qsizetype>(plaintext.size(), kChunkBytes - m_buffer.size());
        m_buffer.append(plaintext.first(n));
        plaintext = plaintext.sliced(n);
    }
    return Status::ok();
}

// A section head is 9 bytes: the type byte and the length as a big-endian u64. It goes through the
// same chunked stream as the data, so a head may straddle two chunks.
Status PageWriter::beginSection(SectionType type, quint64 length)
{
    char head[9];
    head[0] = char(type);
    qToBigEndian(length, head + 1);
    return write(QByteArrayView(head, 9));
}

// Must follow a successful begin. The remaining buffer becomes the final chunk, and only then is
// the temporary file renamed over the path.
Status PageWriter::commit()
{
    if (Status s = flushChunk(true); !s)
        return s;
    if (!m_file->commit())
        return Status::error(Code::CannotWrite, {.path = m_path, .reason = m_file->errorString()});
    m_file.reset();
    return Status::ok();
}

// ---- reading

PageReader::PageReader() = default;
PageReader::~PageReader() = default;

// Checks in order: file size, magic, version, header length, iterations. The version is read
// before the length check, so a short file of a newer format reports PageTooNew rather than
// truncation.
Status PageReader::open(const QString& path)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return Status::error(Code::CannotOpenFile, {.path = path, .reason = m_file.errorString()});
    if (m_file.size() > kLargestFile)
        return Status::error(Code::PageTooLarge, {.name = QFileInfo(path).fileName(), .path = path,
                                                  .number = m_file.size(), .limit = kLargestFile});
    // The raw header bytes are kept verbatim: they are every chunk's additional data and the start
    // of the file hash.
    m_rawHeader = m_file.read(kHeaderBytes);
    m_hash.addData(m_rawHeader);
    if (m_rawHeader.size() < kMagicBytes + 2 || !m_rawHeader.startsWith(QByteArray(kMagic, kMagicBytes)))
        return Status::error(Code::PageNotAPage, {.path = path});
    m_header.version = qFromBigEndian<quint16>(m_rawHeader.constData() + kMagicBytes);
    if (m_header.version > kFormatVersion)
        return Status::error(Code::PageTooNew, {.path = path, .number = m_header.version});
    if (m_header.version < 1)
        return Status::error(Code::PageNotAPage, {.path = path});
    if (m_rawHeader.size() < kHeaderBytes)
        return Status::error(Code::PageTruncated, {.path = path});
    int at = kMagicBytes + 2;
    m_header.bookId = m_rawHeader.mid(at, kIdBytes);
    at += kIdBytes;
    m_header.invitationId = m_rawHeader.mid(at, kIdBytes);
    at += kIdBytes;
    m_header.salt = m_rawHeader.mid(at, kSaltBytes);
    at += kSaltBytes;
    m_header.iterations = qFromBigEndian<quint32>(m_rawHeader.constData() + at);
    at += 4;
    m_header.noncePrefix = m_rawHeader.mid(at, kNoncePrefixBytes);
    // Only iteration counts from 1,000 to 10 million are accepted; any other count is reported as
    // damage before a key is derived.
    if (m_header.iterations < kMinIterations || m_header.iterations > kMaxIterations)
        return Status::error(Code::PageDamaged, {.path = path});
    return Status::ok();
}

// Reads one framed chunk, hashes its length, ciphertext and tag as they stand, then verifies it in
// place. Whether it is the final chunk comes from the file position. If a file is cut between
// chunks, the earlier chunk is checked as final, and its tag fails.
Status PageReader::nextChunk()
{
    // Nothing may follow the final chunk, so asking for another is damage.
    if (m_last)
        return Status::error(Code::PageDamaged, {.path = m_path});
    char lengthBytes[4];
    const qint64 got = m_file.read(lengthBytes, 4);
    if (got < 0)
        return Status::error(Code::ReadFailed, {.path = m_path, .reason = m_file.errorString()});
    if (got < 4)
        return Status::error(Code::PageTruncated, {.path = m_path});
    m_hash.addData(QByteArrayView(lengthBytes, 4));
    const quint32 length = qFromBigEndian<quint32>(lengthBytes);
    // Refused before the buffer is resized, which bounds memory to one chunk.
    if (length > quint32(kChunkBytes))
        return Status::error(Code::PageDamaged, {.path = m_path});
    m_chunk.resize(length);
    QByteArray tag(kTagBytes, '\0');
    if (m_file.read(m_chunk.data(), length) != qint64(length) || m_file.read(tag.data(), kTagBytes) != kTagBytes)
        return Status::error(Code::PageTruncated, {.path = m_path});
    m_hash.addData(m_chunk);
    m_hash.addData(tag);
    // A chunk that ends the file must be the last one written; truncation after a whole chunk fails its tag.
    const bool last = m_file.atEnd();
    // Only the final chunk may be empty.
    if (length == 0 && !last)
        return Status::error(Code::PageDamaged, {.path = m_path});
    Result<bool> verified =
        gcm(false, m_key, nonce(m_header.noncePrefix, m_counter), additionalData(m_rawHeader, last), m_chunk, tag);
    if (!verified)
        return verified.status();
    if (!verified.value()) {
        m_chunk.clear();
        // A failing first chunk is reported as a refused code, since a wrong key shows there
        // first. A later failure, with the key already proven, means damage. The chunk is cleared
        // so no unverified byte can be read.
        return Status::error(m_counter == 0 ? Code::PageCodeRefused : Code::PageDamaged, {.path = m_path});
    }
    ++m_counter;
    m_used = 0;
    m_last = last;
    return Status::ok();
}

// Copies from the current verified chunk and loads the next one when it runs out, so one request
// may span several chunks. A request that runs past the final chunk is damage.
Status PageReader::read(char* out, qint64 length)
{
    while (length > 0) {
        if (m_used == m_chunk.size()) {
            if (m_last)
                return Status::error(Code::PageDamaged, {.path = m_path});
            if (Status s = nextChunk(); !s)
                return s;
            continue;
        }
        const qint64 n = std::min<qint64>(length, m_chunk.size() - m_used);
        std::memcpy(out, m_chunk.constData() + m_used, size_t(n));
        m_used += n;
        out += n;
        length -= n;
    }
    return Status::ok();
}

// Loads chunks while the current one is used up and not final, which also finds an empty final
// chunk. The result is true only when the final chunk is loaded and fully consumed; unread bytes
// make it false.
Result<bool> PageReader::atEnd()
{
    // An empty last chunk may still follow the bytes read.
    while (m_used == m_chunk.size() && !m_last) {
        if (Status s = nextChunk(); !s)
            return s;
    }
    return m_last && m_used == m_chunk.size();
}

// Hashes whatever the reader has not consumed, then finalises. open hashed the header and
// nextChunk every chunk, so the digest covers the whole file in order. The reader's hash is
// finished after this call.
Result<QByteArray> PageReader::fileHash()
{
    QByteArray piece;
    while (!(piece = m_file.read(kChunkBytes)).isEmpty())
        m_hash.addData(piece);
    return m_hash.result();
}

// ---- pages

Result<ReadPage> readPage(const QString& path, const KeyLookup& keyOf, const QString& scratch)
{
    // The reader is opened before the key is looked up, because the key depends on the header: the
    // book finds it by invitation, the classmate derives it from salt and iterations.
    PageReader reader;
    if (Status s = reader.open(path); !s)
        return s;
    Result<QByteArray> key = keyOf(reader.header());
    if (!key)
        return key.status();
    reader.setKey(key.value());

    ReadPage page;
    page.header = reader.header();
    // One flag per type, indexed by the type byte only after it is checked to be at most Video
    // (4). Fields is required as the first section and refused anywhere later.
    bool seen[5] = {};
    bool first = true;
    // Scratch names come from the page's path, never from its contents: the first 12 hex digits of
    // the path's SHA-1, a dash, then "photo", "voice" or "video".
    const QString stem = QDir(scratch).filePath(QStringLiteral("%1-").arg(QString::fromLatin1(
                                                    QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(12))));
    for (;;) {
        char head[9];
        if (Status s = reader.read(head, 9); !s)
            return s;
        const quint8 type = quint8(head[0]);
        const quint64 length = qFromBigEndian<quint64>(head + 1);
        if (type > quint8(SectionType::Video) || seen[type] || (first != (type == quint8(SectionType::Fields))))
            return Status::error(Code::PageDamaged, {.path = path});
        seen[type] = true;
        first = false;
        const auto section = SectionType(type);
        // End must have length 0 and stops the loop; anything after it fails the atEnd check
        // below.
        if (section == SectionType::End) {
            if (length != 0)
                return Status::error(Code::PageDamaged, {.path = path});
            break;
        }
        // Checked before the JSON buffer is allocated or any file is created, so a claimed huge
        // length costs nothing.
        if (length > sectionLimit(section))
            return tooLarge(path, section, length);
        switch (section) {
        case SectionType::Fields: {
            QByteArray json(qsizetype(length), '\0');
            if (Status s = reader.read(json.data(), qint64(length)); !s)
                return s;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                return Status::error(Code::PageDamaged, {.path = path});
            const QJsonObject o = doc.object();
            page.content.name = o.value(QStringLiteral("name")).toString();
            const QJsonObject values = o.value(QStringLiteral("values")).toObject();
            // Only fillable columns are taken. A missing or non-string value becomes empty, and
            // other keys are ignored.
            for (const QString& column : fillableColumns())
                page.content.values.insert(column, values.value(column).toString());
            break;
        }
        case SectionType::Photo:
            // A zero-length photo section means no photo: nothing is written and photoFile stays
            // empty.
            if (length == 0)
                break;
            page.photoFile = stem + QStringLiteral("photo");
            if (Status s = streamToFile(reader, qint64(length), page.photoFile, &page.photoHash); !s)
                return s;
            break;
        case SectionType::Voice:
        case SectionType::Video: {
            char nameLength[2];
            // The length must cover the 2-byte name length, and the name must fit both its limit
            // and the section. The data length, length − 2 − n, therefore cannot go negative: a
            // 1,000-byte section with a 10-byte name carries 988 data bytes.
            if (length < 2)
                return Status::error(Code::PageDamaged, {.path = path});
            if (Status s = reader.read(nameLength, 2); !s)
                return s;
            const quint16 n = qFromBigEndian<quint16>(nameLength);
            if (n > kMediaNameLimit || n + 2u > length)
                return Status::error(Code::PageDamaged, {.path = path});
            QByteArray nameBytes(n, '\0');
            if (Status s = reader.read(nameBytes.data(), n); !s)
                return s;
            const QString name = QString::fromUtf8(nameBytes);
            // The name comes from the page, so it is checked here and kept only in PageMedia; the
            // file on disk gets the reader's own name.
            if (!acceptedMediaName(section, name))
                return Status::error(Code::PageBadMedia, {.name = name, .path = path});
            PageMedia media{name, stem + (section == SectionType::Voice ? QStringLiteral("voice") : QStringLiteral("video"))};
            QByteArray* hash = section == SectionType::Voice ? &page.voiceHash : &page.videoHash;
            if (Status s = streamToFile(reader, qint64(length) - 2 - n, media.file, hash); !s)
                return s;
            (section == SectionType::Voice ? page.content.voice : page.content.video) = media;
            break;
        }
        case SectionType::End:
            break;
        }
    }
    // After End the stream must be exhausted exactly; trailing plaintext or further chunks are
    // damage.
    Result<bool> end = reader.atEnd();
    if (!end)
        return end.status();
    if (!end.value())
        return Status::error(Code::PageDamaged, {.path = path});
    // The file hash comes last, after every chunk was read and verified.
    Result<QByteArray> hash = reader.fileHash();
    if (!hash)
        return hash.status();
    page.fileHash = hash.value();
    return page;
}

// Writes sections in the order readPage requires: Fields, then Photo, Voice and Video when
// present, then End. An early return leaves the writer uncommitted, so its temporary file is
// discarded and any existing page stays.
Status writePage(const QString& path, const PageHeader& header, const QByteArray& key, const PageContent& content)
{
    PageWriter writer;
    if (Status s = writer.begin(path, header, key); !s)
        return s;
    QJsonObject values;
    // Every fillable column is written, missing ones as empty strings, so the JSON has the same
    // keys whatever content holds.
    for (const QString& column : fillableColumns())
        values.insert(column, content.values.value(column));
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("name"), content.name}, {QStringLiteral("values"), values}})
            .toJson(QJsonDocument::Compact);
    // The limit is checked against the encoded JSON, which is the section's real length.
    if (quint64(json.size()) > kFieldsLimit)
        return tooLarge(path, SectionType::Fields, quint64(json.size()));
    if (Status s = writer.beginSection(SectionType::Fields, quint64(json.size())); !s)
        return s;
    if (Status s = writer.write(json); !s)
        return s;
    // An empty photo writes no section; readPage treats a missing Photo section and an empty one
    // alike.
    if (!content.photo.isEmpty()) {
        if (quint64(content.photo.size()) > kPhotoLimit)
            return tooLarge(path, SectionType::Photo, quint64(content.photo.size()));
        if (Status s = writer.beginSection(SectionType::Photo, quint64(content.photo.size())); !s)
            return s;
        if (Status s = writer.write(content.photo); !s)
            return s;
    }
    for (SectionType type : {SectionType::Voice, SectionType::Video}) {
        const std::optional<PageMedia>& media = type == SectionType::Voice ? content.voice : content.video;
        if (!media)
            continue;
        if (!acceptedMediaName(type, media->name))
            return Status::error(Code::PageBadMedia, {.name = media->name, .path = path});
        QFile file(media->file);
        if (!file.open(QIODevice::ReadOnly))
            return Status::error(Code::CannotReadFile, {.path = media->file, .reason = fileErrorReason(file)});
        const QByteArray name = media->name.toUtf8();
        // The section length counts the 2-byte name length and the name's UTF-8 bytes: a
        // 3,000,000-byte file named "hi.mp3" gives 3,000,008.
        const quint64 length = quint64(file.size()) + 2 + quint64(name.size());
        if (name.size() > kMediaNameLimit || length > sectionLimit(type))
            return tooLarge(media->file, type, quint64(file.size()));
        char nameLength[2];
        qToBigEndian(quint16(name.size()), nameLength);
        if (Status s = writer.beginSection(type, length); !s)
            return s;
        if (Status s = writer.write(QByteArrayView(nameLength, 2)); !s)
            return s;
        if (Status s = writer.write(name); !s)
            return s;
        qint64 copied = 0;
        QByteArray piece;
        while (!(piece = file.read(kChunkBytes)).isEmpty()) {
            if (Status s = writer.write(piece); !s)
                return s;
            copied += piece.size();
        }
        // The head already promised the file's full size; if fewer bytes could be read, the page
        // is refused instead of committed short.
        if (copied != file.size())
            return Status::error(Code::ReadFailed, {.path = media->file, .reason = fileErrorReason(file)});
    }
    if (Status s = writer.beginSection(SectionType::End, 0); !s)
        return s;
    return writer.commit();
}

// Hashes the file in 1 MiB pieces. A read error ends the loop early, and the error check after it
// turns that into a failure instead of a hash of part of the file.
Result<QByteArray> pageFileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(Code::CannotReadFile, {.path = path, .reason = file.errorString()});
    Sha256 sha;
    QByteArray piece;
    while (!(piece = file.read(kChunkBytes)).isEmpty())
        sha.addData(piece);
    if (file.error() != QFileDevice::NoError)
        return Status::error(Code::ReadFailed, {.path = path, .reason = file.errorString()});
    return sha.result();
}

// A malformed code is refused before the file is touched. The photo is read back into memory and
// its scratch file removed; voice and video stay as files in scratch for the caller.
Result<PageContent> openPage(const QString& path, const QString& typedCode, const QString& scratch)
{
    const std::optional<QString> code = normaliseCode(typedCode);
    if (!code)
        return Status::error(Code::PageCodeMalformed);
    Result<ReadPage> page = readPage(
        path, [&](const PageHeader& h) { return deriveKey(*code, h.salt, h.iterations); }, scratch);
    if (!page)
        return page.status();
    PageContent content = std::move(page->content);
    if (!page->photoFile.isEmpty()) {
        QFile photo(page->photoFile);
        if (!photo.open(QIODevice::ReadOnly))
            return Status::error(Code::CannotReadFile, {.path = page->photoFile, .reason = photo.errorString()});
        content.photo = photo.readAll();
        photo.close();
        QFile::remove(page->photoFile);
    }
    return content;
}

Status savePage(const QString& path, const QString& typedCode, const PageContent& content)
{
    const std::optional<QString> code = normaliseCode(typedCode);
    if (!code)
        return Status::error(Code::PageCodeMalformed);
    // The header is read again and the code checked against the first chunk, so that a save never makes a page the
    // book cannot read.
    PageHeader header;
    QByteArray key;
    {
        // Reading one byte forces the first chunk to be verified, so a wrong code fails here with
        // PageCodeRefused before anything is written. The reader closes at the end of this block,
        // before writePage replaces the file.
        PageReader reader;
        if (Status s = reader.open(path); !s)
            return s;
        Result<QByteArray> derived = deriveKey(*code, reader.header().salt, reader.header().iterations);
        if (!derived)
            return derived.status();
        key = derived.value();
        reader.setKey(key);
        char probe;
        if (Status s = reader.read(&probe, 1); !s)
            return s;
        // The old header is reused as it stands. begin replaces only the nonce prefix, so the ids,
        // salt and iterations stay, and the same code still opens the page.
        header = reader.header();
    }

    PageContent stored = content;
    // The message fields name what the page carries.
    if (content.voice)
        stored.values.insert(attachmentDef(MediaKind::Voice).column, content.voice->name);
    if (content.video)
        stored.values.insert(attachmentDef(MediaKind::Video).column, content.video->name);
    // Each fillable column is checked against its rule and converted to its stored form; an empty
    // value goes in as null and comes out empty. The first refused value stops the save with
    // PageValueRefused, wrapping the rule's own status.
    for (const QString& column : fillableColumns()) {
        const ColumnDef* def = schema::classmates().column(column);
        const QString value = stored.values.value(column);
        if (Status s = checkValue(*def, value); !s)
            return Status::error(Code::PageValueRefused, {.path = path}, s);
        const QVariant kept = storedValue(*def, value.isEmpty() ? QVariant() : QVariant(value));
        stored.values.insert(column, kept.isNull() ? QString() : kept.toString());
    }
    return writePage(path, header, key, stored);
}

} // namespace mb::pages
