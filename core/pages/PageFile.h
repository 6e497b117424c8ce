#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace mb::pages {

// A page file carries one classmate's page between the book keeper and the classmate:
//
//   header (plaintext, authenticated with every chunk):
//     "MEMORYBOOK-PAGE\n"  16 bytes
//     format version       u16
//     book id              16 bytes
//     invitation id        16 bytes
//     KDF salt             16 bytes
//     KDF iterations       u32
//     nonce prefix         8 bytes, fresh on every write
//   body: chunks until the end of the file, each
//     plaintext length     u32 (1 .. kChunkBytes; 0 only for the last chunk)
//     ciphertext           AES-256-GCM, nonce = nonce prefix + u32 chunk counter
//     tag                  16 bytes; additional data = the header + 1 when the chunk is the last, else 0
//
// Numbers are big-endian. The key is PBKDF2-HMAC-SHA256(code, salt, iterations). The decrypted stream is a list of
// sections, each a type byte and a u64 length: the fields (JSON) first, then at most one photo, voice and video,
// then the end section. A voice or video section starts with its file's name (u16 length, UTF-8).
inline constexpr char kMagic[] = "MEMORYBOOK-PAGE\n";
inline constexpr int kMagicBytes = 16;
inline constexpr quint16 kFormatVersion = 1;
inline constexpr int kIdBytes = 16;
inline constexpr int kSaltBytes = 16;
inline constexpr int kNoncePrefixBytes = 8;
inline constexpr int kHeaderBytes = kMagicBytes + 2 + kIdBytes + kIdBytes + kSaltBytes + 4 + kNoncePrefixBytes;
inline constexpr int kKeyBytes = 32;
inline constexpr int kTagBytes = 16;
inline constexpr qint64 kChunkBytes = 1 << 20;
inline constexpr quint32 kMinIterations = 1000;
inline constexpr quint32 kMaxIterations = 10'000'000;
// Enough that trying every code takes centuries on one machine, while a classmate waits under a second to open.
inline constexpr quint32 kDefaultIterations = 300'000;

enum class SectionType : quint8 { End = 0, Fields = 1, Photo = 2, Voice = 3, Video = 4 };

// The most each section may hold; checked before anything is allocated or written.
inline constexpr quint64 kFieldsLimit = 256 * 1024;
inline constexpr quint64 kPhotoLimit = 20 * 1024 * 1024;
inline constexpr quint64 kVoiceLimit = 64 * 1024 * 1024;
inline constexpr quint64 kVideoLimit = 512ull * 1024 * 1024;
inline constexpr int kMediaNameLimit = 1024; // bytes of a media file's name
quint64 sectionLimit(SectionType type);
// The most a whole file may be: every section at its bound, with the chunks' framing.
inline constexpr qint64 kLargestPagePlaintext =
    qint64(kFieldsLimit + kPhotoLimit + kVoiceLimit + kVideoLimit) + 4 * (9 + 2 + kMediaNameLimit) + 9;
inline constexpr qint64 kLargestPageFile =
    kHeaderBytes + kLargestPagePlaintext + (kLargestPagePlaintext / kChunkBytes + 2) * (4 + kTagBytes);

// The code a classmate types: 8 characters without look-alikes.
inline constexpr char kCodeAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr int kCodeLength = 8;
QString makeCode();
// Upper case, spaces and dashes dropped; nothing when what is left is not a code.
std::optional<QString> normaliseCode(const QString& typed);
Result<QByteArray> deriveKey(const QString& code, const QByteArray& salt, quint32 iterations);
QByteArray randomBytes(int count);

// The columns of a classmate that a page fills, in table order: all but 姓名, 备注 and the photo.
const QStringList& fillableColumns();

// SHA-256 through libcrypto, several times faster than Qt's own on this work (pages of hundreds of megabytes).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void addData(QByteArrayView bytes);
    QByteArray result();

private:
    void* m_ctx;
};

struct PageHeader {
    quint16 version = kFormatVersion;
    QByteArray bookId;
    QByteArray invitationId;
    QByteArray salt;
    quint32 iterations = kDefaultIterations;
    QByteArray noncePrefix;

    QByteArray encode() const;
};

// A voice or video message inside a page: its file's own name and where its bytes are on disk.
struct PageMedia {
    QString name;
    QString file;
};

// What a page says: the classmate's name (fixed by the invitation), the fillable values as stored (dates in ISO
// form; a missing value is empty), the photo (empty: none) and the attached messages.
struct PageContent {
    QString name;
    QHash<QString, QString> values;
    QByteArray photo;
    std::optional<PageMedia> voice;
    std::optional<PageMedia> video;
};

// Writes the encrypted stream of a page to a file, through a temporary file renamed over the name at the end.
class PageWriter {
public:
    PageWriter();
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // A fresh nonce prefix is chosen here.
    Status begin(const QString& path, PageHeader header, const QByteArray& key);
    Status write(QByteArrayView plaintext);
    Status beginSection(SectionType type, quint64 length);
    // The last chunk, then the rename.
    Status commit();

private:
    Status flushChunk(bool last);
    Status fail(const QString& reason);

    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_header;
    QByteArray m_prefix;
    QByteArray m_key;
    QByteArray m_buffer;
    quint32 m_counter = 0;
    QString m_path;
};

// Reads the header, then the verified plaintext: a chunk's bytes are handed out only after its tag checked.
class PageReader {
public:
    PageReader();
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    Status open(const QString& path);
    const PageHeader& header() const { return m_header; }
    void setKey(const QByteArray& key) { m_key = key; }
    // Exactly `length` bytes into `out`, or a failure.
    Status read(char* out, qint64 length);
    // Whether the stream ended right here, after the last chunk, and the file with it.
    Result<bool> atEnd();
    // SHA-256 of the whole file: reads what the sections did not.
    Result<QByteArray> fileHash();

private:
    Status nextChunk();

    QFile m_file;
    QString m_path;
    PageHeader m_header;
    QByteArray m_rawHeader;
    QByteArray m_key;
    QByteArray m_chunk;
    qint64 m_used = 0;
    quint32 m_counter = 0;
    bool m_last = false;
    Sha256 m_hash;
};

// What reading a page gave: the content, its media and photo as files in the scratch folder.
struct ReadPage {
    PageHeader header;
    PageContent content;   // photo left empty: see photoFile
    QString photoFile;     // empty when the page has no photo
    QByteArray photoHash;  // SHA-256 of the photo; empty when none
    QByteArray voiceHash;
    QByteArray videoHash;
    QByteArray fileHash;   // SHA-256 of the page file
};

// Looks up the key of a page from its header (the book by the invitation, the classmate by the code).
using KeyLookup = std::function<Result<QByteArray>(const PageHeader&)>;

// Reads a whole page: the header, then every section, bounded and verified; media and photo go to files in
// `scratch`, named by the reader (never by the page).
Result<ReadPage> readPage(const QString& path, const KeyLookup& key, const QString& scratch);

// Writes a page: `content` with its photo bytes and its media read from their files; atomic.
Status writePage(const QString& path, const PageHeader& header, const QByteArray& key, const PageContent& content);

// SHA-256 of a whole file, read in chunks.
Result<QByteArray> pageFileHash(const QString& path);

// For the classmate: opens a page with the code typed, media as files in `scratch`, the photo in memory.
Result<PageContent> openPage(const QString& path, const QString& code, const QString& scratch);
// Saves the content over the page at `path` (it must open with `code`): the header's ids, salt and iterations stay,
// the nonces are fresh. Values are checked against the column rules and stored in their stored form.
Status savePage(const QString& path, const QString& code, const PageContent& content);

// Whether a media file's name is one the book takes for that kind: a bare name whose extension the attachment's
// file filter names.
bool acceptedMediaName(SectionType type, const QString& name);

} // namespace mb::pages
