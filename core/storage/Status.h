#pragma once

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace mb {

// What a status is about.
struct StatusDetails {
    QString name = {};   // a column, a table, a file's name, what was read
    QString path = {};   // the file or folder concerned
    QString other = {};  // a second path or name
    QString reason = {}; // the system's or the engine's own text
    qint64 number = 0;
    qint64 limit = 0;
};

// Outcome of a storage or file operation: ok, or what went wrong (a code) with its details (the column, the path,
// the engine's own text, counts). The window layer turns it into a sentence; the logic never phrases one.
class [[nodiscard]] Status {
public:
    enum class Code {
        Ok,
        // The database engine.
        DatabaseDiskFull,   // the disk filled up while writing
        DatabaseReadOnly,   // the file cannot be written
        DatabaseCannotOpen, // the engine cannot open the file
        KeyRefused,         // wrong password or damaged first page: the engine cannot tell which
        DatabaseDamaged,    // the engine found the file damaged
        DatabaseBusy,       // another connection holds the lock
        DatabaseIoError,    // reading or writing the file failed
        OutOfMemory,
        DatabaseEngine, // any other engine error: number = its code, reason = its text
        // Opening and making the book. path: the database file or its folder.
        DatabaseMissing,
        DatabaseIsFolder,
        CannotSetKey,
        DatabaseTooShort, // shorter than one page: cut off
        DatabaseEmpty,
        DatabaseClosed,    // the session's connection is closed
        NoDatabaseFile,    // the data control was given no file
        EmptyPassword,     // a key must not be empty
        CannotCreateDataFolder, // path
        DataFolderReadOnly,     // path
        CannotCreateLock,       // path: the book's folder
        LockFolderReadOnly,     // path: the book's folder
        FlagFileCannotOpen,     // path, reason
        FlagFileCannotWrite,    // path, reason
        FolderBlockedByFile,    // path: a file has the folder's name
        CannotCreateFolder,     // path: not writable or disk full
        CannotRename,           // path to other
        CannotCreateDatabase,   // path; cause: why
        TableMissing,           // name: the table; path
        TableMalformed,         // name: the table; path
        InitialisationUnfinished, // path: the folder still holding the files of an unfinished initialisation
        CannotRemoveEmptyDatabase, // path
        BookKeptUnchanged,         // cause: why the existing book was not touched
        BookAlreadyThere,          // path: a folder that holds a book, which a copy must not replace
        // Record sets and their rows.
        RecordsetClosed,
        NoSuchTable,  // name
        NoSuchColumn, // name: the column, other: its table (either may be empty)
        RowDeleted,
        NoRecords,
        PastLast,
        BeforeFirst,
        NoCurrentRow,
        RowGone,
        CannotAppend,     // name: the column
        ClearBeforeAppend, // name: the column
        NothingToAppend,
        PhotoFileChanged,
        PhotoNotSaved, // cause; the old photo stays
        ValueTooLong, // name: the column, limit: its size, number: the value's length
        BadDate,      // name: the column
        // Files.
        CannotWrite,            // path, reason
        CannotRead,             // path, reason
        DiskFull,               // a write ran out of space
        SystemError,            // reason: the system's own text
        CannotCreateTempFolder, // path: the folder it should be in
        CannotMove,             // path
        CannotMoveBack,         // name: what, one a line; path: where to; other: where it is; cause: why the
                                // move that was undone failed
        TempFolderElsewhere,    // path
        RestoreUnsettled,       // an earlier restore is not settled yet
        UnknownJournal,         // path: the folder, name: the journal
        FolderMissing,          // path
        SaveOntoReadOnly,       // path: the document to be replaced is read-only
        SaveOntoFolder,         // path: a folder has the document's name
        CannotSave,             // path; cause
        CannotOpenFile,         // path: missing or unreadable
        CannotReadFile,         // path, reason
        ReadFailed,             // path, reason: a read stopped part way
        FileTooLarge,           // path: too large to import
        CannotImport,           // path; cause
        NotText,                // not a readable text file
        NotRtf,                 // not a readable RTF document
        CannotCopy,             // path to other; cause
        InvalidFileName,
        SourceMissing,          // the file chosen is not there
        MediaFolderMissing,     // path
        // Backups and restores.
        BackupOntoBook,
        BackupCancelled,
        RestoreCancelled,
        BookFileUnreadable,  // the book's own file could not be read for a backup
        BackupFailsCheck,    // the integrity check failed
        BackupNoFileTable,
        BackupIncomplete,    // name: the table missing from the book or the backup
        BackupNotMade,       // cause: why; the book is unchanged
        BackupTooLarge,      // path: a file too big for a backup
        CannotWriteBackup,   // path
        BackupMissing,       // path
        NotABackup,          // name: the file
        BackupTruncated,     // name: the file
        BackupKeyRefused,    // name: the file
        BackupCannotOpen,    // cause
        BackupDamaged,       // cause
        BackupTooNew,
        BackupForeignFile,   // name: the path inside the backup
        RestoreNotMade,      // cause: why; the book is unchanged
        RestoreFailed,       // cause
        RestoredButClosed,   // cause: why the restored book does not open
        // Opening the book at start and checking it. name: the database file's name.
        BookFileMissing,
        BookFileTruncated,
        BookFileNotEncrypted,
        BookKeyRefused,
        BookFileCannotOpen, // cause
        CipherPagesBad,     // number: pages whose cipher code is wrong
        IntegrityUnchecked, // cause
        PagesUnreadable,    // number: 1; cause
        IndexMismatch,      // number: places (the three kinds in the order a report lists them)
        DamagedPages,       // number: places
        UnusedPages,        // number: places
        TableMissingOrMalformed, // name: the table
        MediaFilesMissing,  // number: files; name: one line a file, "person<TAB>column<TAB>file"
        // Importing and exporting.
        NotCsv,
        NoGb18030,
        UnpairedQuote,    // number: the line
        EmptyFile,
        ColumnNotImported, // name: the column
        NameColumnMissing,
        ExtraItems,        // number: items in the row, limit: items in the heading
        MissingItems,      // number: items in the row, limit: items in the heading
        EmptyName,
        OnlyHeading,
        AtLine,            // number: the line; cause
        RosterNotImported, // cause
        RosterFileChanged, // path: the roster file, changed since it was checked
        PhotoNotRead,      // path; reason
        PhotoIncomplete,   // path
        PhotosNotStored,   // cause
        ExportCancelled,
        // The printed book.
        PageNotStarted,      // number: the page
        BookCannotOpen,      // cause
        BookCannotRead,      // number: the section; cause
        BookPhotoCannotRead, // number: the section; cause
        IntroCannotRead,     // cause
        PaperUnsupported,
        DeviceNotWritable,
        BookCancelled,
        BookNotExported,      // path; cause: one of the seven below
        ExportNoFileName,
        ExportOntoFolder,
        ExportFolderMissing,
        ExportOntoReadOnly,
        ExportCannotCreate,   // reason
        ExportFolderReadOnly,
        ExportNotWritten,     // reason: the disk is full or the file cannot be written
        // The sample book.
        SampleIncomplete,    // path: what is missing
        CannotCreateSampleFolder, // path
        CannotCopySample,    // path
        // Classmates' page files.
        PageNotAPage, // path: not a page file (empty, or not the page format)
        PageTooNew, // path: made by a newer version of the program
        PageCodeMalformed, // the code typed is not 8 characters of the code's alphabet
        PageCodeRefused, // path: the code does not open it, or its beginning is damaged
        PageDamaged, // path: a part fails its check: changed, damaged or cut off
        PageTruncated, // path: the file ends before its last part
        PageTooLarge, // path; name: the part; number: its length, limit: the most taken
        PageNotIssued, // path: no invitation of this book has the page's id
        PageOtherBook, // path: a page of another book
        PageWrongName, // path; name: the name in the page, other: the invitation's
        PagePersonDeleted, // path; name: the classmate invited, since deleted
        PageSeenTwice, // path; other: the file of the same invitation read first
        PageBadMedia, // path; name: a voice or video file the page carries under a name or type the book does not take
        PageValueRefused, // path; cause: a value the column rules refuse
        PageInviteeMissing, // number: the classmate's row, not in the book
        PageCryptoFailed, // reason: the cipher library's failure
        PagesNotWritten, // cause: no page file was left behind and the book is unchanged
        GatheringNotApplied, // cause: the book is unchanged
        PagesReadBeforeChange, // path: a page whose person or invitation changed in the book since it was read
        // The book as a web site.
        WebCancelled,
        WebTargetIsFile,   // path: a file has the site folder's name
        WebNotWritten,     // path: the file or folder of the site; reason
        WebNotMoved,       // path: the finished site, other: where it was to go; reason
        WebPhotoUnreadable, // name: whose photo; the photo is no picture that can be shown
        WebMediaMissing,   // name: the file the record names, not in its media folder
        // Voice and video messages made playable in browsers. path: the source file.
        MediaNotRecognised, // path; reason: not a sound or video file GStreamer knows (empty, a text, a picture)
        MediaDamaged, // path; reason: the decoder's words
        MediaCutShort, // path: the file ends before the length it states
        MediaNoStream, // path: no sound in a voice message, neither picture nor sound in a video
        MediaTooSlow, // path; limit: the seconds allowed, after which it was stopped
        MediaTooLarge, // path; limit: the bytes allowed, past which it was stopped
        MediaNotConverted, // path; reason: the converter's own words
    };

    using Details = StatusDetails;

    Status() = default;
    static Status ok() { return {}; }
    static Status error(Code code, Details details = {}) { return Status(code, std::move(details), nullptr); }
    // The same failure as part of another: `cause` says why `code` happened.
    static Status error(Code code, Details details, const Status& cause)
    {
        return Status(code, std::move(details), std::make_shared<const Status>(cause));
    }
    static Status error(Code code, const Status& cause) { return error(code, {}, cause); }

    bool isOk() const { return m_code == Code::Ok; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return m_code; }
    const Details& details() const { return m_extra ? m_extra->details : noDetails(); }
    const Status* cause() const { return m_extra ? m_extra->cause.get() : nullptr; }
    // This code or the code of any cause.
    bool involves(Code code) const { return m_code == code || (cause() && cause()->involves(code)); }

    // For logs and test output: the code's name and the details, never shown to a user.
    QString toString() const;

private:
    // Details and cause are shared and made only for an error that has them: a status is made and dropped on
    // every step of every read, and an ok one is then a code and a null pointer.
    struct Extra {
        Details details;
        std::shared_ptr<const Status> cause;
    };
    Status(Code code, Details details, std::shared_ptr<const Status> cause);
    static const Details& noDetails();
    Code m_code = Code::Ok;
    std::shared_ptr<const Extra> m_extra;
};

const char* codeName(Status::Code code);

// A value or the Status that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status failure) : m_status(std::move(failure)) {}

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return isOk(); }
    const Status& status() const { return m_status; }
    Status::Code code() const { return m_status.code(); }
    QString toString() const { return m_status.toString(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace mb

Q_DECLARE_METATYPE(mb::Status::Code)
