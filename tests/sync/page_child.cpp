// The two people at the ends of a page's journey, for a script that moves the page between two machines:
//   page_child invite BOOK_FOLDER PAGE_FOLDER NAME     the keeper: a new book with classmate NAME, invited;
//                                                      prints "invited FILE<TAB>CODE"
//   page_child fill FILE CODE COLUMN VALUE              the classmate, without a book: fills one field, saves
//   page_child gather BOOK_FOLDER PAGE_FOLDER           the keeper: takes every page whole; prints
//                                                      "gathered PAGES FIELDS", then "field COLUMN<TAB>VALUE" for each
//                                                      filled field of the first page's classmate
// Lines are UTF-8; a failure is told on stderr with exit status 1.
#include "core/common/Settings.h"
#include "core/pages/Gathering.h"
#include "core/pages/PageBook.h"
#include "core/pages/PageFile.h"
#include "core/storage/AppPaths.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

using namespace mb;

namespace {

int fail(const QString& what)
{
    std::fprintf(stderr, "page_child: %s\n", what.toUtf8().constData());
    return 1;
}

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int invite(const QString& bookFolder, const QString& pageFolder, const QString& name)
{
    const AppPaths paths(bookFolder);
    if (Status s = bootstrapStorage(paths, defaultDatabasePassword()); !s)
        return fail(s.toString());
    BookSession session(paths, defaultDatabasePassword());
    if (Status s = session.open(); !s)
        return fail(s.toString());
    Result<Statement> insert = session.writer()->prepare(QStringLiteral("INSERT INTO class (\"姓名\") VALUES (?)"));
    if (!insert || !insert->bind(1, name) || !insert->run())
        return fail(QStringLiteral("the classmate was not added"));
    const qint64 row = session.writer()->lastInsertRowId();
    // Few rounds: the check is about the journey, not the key.
    Result<QList<pages::Invitation>> made = pages::invite(session, {{row, {}}}, pageFolder, {pages::kMinIterations});
    if (!made)
        return fail(made.toString());
    say(QStringLiteral("invited %1\t%2").arg(made->first().file, made->first().code));
    return 0;
}

int fill(const QString& file, const QString& code, const QString& column, const QString& value)
{
    QTemporaryDir scratch;
    Result<pages::PageContent> page = pages::openPage(file, code, scratch.path());
    if (!page)
        return fail(page.toString());
    page->values.insert(column, value);
    if (Status s = pages::savePage(file, code, page.value()); !s)
        return fail(s.toString());
    say(QStringLiteral("filled"));
    return 0;
}

int gather(const QString& bookFolder, const QString& pageFolder)
{
    BookSession session(AppPaths(bookFolder), defaultDatabasePassword());
    if (Status s = session.open(); !s)
        return fail(s.toString());
    QTemporaryDir scratch;
    Result<pages::GatheringPlan> plan = pages::planGathering(session, pageFolder, scratch.path());
    if (!plan)
        return fail(plan.toString());
    QHash<QString, pages::PageChoice> choices;
    for (const pages::PlannedPage& page : plan->pages) {
        if (page.state == pages::PageState::Refused)
            return fail(QStringLiteral("%1 refused: %2").arg(page.file, page.refusal.toString()));
        choices.insert(page.file, {true, {}, {}});
    }
    Result<pages::GatheringDone> done = pages::applyGathering(session, plan.value(), choices);
    if (!done)
        return fail(done.toString());
    say(QStringLiteral("gathered %1 %2").arg(done->pages).arg(done->fields));
    if (plan->pages.isEmpty())
        return fail(QStringLiteral("no page in %1").arg(pageFolder));
    Result<std::optional<pages::StoredPerson>> person = pages::readPerson(*session.writer(), plan->pages.first().rowId);
    if (!person || !person.value())
        return fail(QStringLiteral("the classmate is gone"));
    for (const QString& column : pages::fillableColumns()) {
        const QString value = person.value()->values.value(column);
        if (!value.isEmpty())
            say(QStringLiteral("field %1\t%2").arg(column, value));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() == 5 && a.at(1) == u"invite")
        return invite(a.at(2), a.at(3), a.at(4));
    if (a.size() == 6 && a.at(1) == u"fill")
        return fill(a.at(2), a.at(3), a.at(4), a.at(5));
    if (a.size() == 4 && a.at(1) == u"gather")
        return gather(a.at(2), a.at(3));
    std::fprintf(stderr, "usage: page_child invite BOOK PAGES NAME | fill FILE CODE COLUMN VALUE | gather BOOK PAGES\n");
    return 2;
}
