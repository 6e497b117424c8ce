#pragma once

#include "core/browse/Navigation.h"
#include "core/browse/QueryBar.h"
#include "core/common/AppState.h"
#include "core/edit/EditSequence.h"
#include "core/photo/PhotoFit.h"
#include "gui/views/PhotoFrame.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mb {

class Adodc;
class BookSession;
class ImageBox;
class PreviewMaker;
class RecordBinding;

// What the three record views have in common: a data control whose current row the bound controls show, a photo
// frame with a displayed and a measuring image, the add-photo button, and activation. The views hold no record
// commands; the window's command controllers move, edit and save through the record functions below and switch
// editableControls().
class RecordView : public QWidget {
    Q_OBJECT
public:
    ~RecordView() override;

    RecordKind kind() const { return m_kind; }
    // The table the view opens its data control on: "teacher", "class" or "school".
    const QString& tableName() const { return m_table; }
    Adodc* adodc() const { return Adodc1; }
    // The controls the edit cycle enables and disables, in the order it does so.
    virtual QList<QWidget*> editableControls() const = 0;
    // Convenience for the edit cycle: every editable control, one after the other in that order.
    void setEditableControlsEnabled(bool enabled);

    // The view became the active child window (also when first shown): its record kind becomes the current one,
    // then the photo is fitted.
    virtual void Form_Activate();
    // Sizes Image1 after the natural size held by Image2 and centres it in Picture1. Never fails: without a photo
    // Image1 becomes 3000 x 0 twips.
    void fitPhoto();
    // W, H, TW, TH and the placing of Image1, in twips, as of the last fitting.
    const PhotoFit& photoMeasurements() const { return m_fit; }
    // Outer size of Picture1 in twips.
    QSize frameTwips() const { return m_frameTwips; }

    // Shows the current row's photo in Image1 and Image2 (the binding calls it with every row shown); no photo or
    // one that cannot be shown (damaged, too large) shows nothing. A stored photo is shown from its preview; a
    // large one without a preview is measured at once and its picture follows when it has been decoded off this
    // thread, unless the view has shown something else since. Does not fit the photo.
    void showCurrentPhoto();
    // Shows a photo read from the device in Image1 and Image2 without storing it; no device or data that is not a
    // picture that can be shown (damaged, too large) shows nothing. Does not fit the photo.
    void showPhoto(QIODevice* photo);
    // Whether the picture of the current row's photo is still being decoded off this thread.
    bool isPhotoPending() const { return m_pendingPhoto >= 0; }
    // Loads a picture file into Image1 and Image2 (the photo picker's hand-over). When the file cannot be loaded the
    // photo stays as it was and the result is false.
    bool loadPhotoFile(const QString& path);

    // The view's records, as the window's commands ask for them. The view hands each request to its data
    // control or to the edit and browse sequences; nothing outside reaches into the data control.
    // Opens the data control on the view's table in the book.
    Status openRecords(BookSession& session);
    // Releases the book's file (the view closing, or the book being wiped).
    void closeRecords();
    NavOutcome moveRecord(NavStep step);
    void startNewRecord();
    Status checkPendingRecord();
    // The photo file the picker handed to this view's edit; empty when none was chosen. The next confirm stores it
    // with the row; a cancel drops it.
    const QString& chosenPhoto() const { return m_chosenPhoto; }
    // The picker's hand-over: the file becomes the edit's photo and is shown, when it is a file that can be shown.
    void choosePhoto(const QString& path);
    // Stores the pending row with the chosen photo.
    RecordSave savePendingRecord();
    // After a save the book took: shows the photo as stored and lets the chosen file go.
    void finishSave(const RecordSave& save);
    // Drops a pending edit, with its chosen photo, and reads the records again.
    Status reloadRecords();
    void deleteCurrentRecord();
    // Narrows the records to those the query bar's boxes select; false when none matches or the search failed.
    bool searchRecords(const SearchBoxes& boxes);
    // Every record of the table again.
    Status showAllRecords();
    // Moves to the record with this row id, saving a pending edit first as every move does; a refused save stays
    // on the pending row and refusal says why.
    enum class Found { Moved, NotInSet, Refused };
    Found moveToRecord(qint64 rowId, Status* refusal);

    // Handler of the add-photo button.
    void Command1_Click();

    // What a screen reader calls the photo frame: "照片：" with whose photo it shows, or "照片：无" without one.
    QString photoName() const;

    // Controls of every record view; named as in the other windows' code.
    Adodc* Adodc1 = nullptr;
    QFrame* Picture1 = nullptr;
    ImageBox* Image1 = nullptr;
    ImageBox* Image2 = nullptr;
    QPushButton* Command1 = nullptr;

signals:
    // The add-photo button was clicked: the main window shows the photo picker, not modal.
    void addPhotoRequested();
    // The current row's photo is shown as it will stay: at once for most photos, later for one decoded off the
    // window's thread (or nothing, when its decode failed).
    void photoShown();

protected:
    // clientTwips is the client area; the widget is sized to it and titled with the caption.
    RecordView(AppState& state, RecordKind kind, const QString& caption, QSize clientTwips, QWidget* parent);

    // Builders for the concrete views; positions in twips (left, top, width, height). Bound controls start disabled.
    QLineEdit* addTextBox(const QString& name, QRect twips, const QString& column);
    QPlainTextEdit* addMemoBox(const QString& name, QRect twips, const QString& column);
    QComboBox* addSexCombo(const QString& name, QRect twips, const QString& column);
    QLabel* addLabel(const QString& name, const QString& caption, QRect twips);
    QLabel* addTitle(const QString& name, const QString& caption, QRect twips);
    // A caption label array: the labels are named name_0, name_1, ... in the order given.
    struct Caption {
        const char16_t* text;
        QRect twips;
    };
    QList<QLabel*> addLabelArray(const QString& name, std::initializer_list<Caption> captions);
    // Tab order among the given controls, first to last.
    static void setTabChain(const QList<QWidget*>& controls);
    // The photo frame with Image1 inside it, the hidden Image2 and the add-photo button.
    void addPhotoControls(QRect frameTwips, bool frameEnabled, QRect image1Twips, QRect image2Twips, QRect buttonTwips);
    // Whose photo the frame shows, for its accessible name; empty where a photo belongs to no one.
    virtual QString photoSubject() const { return {}; }
    // Names the photo frame after what it shows; the views call it when the subject changes.
    void updatePhotoName();

private:
    AppState& m_state;
    RecordKind m_kind;
    QString m_table;
    RecordBinding* m_binding = nullptr;
    QString m_chosenPhoto;
    QWidget* m_frameInside = nullptr;
    // Shown in the frame instead of a photo too large to show.
    QLabel* m_photoNote = nullptr;
    QSize m_frameTwips;
    std::optional<PhotoFrame> m_photoFrame;
    PhotoFit m_fit;

    // Photos without a preview are decoded, and their previews made, off the window's thread.
    PreviewMaker* previewMaker();
    void previewArrived(quint64 ticket, const QString& table, qint64 rowId, const QImage& picture);
    // Previews of the rows either side are made ahead, so that the next move finds them, once the view has met a
    // photo without its preview.
    void prepareNeighbours();
    void showPhotoNote(bool tooLarge);
    void forgetPendingPhoto();
    PreviewMaker* m_previews = nullptr;
    QString m_previewsBook;
    // Counts what the photo frame was given to show: a picture that arrives for an older count is not shown.
    quint64 m_photoTicket = 0;
    qint64 m_pendingPhoto = -1; // the row whose picture is awaited
    bool m_previewsMissing = false;
};

} // namespace mb
