/*
 * Builds the window in which one classmate fills in a page, and writes the page back.
 * openPageToFill asks for the code in a loop and opens the page into a fresh temporary folder. It
 * then hands the content, the code and that folder to the window, which owns the folder from then
 * on. Each fillable column gets a control, stored in m_fields under its column name; value and
 * setValue reach a control by its type. m_content carries the photo bytes and the voice and video
 * choices. content() lays the trimmed text of the controls over it, and save writes the result to
 * the same path under the same code.
 */
#include "gui/pages/PageFillWindow.h"

#include "core/media/Attachments.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Schema.h"
#include "gui/platform/Accessibility.h"
#include "gui/text/PageMessages.h"
#include "gui/views/Form5.h"
#include "gui/views/RecordView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace mb {

namespace {

// These two columns get their own controls; kPagePhotoSide is the side of the square photo box in
// pixels.
const QString kSex = QStringLiteral("性别");
const QString kMessage = QStringLiteral("同学赠言");
constexpr int kPagePhotoSide = 220;

// Every type other than Video is taken as Voice.
MediaKind mediaKind(pages::SectionType type)
{
    return type == pages::SectionType::Video ? MediaKind::Video : MediaKind::Voice;
}

} // namespace

PageFillWindow::PageFillWindow(const QString& path, const QString& code, const pages::PageContent& content,
                               std::unique_ptr<QTemporaryDir> scratch, Prompt& prompt, FileDialogs& dialogs,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), m_path(path), m_code(code), m_content(content), m_scratch(std::move(scratch)),
      m_prompt(prompt), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("PageFillWindow"));
    setWindowTitle(QStringLiteral("%1 — %2").arg(text::fillTitle(), content.name));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("%1的同学页").arg(content.name), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* columns = new QHBoxLayout;
    auto* leftForm = new QFormLayout;
    auto* rightForm = new QFormLayout;
    nameEdit = new QLineEdit(content.name, this);
    nameEdit->setObjectName(QStringLiteral("姓名"));
    nameEdit->setReadOnly(true);
    // The name is fixed by the invitation: shown as text on the window, not as a field to type in; Tab still
    // reaches it, so that a screen reader reads it with the other fields.
    nameEdit->setFrame(false);
    nameEdit->setBackgroundRole(QPalette::Window);
    auto* nameCaption = new QLabel(QStringLiteral("姓名："), this);
    labelControl(nameCaption, nameEdit);
    leftForm->addRow(nameCaption, nameEdit);

    const QString voiceColumn = attachmentDef(MediaKind::Voice).column;
    const QString videoColumn = attachmentDef(MediaKind::Video).column;
    // Columns go to the left form in the order given, except that the message, both media rows,
    // 家庭住址 and 人生格言 go to the right one.
    for (const QString& column : pages::fillableColumns()) {
        QWidget* control = nullptr;
        QFormLayout* form = leftForm;
        // The combo is editable with NoInsert, so typed text is kept without becoming an item.
        // Index -1 preselects no item, and the stored value is then shown as text, even when it is
        // neither 男 nor 女.
        if (column == kSex) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems({QStringLiteral("男"), QStringLiteral("女")});
            combo->setCurrentIndex(-1);
            combo->setEditText(content.values.value(column));
            control = combo;
        } else if (column == kMessage) {
            auto* memo = new QPlainTextEdit(content.values.value(column), this);
            memo->setMinimumHeight(100);
            control = memo;
            form = rightForm;
        } else if (column == voiceColumn || column == videoColumn) {
            const bool voice = column == voiceColumn;
            const pages::SectionType type = voice ? pages::SectionType::Voice : pages::SectionType::Video;
            auto* row = new QWidget(this);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* edit = new QLineEdit(row);
            edit->setObjectName(column);
            edit->setReadOnly(true);
            edit->setMinimumWidth(150);
            const std::optional<pages::PageMedia>& media = voice ? content.voice : content.video;
            edit->setText(media ? media->name : content.values.value(column));
            auto* chooseButton = new QPushButton(QStringLiteral("选择…"), row);
            chooseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            chooseButton->setObjectName(column + QStringLiteral("选择"));
            nameControl(chooseButton, QStringLiteral("选择%1文件").arg(column));
            auto* clearButton = new QPushButton(QStringLiteral("清除"), row);
            clearButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            nameControl(clearButton, QStringLiteral("清除%1").arg(column));
            rowLayout->addWidget(edit, 1);
            rowLayout->addWidget(chooseButton);
            rowLayout->addWidget(clearButton);
            connect(chooseButton, &QPushButton::clicked, this, [this, type] { askMedia(type); });
            connect(clearButton, &QPushButton::clicked, this, [this, type] { clearMedia(type); });
            (voice ? m_voiceEdit : m_videoEdit) = edit;
            auto* caption = new QLabel(column + QStringLiteral("："), this);
            labelControl(caption, edit);
            rightForm->addRow(caption, row);
            // The media row has already added its own caption and row, so the shared tail is
            // skipped. m_fields holds the read-only edit, so value() for this column returns the
            // file name.
            m_fields.insert(column, edit);
            continue;
        } else {
            // A column the schema does not know shows its raw stored value; only a column whose
            // definition is a Date gets the example as a hint.
            const ColumnDef* def = schema::classmates().column(column);
            control = new QLineEdit(def ? displayedValue(*def, content.values.value(column)) : content.values.value(column), this);
            if (def && def->type == ColumnType::Date)
                static_cast<QLineEdit*>(control)->setPlaceholderText(QStringLiteral("例如 2008-5-20"));
            if (column == QStringLiteral("家庭住址") || column == QStringLiteral("人生格言"))
                form = rightForm;
        }
        control->setObjectName(column);
        auto* caption = new QLabel(column + QStringLiteral("："), this);
        labelControl(caption, control);
        form->addRow(caption, control);
        m_fields.insert(column, control);
    }
    columns->addLayout(leftForm, 1);
    columns->addLayout(rightForm, 1);

    auto* photoColumn = new QVBoxLayout;
    auto* photoCaption = new QLabel(QStringLiteral("照片："), this);
    photoLabel = new QLabel(this);
    photoLabel->setObjectName(QStringLiteral("photoLabel"));
    // The box is fixed at 220 by 220; showPhoto reads the image at 216 by 216, four pixels less,
    // so it fits inside the box's frame.
    photoLabel->setFixedSize(kPagePhotoSide, kPagePhotoSide);
    photoLabel->setAlignment(Qt::AlignCenter);
    photoLabel->setFrameShape(QFrame::Box);
    labelControl(photoCaption, photoLabel);
    auto* photoButtons = new QHBoxLayout;
    auto* pickButton = new QPushButton(QStringLiteral("添加照片…"), this);
    pickButton->setObjectName(QStringLiteral("photoButton"));
    auto* removePhotoButton = new QPushButton(QStringLiteral("去掉照片"), this);
    photoButtons->addWidget(pickButton);
    photoButtons->addWidget(removePhotoButton);
    photoColumn->addWidget(photoCaption);
    photoColumn->addWidget(photoLabel);
    photoColumn->addLayout(photoButtons);
    photoColumn->addStretch();
    columns->addLayout(photoColumn);
    layout->addLayout(columns, 1);

    auto* bottom = new QHBoxLayout;
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setShortcut(QKeySequence::Save);
    // The tooltip shows the Save shortcut in the platform's own notation.
    saveButton->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    bottom->addStretch();
    bottom->addWidget(saveButton);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);

    connect(pickButton, &QPushButton::clicked, this, &PageFillWindow::showPhotoPicker);
    connect(removePhotoButton, &QPushButton::clicked, this, &PageFillWindow::removePhoto);
    // The result is dropped because save has already told the user how it went.
    connect(saveButton, &QPushButton::clicked, this, [this] { (void)save(); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    showPhoto();
    resize(960, 460);
    // Focus starts on 性别 when that column is fillable; the name above it cannot be edited.
    if (QWidget* first = field(kSex))
        first->setFocus();
}

PageFillWindow::~PageFillWindow()
{
    // The picker is deleted while this window is still whole. The QPointer is null if the picker
    // already closed and deleted itself, and deleting null does nothing.
    delete m_picker.data();
}

Form5* PageFillWindow::photoPicker() const
{
    return m_picker.data();
}

QWidget* PageFillWindow::field(const QString& column) const
{
    return m_fields.value(column);
}

QString PageFillWindow::value(const QString& column) const
{
    // Read-only edits answer as well, so media columns give the file name. A column with no
    // control gives an empty string.
    QWidget* control = field(column);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    return {};
}

void PageFillWindow::setValue(const QString& column, const QString& value)
{
    QWidget* control = field(column);
    // A read-only line edit fails this test and fails both casts below, so setting a media column
    // changes nothing.
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && !edit->isReadOnly())
        edit->setText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setEditText(value);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        memo->setPlainText(value);
}

void PageFillWindow::showPhoto()
{
    if (m_content.photo.isEmpty()) {
        photoLabel->clear();
        photoLabel->setText(QStringLiteral("（没有照片）"));
        return;
    }
    PhotoReader reader(m_content.photo);
    const QImage image = reader.read(QSize(kPagePhotoSide - 4, kPagePhotoSide - 4));
    if (image.isNull())
        photoLabel->setText(QStringLiteral("（无法显示）"));
    else
        photoLabel->setPixmap(QPixmap::fromImage(image));
}

bool PageFillWindow::choosePhoto(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    // A path that is not a regular file, a file over kPhotoLimit, or one that cannot be opened all
    // leave bytes empty. They then get the same warning as an image that cannot be shown, and the
    // photo held so far stays.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() <= qint64(pages::kPhotoLimit) && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (bytes.isEmpty() || !PhotoReader(bytes).canShow()) {
        m_prompt.message(text::photoNotShown(path), text::fillTitle(), Prompt::Icon::Warning);
        return false;
    }
    m_content.photo = bytes;
    showPhoto();
    return true;
}

void PageFillWindow::removePhoto()
{
    m_content.photo.clear();
    showPhoto();
}

void PageFillWindow::showPhotoPicker()
{
    // The picker is made once per opening: it deletes itself on close, the QPointer goes null, and
    // the next call makes a new one. WindowModal blocks this window while it is up.
    if (!m_picker) {
        m_picker = new Form5(this);
        m_picker->setWindowFlag(Qt::Window);
        m_picker->setAttribute(Qt::WA_DeleteOnClose);
        m_picker->setWindowModality(Qt::WindowModal);
        // The picker hands over its folder and a separator when no file is selected: that is no choice.
        connect(m_picker, &Form5::photoChosen, this, [this](const QString& path) {
            if (QFileInfo(path).isFile())
                (void)choosePhoto(path);
        });
    }
    m_picker->show();
    m_picker->raise();
}

QLineEdit* PageFillWindow::mediaEdit(pages::SectionType type) const
{
    return type == pages::SectionType::Video ? m_videoEdit : m_voiceEdit;
}

bool PageFillWindow::chooseMedia(pages::SectionType type, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The name is checked before the file. On refusal the message names only the file name, and
    // the earlier choice stays.
    if (!pages::acceptedMediaName(type, name) || !QFileInfo(path).isFile()) {
        m_prompt.message(text::mediaNotTaken(name), text::fillTitle(), Prompt::Icon::Warning);
        return false;
    }
    (type == pages::SectionType::Video ? m_content.video : m_content.voice) = pages::PageMedia{name, path};
    mediaEdit(type)->setText(name);
    return true;
}

void PageFillWindow::askMedia(pages::SectionType type)
{
    const MediaKind kind = mediaKind(type);
    // The dialog's title is the column's caption for that kind.
    const std::optional<QString> path =
        m_dialogs.openFile(attachmentDef(kind).column, attachmentDialogFilter(kind), QDir::homePath());
    if (path)
        (void)chooseMedia(type, *path);
}

void PageFillWindow::clearMedia(pages::SectionType type)
{
    (type == pages::SectionType::Video ? m_content.video : m_content.voice).reset();
    // With the edit cleared, content() also records an empty value for that column.
    mediaEdit(type)->clear();
}

pages::PageContent PageFillWindow::content() const
{
    // Each fillable column's control text is trimmed and overrides what the page held; for example
    // "  张三 " is stored as "张三".
    pages::PageContent out = m_content;
    for (const QString& column : pages::fillableColumns())
        out.values.insert(column, value(column).trimmed());
    return out;
}

bool PageFillWindow::save()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The page is written to the path it was opened from, under the code that opened it.
    const Status saved = pages::savePage(m_path, m_code, content());
    QApplication::restoreOverrideCursor();
    if (!saved) {
        m_prompt.message(text::pageNotSaved(saved), text::fillTitle(), Prompt::Icon::Warning);
        return false;
    }
    m_prompt.message(text::pageSaved(m_path), text::fillTitle(), Prompt::Icon::Information);
    return true;
}

PageFillWindow* openPageToFill(const QString& path, PasswordEntry& codeEntry, Prompt& prompt, FileDialogs& dialogs,
                               QWidget* parent)
{
    // A cancel returns null. A malformed code is said so and asked again without touching the
    // file. Each try makes its own temporary folder, and a folder not handed on is dropped at the
    // end of the pass.
    for (;;) {
        const std::optional<QString> typed = codeEntry.password(text::fillTitle(), text::codeQuestion(path));
        if (!typed)
            return nullptr;
        const std::optional<QString> code = pages::normaliseCode(*typed);
        if (!code) {
            prompt.message(text::codeRefused(Status::error(Status::Code::PageCodeMalformed)), text::fillTitle(),
                           Prompt::Icon::Warning);
            continue;
        }
        auto scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/memorybook-page-XXXXXX"));
        if (!scratch->isValid()) {
            prompt.message(text::pageNotOpened(Status::error(Status::Code::SystemError, {.reason = scratch->errorString()})),
                           text::fillTitle(), Prompt::Icon::Critical);
            return nullptr;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Result<pages::PageContent> opened = pages::openPage(path, *code, scratch->path());
        QApplication::restoreOverrideCursor();
        // A refused code is also a failed result, so it is checked first and asked again; any
        // other failure ends the loop.
        if (opened.code() == Status::Code::PageCodeRefused) {
            prompt.message(text::codeRefused(opened.status()), text::fillTitle(), Prompt::Icon::Warning);
            continue;
        }
        if (!opened) {
            prompt.message(text::pageNotOpened(opened.status()), text::fillTitle(), Prompt::Icon::Warning);
            return nullptr;
        }
        // The window takes over the folder that holds the opened media.
        auto* window = new PageFillWindow(path, *code, opened.value(), std::move(scratch), prompt, dialogs, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->activateWindow();
        return window;
    }
}

std::optional<QString> QtCodeEntry::password(const QString& title, const QString& label)
{
    bool ok = false;
    // Normal echo shows the typed code. Cancel gives no value; an empty text accepted with OK is
    // returned as it is, and normaliseCode judges it.
    const QString typed = QInputDialog::getText(m_parent, title, label, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

// The third argument is ignored: only the code is asked for, and a cancel returns a default
// Answer.
PasswordEntry::Answer QtCodeEntry::passwordOrOther(const QString& title, const QString& label, const QString&)
{
    const std::optional<QString> typed = password(title, label);
    if (!typed)
        return {};
    return {Answer::Choice::Password, *typed};
}

} // namespace mb
