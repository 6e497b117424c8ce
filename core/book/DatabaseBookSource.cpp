#include "core/book/DatabaseBookSource.h"

#include "core/intro/DocumentFile.h"
#include "core/storage/BlobDevice.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextDocument>

namespace mb {

namespace {

struct SectionQuery {
    const TableDef* table;
    QStringList columns; // text columns handed to the book
    QString condition;   // which rows are part of the book
    BookSource::Section section;
};

SectionQuery queryFor(BookSource::Section section)
{
    switch (section) {
    case BookSource::Section::Teachers:
    case BookSource::Section::Classmates: {
        const bool teachers = section == BookSource::Section::Teachers;
        SectionQuery q{teachers ? &schema::teacher() : &schema::classmates(), {}, {},
                       section};
        for (const ColumnDef& c : q.table->columns) {
            if (c.type != ColumnType::LongBinary)
                q.columns << c.name;
        }
        return q;
    }
    case BookSource::Section::Campus:
        // The school table also keeps the user accounts; their names and passwords are never read for the book,
        // and rows that hold nothing but an account are no campus corner.
        return {&schema::school(),
                {QStringLiteral("文字简介")},
                QStringLiteral("WHERE length(trim(\"文字简介\", char(32, 9, 10, 13, 12288))) > 0 OR length(\"照片\") > 0"),
                section};
    }
    return {};
}

} // namespace

Result<std::unique_ptr<DatabaseBookSource>> DatabaseBookSource::open(const BookSession& session)
{
    const AppPaths& paths = session.paths();
    Result<Database> db = session.openConnection();
    if (!db)
        return Status::error(Status::Code::BookCannotOpen, db.status());
    // Making the book must never change it, whatever a bug might try.
    if (Status s = db->exec(QStringLiteral("PRAGMA query_only = 1")); !s)
        return Status::error(Status::Code::BookCannotOpen, s);
    return std::unique_ptr<DatabaseBookSource>(new DatabaseBookSource(paths, std::move(db.value())));
}

Result<int> DatabaseBookSource::count(Section section)
{
    const SectionQuery q = queryFor(section);
    Result<Statement> stmt =
        m_db.prepare(QStringLiteral("SELECT count(*) FROM %1 %2").arg(quoteIdentifier(q.table->name), q.condition));
    if (!stmt)
        return Status::error(Status::Code::BookCannotRead, {.number = int(q.section)}, stmt.status());
    Result<bool> row = stmt->step();
    if (!row)
        return Status::error(Status::Code::BookCannotRead, {.number = int(q.section)}, row.status());
    return int(row.value() ? stmt->columnInt64(0) : 0);
}

Status DatabaseBookSource::forEach(Section section, const std::function<bool(const BookRecord&)>& visit)
{
    const SectionQuery q = queryFor(section);
    QStringList selected{QStringLiteral("rowid")};
    for (const QString& c : q.columns)
        selected << quoteIdentifier(c);
    // The photo's length comes from the row's header; its bytes are streamed only when the book prints it. A number
    // in the photo column (a book written by another program) is no photo and cannot be streamed: it counts as none.
    selected << QStringLiteral("CASE WHEN typeof(%1) IN ('blob', 'text') THEN length(%1) ELSE 0 END")
                    .arg(quoteIdentifier(schema::kPhotoColumn));
    Result<Statement> stmt = m_db.prepare(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY rowid")
                                              .arg(selected.join(QStringLiteral(", ")),
                                                   quoteIdentifier(q.table->name), q.condition));
    if (!stmt)
        return Status::error(Status::Code::BookCannotRead, {.number = int(q.section)}, stmt.status());

    const int photoLength = int(q.columns.size()) + 1;
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row)
            return Status::error(Status::Code::BookCannotRead, {.number = int(q.section)}, row.status());
        if (!row.value())
            return Status::ok();
        BookRecord record;
        for (int i = 0; i < q.columns.size(); ++i)
            record.setText(q.columns[i], stmt->column(i + 1).toString());
        if (stmt->columnInt64(photoLength) > 0) {
            Result<BlobHandle> blob =
                BlobHandle::open(m_db, q.table->name, schema::kPhotoColumn, stmt->columnInt64(0), false);
            if (!blob)
                return Status::error(Status::Code::BookPhotoCannotRead, {.number = int(q.section)}, blob.status());
            record.setPhoto(std::make_unique<BlobDevice>(std::move(blob.value())));
            if (m_readsScreenCopies) {
                Result<QByteArray> copy =
                    previews::readScreenCopy(m_db, q.table->name, stmt->columnInt64(0), stmt->columnInt64(photoLength));
                if (!copy)
                    return Status::error(Status::Code::BookPhotoCannotRead, {.number = int(q.section)}, copy.status());
                record.setScreenCopy(std::move(copy.value()));
            }
        }
        if (!visit(record))
            return Status::ok();
    }
}

Status DatabaseBookSource::loadIntroduction(QTextDocument* document)
{
    const QString path = m_paths.introduction();
    if (!QFileInfo::exists(path))
        return Status::ok(); // a book whose introduction was never written
    return loadDocumentFile(path, document);
}

} // namespace mb
