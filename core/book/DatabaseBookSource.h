#pragma once

#include "core/book/BookSource.h"
#include "core/storage/AppPaths.h"
#include "core/storage/BookSession.h"
#include "core/storage/Database.h"

#include <memory>

namespace mb {

// Reads the book's contents from the encrypted database and the introduction file of an application folder.
// The connection only reads: the program's windows may keep the same book open for editing.
class DatabaseBookSource final : public BookSource {
public:
    static Result<std::unique_ptr<DatabaseBookSource>> open(const BookSession& session);

    Result<int> count(Section section) override;
    Status forEach(Section section, const std::function<bool(const BookRecord&)>& visit) override;
    Status loadIntroduction(QTextDocument* document) override;

    // Whether records carry the screen copies kept beside their photos (BookRecord::screenCopy); they do unless
    // told otherwise.
    void setReadsScreenCopies(bool on) { m_readsScreenCopies = on; }

private:
    DatabaseBookSource(AppPaths paths, Database db) : m_paths(std::move(paths)), m_db(std::move(db)) {}

    AppPaths m_paths;
    Database m_db;
    bool m_readsScreenCopies = true;
};

} // namespace mb
