#pragma once

#include "core/people/PersonKeyStore.h"
#include "core/storage/BookSession.h"
#include "core/storage/Status.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTableView;

namespace mb {

class DirectoryModel;

// "通讯录": every teacher and classmate in one list, found by any part of the name, its pinyin or initials, or digits
// of a number, with filters by kind and by birthday. Choosing a row asks the main window to show that person.
class DirectoryWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kinds { All, Teachers, Classmates };
    // Making missing search keys can take a while in a large older book: the callback shows progress and may stop.
    using Progress = std::function<bool(int done, int total)>;

    // The list keeps a connection of its own to the session's book, and its photos another on their thread.
    explicit DirectoryWindow(BookSession& session, QWidget* parent = nullptr);

    // Reads the book again: after a save, a delete or an import. Makes missing search keys first. Keeps its
    // connection to the book open from the first call: the list reads the text of the rows in view through it.
    Status reload(const Progress& progress = {});
    // Lets the book go (its connections close) while it is replaced; the list stays empty until the next reload.
    void releaseBook();

    void setKinds(Kinds kinds);
    // The day the birthday filters count from (tests fix it).
    void setToday(QDate today);

    QLineEdit* searchBox = nullptr;
    QTableView* table = nullptr;
    QLabel* countLabel = nullptr;
    QButtonGroup* kindButtons = nullptr;
    QButtonGroup* birthdayButtons = nullptr;

    // The people listed now, top to bottom, as (kind, row id).
    QList<std::pair<PersonKind, qint64>> listed() const;
    // Shows the person in the given row of the table (what a double-click or Enter does).
    void chooseRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void personChosen(mb::PersonKind kind, qint64 rowId);

private:
    void updateCount();

    BookSession& m_session;
    DirectoryModel* m_model = nullptr;
    class PhotoThumbnails* m_thumbnails = nullptr;
    std::shared_ptr<class BookPersonTexts> m_book;
};

} // namespace mb
