#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/exchange/RosterImport.h"
#include "core/storage/AppPaths.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QThread;

namespace mb {

class BookSession;

// "导入名单…": a roster file previewed, its columns mapped to fields, every row checked, then imported in one
// transaction; afterwards photos can be matched from a folder. Opens its own connection to the book. The file is
// read again for each check and for the import, never held: a roster of a million people takes little memory.
class RosterImportDialog : public QDialog {
    Q_OBJECT
public:
    RosterImportDialog(BookSession& session, PersonKind kind, Prompt& prompt,
                       FileDialogs& dialogs, SaveDialogs& saveDialogs, QWidget* parent = nullptr);
    ~RosterImportDialog() override;

    // Asks for the file (FileDialogs) and loads it.
    void chooseFile();
    // Reads, previews and checks the file; a file that cannot be read is reported and false returned.
    bool loadFile(const QString& path);
    // Which table column the file's column `field` fills (empty: none); the rows are checked again.
    void setMapping(int field, const QString& column);
    void setKind(PersonKind kind);
    const RosterCheck& plan() const { return m_plan; }
    // Imports what the check let through. Rows with errors are skipped only when the user agrees; when some of
    // them can be imported without their bad values, the user chooses between that, skipping them all, and not
    // importing. Names already in the book follow the choice in the dialog. False when nothing was imported.
    bool importRows();
    // Asks for a folder and stores the photos whose file names match one person each, after showing the lists.
    void matchPhotos();

    QComboBox* kindBox = nullptr;
    QCheckBox* headerBox = nullptr;
    QTableWidget* previewTable = nullptr; // row 0: a field choice per column; then the first rows of the file
    QListWidget* problemList = nullptr;   // "第 N 行：why"
    QComboBox* duplicateBox = nullptr;    // 0: skip names already there, 1: import them anyway
    QLabel* summaryLabel = nullptr;
    QLabel* fileLabel = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* photoButton = nullptr;

signals:
    // Records were added to the book: open views should read it again.
    void imported(int count);

private:
    void rebuildPreview();
    void recheck();
    // After an import: the check runs on a worker with its own connection, so the windows that show the new people
    // are not held up by a check of the whole file again.
    void recheckInBackground();
    void showCheck(Result<RosterCheck> planned);
    void markPreviewRows();
    QComboBox* mappingBox(int field) const;

    BookSession& m_session;
    PersonKind m_kind;
    Prompt& m_prompt;
    FileDialogs& m_dialogs;
    SaveDialogs& m_saveDialogs;
    QString m_path;
    CsvFileSummary m_file; // what the preview shows: the first records and the file's shape, not the file
    QStringList m_mapping;
    RosterCheck m_plan;
    bool m_loaded = false;
    bool m_reloading = false; // once per check: a file saved again and again is not read in a loop
    quint64 m_generation = 0; // of the last check begun: a worker's older result is dropped
    std::unique_ptr<QThread> m_worker;
};

} // namespace mb
