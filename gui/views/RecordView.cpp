#include "gui/views/RecordView.h"

#include "core/browse/QueryBar.h"
#include "core/common/UiText.h"
#include "core/people/PersonKeyStore.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/photo/PreviewMaker.h"
#include "core/storage/Adodc.h"
#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"
#include "gui/platform/Colours.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Accessibility.h"
#include "gui/views/ImageBox.h"
#include "gui/views/RecordBinding.h"
#include "core/common/Twips.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>


namespace mb {

namespace {

QString tableOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Teacher:
        return schema::teacher().name;
    case RecordKind::Classmate:
        return schema::classmates().name;
    case RecordKind::Campus:
        return schema::school().name;
    case RecordKind::None:
        break;
    }
    return {};
}


} // namespace

RecordView::RecordView(AppState& state, RecordKind kind, const QString& caption, QSize clientTwips, QWidget* parent)
    : QWidget(parent), m_state(state), m_kind(kind), m_table(tableOf(kind))
{
    setWindowTitle(caption);
    useFormFont(this);
    resize(twipsToPixels(clientTwips.width(), clientTwips.height()));
    // Browsing shows the record in disabled controls; their text must still read easily, so it stays dark on a
    // slightly grey field instead of the style's pale grey.
    QPalette readable = palette();
    readable.setColor(QPalette::Disabled, QPalette::Text, QColor(0x20, 0x20, 0x20));
    readable.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf3, 0xf3, 0xf0));
    setPalette(readable);

    // No connection or record source until the main window opens the view on its table.
    Adodc1 = new Adodc(this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    m_binding = new RecordBinding(Adodc1, this);
    m_binding->bindPhoto([this] { showCurrentPhoto(); });
}

RecordView::~RecordView()
{
    // The data control closes its record set when it goes; the controls must not be asked to show that.
    delete m_binding;
    m_binding = nullptr;
}

void RecordView::setEditableControlsEnabled(bool enabled)
{
    for (QWidget* control : editableControls())
        control->setEnabled(enabled);
}

QLineEdit* RecordView::addTextBox(const QString& name, QRect twips, const QString& column)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(twipsToPixels(twips));
    edit->setEnabled(false);
    m_binding->bind(edit, column);
    return edit;
}

QPlainTextEdit* RecordView::addMemoBox(const QString& name, QRect twips, const QString& column)
{
    auto* edit = new QPlainTextEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(twipsToPixels(twips));
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Enter starts a new line; Tab still moves on to the next control.
    edit->setTabChangesFocus(true);
    edit->setEnabled(false);
    m_binding->bind(edit, column);
    return edit;
}

QComboBox* RecordView::addSexCombo(const QString& name, QRect twips, const QString& column)
{
    auto* combo = new QComboBox(this);
    combo->setObjectName(name);
    combo->setEditable(true);
    // Enter must leave the list as it is: only the two items, whatever is typed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    combo->setCurrentIndex(-1);
    combo->setGeometry(twipsToPixels(twips));
    combo->setEnabled(false);
    m_binding->bind(combo, column);
    return combo;
}

QLabel* RecordView::addLabel(const QString& name, const QString& caption, QRect twips)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(twipsToPixels(twips));
    return label;
}

QList<QLabel*> RecordView::addLabelArray(const QString& name, std::initializer_list<Caption> captions)
{
    QList<QLabel*> labels;
    for (const Caption& caption : captions) {
        labels.append(addLabel(QStringLiteral("%1_%2").arg(name).arg(labels.size()), QString::fromUtf16(caption.text),
                               caption.twips));
    }
    return labels;
}

QLabel* RecordView::addTitle(const QString& name, const QString& caption, QRect twips)
{
    QLabel* label = addLabel(name, caption, twips);
    QFont font = formFont(QStringLiteral("宋体"), 21.75);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::Serif);
    label->setFont(font);
    // The face drawn in place of 宋体 may stand taller than the one the layout was made for: never cut the title.
    label->resize(label->width(), qMax(label->height(), QFontMetrics(font).height()));
    // Brown, or a brown that still reads on the desktop's colours (a dark theme).
    keepReadable(label, QColor(128, 64, 0), 3.0);
    return label;
}

void RecordView::setTabChain(const QList<QWidget*>& controls)
{
    for (qsizetype i = 0; i + 1 < controls.size(); ++i)
        QWidget::setTabOrder(controls[i], controls[i + 1]);
}

void RecordView::addPhotoControls(QRect frameTwips, bool frameEnabled, QRect image1Twips, QRect image2Twips,
                                  QRect buttonTwips)
{
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    Picture1->setGeometry(twipsToPixels(frameTwips));
    Picture1->setEnabled(frameEnabled);
    Picture1->setFocusPolicy(frameEnabled ? Qt::StrongFocus : Qt::NoFocus);
    showFocusOn(Picture1);
    m_frameTwips = frameTwips.size();

    // Image1 is placed relative to the inside of the frame, which clips it.
    m_frameInside = new QWidget(Picture1);
    m_frameInside->setGeometry(Picture1->contentsRect());
    m_frameInside->setFocusPolicy(Qt::NoFocus);

    Image1 = new ImageBox(ImageBox::Mode::Stretch, m_frameInside);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipsToPixels(image1Twips));

    m_photoNote = new QLabel(photoTooLargeText(), m_frameInside);
    m_photoNote->setObjectName(QStringLiteral("photoNote"));
    m_photoNote->setGeometry(m_frameInside->rect());
    m_photoNote->setAlignment(Qt::AlignCenter);
    m_photoNote->setWordWrap(true);
    m_photoNote->hide();

    Image2 = new ImageBox(ImageBox::Mode::NaturalSize, this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(twipsToPixels(image2Twips));
    Image2->hide();
    m_photoFrame.emplace(Image1, Image2, m_frameTwips);

    Command1 = new QPushButton(QStringLiteral("添加照片"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsToPixels(buttonTwips));
    Command1->setEnabled(false);
    connect(Command1, &QPushButton::clicked, this, &RecordView::Command1_Click);

    connect(Image1, &ImageBox::pictureChanged, this, &RecordView::updatePhotoName);
    connect(Image2, &ImageBox::pictureChanged, this, &RecordView::updatePhotoName);
    updatePhotoName();
}

Status RecordView::openRecords(BookSession& session)
{
    Adodc1->setConnectionString(Adodc::connectionStringFor(session.paths().database()));
    Adodc1->setSession(&session);
    Adodc1->setRecordSource(m_table);
    return Adodc1->refresh();
}

void RecordView::closeRecords()
{
    // The preview maker's connection goes with the view's: the book's file may be about to be deleted.
    delete m_previews;
    m_previews = nullptr;
    m_previewsBook.clear();
    m_previewsMissing = false;
    forgetPendingPhoto();
    Adodc1->close();
}

NavOutcome RecordView::moveRecord(NavStep step)
{
    const NavOutcome outcome = navigateRecords(*Adodc1->recordset(), step);
    fitPhoto();
    return outcome;
}

void RecordView::startNewRecord()
{
    mb::startNewRecord(*Adodc1->recordset());
}

Status RecordView::checkPendingRecord()
{
    // A people view may stand past its last row after a move; the campus view saves where it is.
    return mb::checkPendingRecord(*Adodc1->recordset(), m_kind != RecordKind::Campus);
}

void RecordView::choosePhoto(const QString& path)
{
    m_chosenPhoto = path;
    if (QFileInfo(path).isFile() && loadPhotoFile(path))
        fitPhoto();
}

RecordSave RecordView::savePendingRecord()
{
    Recordset& rs = *Adodc1->recordset();
    RecordSave save = mb::savePendingRecord(rs, m_chosenPhoto);
    // The directory's search keys follow every saved name. A key that could not be written is made again when
    // the directory next reads the book, so it is no reason to fail the save.
    if (save.saved && rs.database()) {
        if (const std::optional<PersonKind> kind = personKindOf(m_table))
            (void)updatePersonKey(*rs.database(), *kind, rs.currentRowId());
    }
    return save;
}

void RecordView::finishSave(const RecordSave& save)
{
    // A photo just stored is already shown from the book by the refresh after the update: decoding the file again
    // would show the same picture a second time over. Otherwise the record keeps its stored photo (none chosen, or
    // the chosen one not stored), and that one is shown: an empty frame would read as a photo lost.
    if (save.photo.outcome != PhotoWrite::Outcome::Written)
        showCurrentPhoto();
    m_chosenPhoto.clear();
    fitPhoto();
}

Status RecordView::reloadRecords()
{
    m_chosenPhoto.clear();
    return Adodc1->refresh();
}

void RecordView::deleteCurrentRecord()
{
    Recordset& rs = *Adodc1->recordset();
    const qint64 id = rs.currentRowId();
    mb::deleteCurrentRecord(rs);
    if (const std::optional<PersonKind> kind = personKindOf(m_table); kind && id >= 0 && rs.database())
        (void)removePersonKey(*rs.database(), *kind, id);
}

bool RecordView::searchRecords(const SearchBoxes& boxes)
{
    Adodc1->setRecordSource(buildSearchQuery(m_table, boxes));
    const Status found = Adodc1->refresh();
    // The found record's photo is laid out for itself, not in the frame the record shown before had.
    fitPhoto();
    return found && !Adodc1->recordset()->eof();
}

Status RecordView::showAllRecords()
{
    Adodc1->setRecordSource(m_table);
    const Status read = Adodc1->refresh();
    fitPhoto();
    return read;
}

RecordView::Found RecordView::moveToRecord(qint64 rowId, Status* refusal)
{
    Recordset* rs = Adodc1->recordset();
    if (!rs->contains(rowId))
        return Found::NotInSet;
    if (Status moved = rs->moveToId(rowId); !moved) {
        // The pending row could not be saved: stay on it, as the record menu's moves do.
        if (refusal)
            *refusal = moved;
        return Found::Refused;
    }
    fitPhoto();
    return Found::Moved;
}

void RecordView::Command1_Click()
{
    emit addPhotoRequested();
}

void RecordView::Form_Activate()
{
    m_state.recordKind = m_kind;
    fitPhoto();
}

void RecordView::fitPhoto()
{
    if (m_photoFrame)
        m_fit = m_photoFrame->fit();
}

void RecordView::showPhoto(QIODevice* photo)
{
    forgetPendingPhoto();
    const bool shown = m_photoFrame && m_photoFrame->load(photo, true, true, devicePixelRatioF());
    if (!shown && m_photoFrame)
        m_photoFrame->clear();
    showPhotoNote(!shown && m_photoFrame && m_photoFrame->lastWasTooLarge());
    emit photoShown();
}

void RecordView::showPhotoNote(bool tooLarge)
{
    if (m_photoNote)
        m_photoNote->setVisible(tooLarge);
    updatePhotoName();
}

QString RecordView::photoName() const
{
    // The measuring image holds the photo's size as soon as the row has a photo, also while its picture is decoded.
    if (Image2 && Image2->hasPicture()) {
        const QString subject = photoSubject().trimmed();
        return subject.isEmpty() ? QStringLiteral("照片") : QStringLiteral("照片：") + subject;
    }
    if (m_photoNote && !m_photoNote->isHidden())
        return QStringLiteral("照片：") + photoTooLargeText();
    return QStringLiteral("照片：无");
}

void RecordView::updatePhotoName()
{
    if (!Picture1)
        return;
    const QString name = photoName();
    Picture1->setAccessibleName(name);
    Image1->setAccessibleName(name);
}

void RecordView::showCurrentPhoto()
{
    if (!m_photoFrame)
        return;
    Recordset* rs = Adodc1->recordset();
    const int column = rs->columnIndex(schema::kPhotoColumn);
    const qint64 rowId = rs->currentRowId();
    Database* db = rs->database();
    // A photo being changed in an edit is read as it is pending, from wherever it waits.
    if (column < 0 || rowId < 0 || !db || rs->editMode() != Recordset::EditMode::None) {
        std::unique_ptr<QIODevice> photo;
        if (column >= 0 && rs->hasCurrentRow()) {
            Result<std::unique_ptr<QIODevice>> opened = rs->openBlob(column);
            if (opened)
                photo = std::move(opened.value());
        }
        showPhoto(photo.get());
        return;
    }

    const quint64 ticket = ++m_photoTicket;
    m_pendingPhoto = -1;
    const qreal ratio = devicePixelRatioF();
    const qint64 size = rs->blobSize(column);
    if (size <= 0) {
        m_photoFrame->clear();
        showPhotoNote(false);
        emit photoShown();
        prepareNeighbours();
        return;
    }
    // A stored preview: a small read and a small decode.
    auto showStoredPreview = [&]() {
        Result<std::optional<StoredPreview>> stored = previews::read(*db, m_table, rowId, size);
        if (!stored || !stored.value())
            return false;
        const StoredPreview& preview = *stored.value();
        const QImage picture = readPreview(preview, PhotoFrame::displayBound(preview.natural, ratio));
        if (picture.isNull())
            return false;
        m_photoFrame->showPicture(picture, preview.natural);
        showPhotoNote(false);
        emit photoShown();
        prepareNeighbours();
        return true;
    };
    // A long photo is looked up first; a short one most often has no preview and needs none, which its header tells.
    if (size > kSmallPhotoBytes && showStoredPreview())
        return;
    // No preview: the header tells whether the photo can be shown, and its size for the fitting. A photo as small
    // as a preview is decoded here; a larger one off this thread, which also stores its preview.
    std::unique_ptr<QIODevice> photo;
    if (Result<std::unique_ptr<QIODevice>> opened = rs->openBlob(column); opened)
        photo = std::move(opened.value());
    PhotoReader header(photo.get());
    if (!header.canShow()) {
        m_photoFrame->clear();
        showPhotoNote(header.tooLarge());
        emit photoShown();
    } else if (!needsPreview(header.naturalSize(), size)) {
        const QImage picture = header.read(PhotoFrame::displayBound(header.naturalSize(), ratio));
        if (picture.isNull())
            m_photoFrame->clear();
        else
            m_photoFrame->showPicture(picture, header.naturalSize());
        showPhotoNote(false);
        emit photoShown();
    } else if (size <= kSmallPhotoBytes && showStoredPreview()) {
        return;
    } else if (PreviewMaker* maker = previewMaker()) {
        m_photoFrame->measureOnly(header.naturalSize());
        showPhotoNote(false);
        m_pendingPhoto = rowId;
        m_previewsMissing = true;
        maker->request(m_table, rowId, PhotoFrame::displayBound(header.naturalSize(), ratio), ticket);
    }
    prepareNeighbours();
}

PreviewMaker* RecordView::previewMaker()
{
    const Database* db = Adodc1->recordset()->database();
    if (!db)
        return nullptr;
    if (m_previews && m_previewsBook == db->path())
        return m_previews;
    delete m_previews;
    m_previews = new PreviewMaker(Adodc1->connectionOpener(), this);
    m_previewsBook = db->path();
    connect(m_previews, &PreviewMaker::pictureReady, this, &RecordView::previewArrived);
    return m_previews;
}

void RecordView::prepareNeighbours()
{
    // Only where previews are missing: in a book whose photos have theirs, or need none, the work is for nothing
    // and costs the window's thread a little on every move.
    if (!m_previewsMissing)
        return;
    const Recordset* rs = Adodc1->recordset();
    QList<qint64> rows;
    for (const int offset : {1, -1}) {
        if (const qint64 id = rs->neighbourId(offset); id >= 0)
            rows << id;
    }
    if (rows.isEmpty())
        return;
    if (PreviewMaker* maker = previewMaker())
        maker->prepare(m_table, rows, m_photoTicket);
}

void RecordView::previewArrived(quint64 ticket, const QString& table, qint64 rowId, const QImage& picture)
{
    // The view has shown another row, or another picture, since it asked.
    if (ticket != m_photoTicket || table != m_table || rowId != m_pendingPhoto || !m_photoFrame)
        return;
    m_pendingPhoto = -1;
    if (picture.isNull()) {
        // The header promised a picture the decoder then refused: nothing is shown, as for any such photo.
        m_photoFrame->clear();
        fitPhoto();
    } else {
        m_photoFrame->showPicture(picture, Image2->naturalSize());
    }
    emit photoShown();
}

bool RecordView::loadPhotoFile(const QString& path)
{
    const bool shown = m_photoFrame && m_photoFrame->loadFile(path, true, true, devicePixelRatioF());
    if (shown)
        forgetPendingPhoto();
    if (m_photoNote && shown)
        m_photoNote->hide();
    return shown;
}

void RecordView::forgetPendingPhoto()
{
    // Whatever picture is on its way was asked for before this one was shown.
    ++m_photoTicket;
    m_pendingPhoto = -1;
}

} // namespace mb
