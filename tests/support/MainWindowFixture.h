/*
 * Builds the main window over a book session in a temporary folder, passing fake prompts, dialogs,
 * shell, media player and book output in as its services. The constructor calls create(), and a
 * test can call it again to restart: it drops the window and the session, makes new ones and loads
 * the window, so fields a test sets before that call reach only the next window. insert() and
 * column() reach the book's database file through a connection of their own, apart from the
 * session. rs(), currentName() and menuState() read the window's state for checks such as
 * comparing with kBrowsing and kEditing.
 */
#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/Settings.h"
#include "FakeBookOutput.h"
#include "FakeFileDialogs.h"
#include "FakeMediaPlayer.h"
#include "FakePrompt.h"
#include "FakeShell.h"

#include "gui/shell/MDIForm1.h"
#include "core/storage/Adodc.h"
#include "core/storage/BookSession.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"
#include "gui/views/RecordView.h"

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real main window over a real encrypted book in a temporary folder, with scripted message boxes and dialogs.
struct MainWindowFixture {
    QTemporaryDir dir;
    mb::FakePrompt prompt;
    mb::FakeFileDialogs dialogs;
    mb::FakeShell shell;
    mb::FakeMediaPlayer player;
    mb::FakeBookOutput book;
    std::unique_ptr<mb::BookSession> session;
    std::unique_ptr<mb::MDIForm1> window;
    // Counts calls to the program ender handed to the window, which counts here in place of ending
    // the program.
    int programEnded = 0;
    // Handed to the window as the folder of the manual and the sample book; empty: the application folder.
    QString sharedFolder;
    // The exchange commands' where-to-save and folder dialogs and password box; null: Qt's own.
    mb::SaveDialogs* saveDialogs = nullptr;
    mb::PasswordEntry* passwordEntry = nullptr;

    MainWindowFixture() { create(); }

    // Makes (or remakes, as a restart) the book's session and the main window, and loads it.
    bool create()
    {
        // The window was built over *session, so it is dropped before the session it refers to.
        window.reset();
        session.reset();
        session = std::make_unique<mb::BookSession>(mb::AppPaths(dir.path()), mb::defaultDatabasePassword());
        mb::MDIForm1::Services services{prompt, dialogs, shell, &player, &book};
        // These three are read only here, so a test that changes sharedFolder, saveDialogs or
        // passwordEntry must call create() again for a window to see them.
        services.sharedFolder = sharedFolder;
        services.saveDialogs = saveDialogs;
        services.passwordEntry = passwordEntry;
        window = std::make_unique<mb::MDIForm1>(*session, services);
        window->setProgramEnder([this] { ++programEnded; });
        // The window is shown even when loading fails; the caller gets the load result to check.
        const bool loaded = window->MDIForm_Load();
        window->show();
        return loaded;
    }

    mb::MDIForm1& w() { return *window; }

    void insert(const QString& table, const QList<std::pair<QString, QVariant>>& values)
    {
        // A separate connection on the book's file, apart from the window's session; each QVERIFY
        // records a failure and returns from this method only.
        mb::Result<mb::Database> db =
            mb::Database::open(dir.filePath(QStringLiteral("gm.mdb")), mb::defaultDatabasePassword());
        QVERIFY2(db.isOk(), qPrintable(db.toString()));
        QStringList names, marks;
        for (const auto& [name, value] : values) {
            names << mb::quoteIdentifier(name);
            marks << QStringLiteral("?");
        }
        // One ? per column, bound from 1 in the order of values: two pairs give "(a,b) VALUES
        // (?,?)".
        mb::Result<mb::Statement> stmt = db->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                         .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        QVERIFY(stmt.isOk());
        int i = 1;
        for (const auto& [name, value] : values)
            QVERIFY(stmt->bind(i++, value).isOk());
        QVERIFY(stmt->run().isOk());
    }

    QVariantList column(const QString& table, const QString& name)
    {
        QVariantList out;
        mb::Result<mb::Database> db =
            mb::Database::open(dir.filePath(QStringLiteral("gm.mdb")), mb::defaultDatabasePassword());
        // A book that cannot be opened gives an empty list.
        if (!db)
            return out;
        mb::Result<mb::Statement> stmt =
            db->prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(mb::quoteIdentifier(name), table));
        for (;;) {
            mb::Result<bool> row = stmt->step();
            if (!row || !row.value())
                break;
            out << stmt->column(0);
        }
        return out;
    }

    // Null when the window has no view of that kind.
    mb::Recordset* rs(mb::RecordKind kind) { return window->view(kind) ? window->view(kind)->adodc()->recordset() : nullptr; }

    QString currentName(mb::RecordKind kind)
    {
        mb::Recordset* r = rs(kind);
        if (!r)
            return QStringLiteral("<no view>");
        mb::Result<QVariant> v = r->field(QStringLiteral("姓名")).value();
        return v ? v->toString() : QStringLiteral("<none>");
    }

    // Enabled flags of the five edit menu items and their buttons, as "add,modify,del,undo,ok" for each.
    QString menuState()
    {
        auto flag = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
        QString menus, buttons;
        mb::MDIForm1& m = *window;
        // mnurepair is the modify item; the order matches the toolbar keys below, so each digit
        // pairs a menu item with its button.
        for (QAction* a : {m.mnuadd, m.mnurepair, m.mnudel, m.mnuundo, m.mnuok})
            menus += flag(a->isEnabled());
        for (const char* key : {"add", "modify", "del", "undo", "ok"})
            buttons += flag(m.toolbarButton(QString::fromLatin1(key))->isEnabled());
        return menus + QLatin1Char('/') + buttons;
    }
};

// Browsing: add, modify and delete on, undo and ok off; editing is the reverse.
inline const QString kBrowsing = QStringLiteral("11100/11100");
inline const QString kEditing = QStringLiteral("00011/00011");
