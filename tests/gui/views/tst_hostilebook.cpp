// Every row of a hostile book shown in its view, every attachment name resolved for playing: no crash, no hang,
// nothing outside the media folders addressed, and no value changed in the book by being shown.
#include "HostileBook.h"
#include "RecordViews.h"
#include "support/TestBook.h"

#include "core/book/BookWriter.h"
#include "core/book/DatabaseBookSource.h"
#include "core/common/Settings.h"
#include "core/media/Attachments.h"
#include "core/people/ClassDirectory.h"
#include "core/people/DirectoryModel.h"
#include "core/storage/Recordset.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return hash.result();
}

} // namespace

class TestHostileBook : public QObject {
    Q_OBJECT
private slots:
    void everyRowIsBrowsed_data();
    void everyRowIsBrowsed();
    void directoryListsEveryone();
    void printedBookIsMade();
};

void TestHostileBook::everyRowIsBrowsed_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("teachers") << 2;
    QTest::newRow("classmates") << 3;
    QTest::newRow("campus") << 4;
}

void TestHostileBook::everyRowIsBrowsed()
{
    QFETCH(int, form);
    TestBook book;
    hostile::fill(book.paths());
    const QByteArray before = fileHash(book.paths().database());
    AppState state;
    std::unique_ptr<RecordView> view = makeView(form, state);
    book.openAdodc(*view->adodc(), view->tableName());
    view->show();
    Recordset* rs = view->adodc()->recordset();
    QVERIFY(rs->recordCount() > 0);

    int browsed = 0;
    int refusedNames = 0;
    for (Status s = rs->moveFirst(); s && !rs->eof(); s = rs->moveNext()) {
        view->fitPhoto();
        QApplication::processEvents();
        ++browsed;
        // Whatever a row holds, what a text control shows is bounded.
        for (const QLineEdit* line : view->findChildren<QLineEdit*>())
            QVERIFY2(line->text().size() <= 4100, qPrintable(line->objectName()));
        for (const QPlainTextEdit* memo : view->findChildren<QPlainTextEdit*>())
            QVERIFY2(memo->toPlainText().size() <= 4200, qPrintable(memo->objectName()));
        if (form == 4)
            continue;
        // Playing an attachment opens only a file inside its media folder.
        for (const MediaKind kind : {MediaKind::Voice, MediaKind::Video}) {
            const QString folder = mediaFolder(book.paths(), kind);
            const Result<QVariant> name = rs->field(attachmentDef(kind).column).value();
            QVERIFY(name);
            if (name->isNull())
                continue;
            const std::optional<QString> file = mediaFilePath(folder, name->toString());
            if (!file) {
                ++refusedNames;
                continue;
            }
            QCOMPARE(QFileInfo(*file).absolutePath(), QFileInfo(folder).absoluteFilePath());
        }
    }
    QCOMPARE(browsed, rs->recordCount());
    if (form != 4) {
        // Both fields of every name that leads out of the folder or to none.
        int outside = 0;
        for (const QString& name : hostile::attachmentNames()) {
            const QString trimmed = name.trimmed();
            if (trimmed == u"."_qs || trimmed == u".."_qs || name.contains(u'/') || name.contains(u'\\'))
                outside += 2;
        }
        QVERIFY2(refusedNames >= outside, qPrintable(u"%1 of %2"_qs.arg(refusedNames).arg(outside)));
    }
    QCOMPARE(rs->editMode(), Recordset::EditMode::None);
    view.reset();
    QCOMPARE(fileHash(book.paths().database()), before); // shown, never written
    qInfo("hostile rows browsed: %d", browsed);
}

// The directory reads the same rows its own way: every person listed, every cell of every row readable.
void TestHostileBook::directoryListsEveryone()
{
    TestBook book;
    hostile::fill(book.paths());
    Result<Database> db = Database::open(book.paths().database(), defaultDatabasePassword());
    QVERIFY2(db, qPrintable(db.toString()));
    const Result<qint64> people = db->scalar(u"SELECT (SELECT count(*) FROM teacher) + (SELECT count(*) FROM class)"_qs);
    QVERIFY(people);
    Result<ClassDirectory> directory = ClassDirectory::loadWithKeys(db.value());
    QVERIFY2(directory, qPrintable(directory.toString()));
    Result<Database> own = Database::open(book.paths().database(), defaultDatabasePassword());
    QVERIFY(own);
    DirectoryModel model;
    model.setDirectory(std::move(directory.value()), std::make_shared<BookPersonTexts>(std::move(own.value())));
    QCOMPARE(model.rowCount(), int(people.value()));
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            (void)model.data(model.index(row, column)).toString();
    // Typing what a hostile name might hold finds without failing.
    for (const QString& query : {u"../"_qs, u"第1句"_qs, u"\\"_qs, u"%_"_qs})
        model.setQuery(query);
    model.setQuery(QString());
    QCOMPARE(model.rowCount(), int(people.value()));
}

// The whole printed book over the hostile book: a number where the photo belongs is printed as no photo instead of
// failing the whole book, and a million-character name heads its pages by its start (set whole on every continued
// page, it kept the book printing for many minutes).
void TestHostileBook::printedBookIsMade()
{
    TestBook book;
    hostile::fill(book.paths());
    const QByteArray before = fileHash(book.paths().database());
    const BookSession session(book.paths(), defaultDatabasePassword());
    Result<std::unique_ptr<DatabaseBookSource>> source = DatabaseBookSource::open(session);
    QVERIFY2(source, qPrintable(source.toString()));
    QTemporaryDir out;
    const QString pdf = out.filePath(u"hostile.pdf"_qs);
    const BookOutcome made = exportBookPdf(*source.value(), pdf, BookOptions{});
    QVERIFY2(made.isOk(), qPrintable(made.status.toString()));
    QVERIFY(QFileInfo(pdf).size() > 0);
    // The cover, the people (the million-character memo alone fills hundreds of pages), the corners and the index.
    QVERIFY2(made.pages > 300, qPrintable(QString::number(made.pages)));
    source->reset();
    QCOMPARE(fileHash(book.paths().database()), before);
}

QTEST_MAIN(TestHostileBook)
#include "tst_hostilebook.moc"
