#include "gui/views/Form5.h"
#include "gui/platform/Colours.h"
#include "gui/platform/Fonts.h"
#include "gui/views/ChildWindow.h"

#include "gui/views/ImageBox.h"
#include "gui/views/PhotoFrame.h"
#include "gui/views/RecordView.h"
#include "core/common/Twips.h"
#include "gui/platform/Accessibility.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>

namespace mb {

namespace {
constexpr int kFolderRole = Qt::UserRole + 1;
const QSize kPreviewFrameTwips(3615, 3255);
} // namespace

Form5::Form5(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("添加照片"));
    useFormFont(this);
    resize(twipsToPixels(6225, 4275));

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twipsToPixels(120, 120, 1695, 300));
    Dir1 = new QListWidget(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(twipsToPixels(120, 600, 1695, 1350));
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(twipsToPixels(120, 2160, 1695, 1890));
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setGeometry(twipsToPixels(2280, 120, 3615, 3255));
    Image1 = new ImageBox(ImageBox::Mode::Stretch, Picture1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipsToPixels(720, 240, 2415, 2895));
    Image2 = new ImageBox(ImageBox::Mode::NaturalSize, this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(twipsToPixels(840, 360, 1335, 615));
    Image2->hide();
    Command1 = new QPushButton(QStringLiteral("确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsToPixels(3600, 3600, 1215, 375));
    // The notice takes the place of the preview, where there is room for a whole file name.
    notice = new QLabel(Picture1);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    keepReadable(notice, QColor(0xa0, 0x20, 0x20), 4.5);
    notice->setGeometry(Picture1->contentsRect().adjusted(8, 8, -8, -8));
    notice->hide();

    // The preview frame is a stop of its own between the list and the button.
    Picture1->setFocusPolicy(Qt::StrongFocus);
    showFocusOn(Picture1);
    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, File1);
    setTabOrder(File1, Picture1);
    setTabOrder(Picture1, Command1);
    m_frame = new PhotoFrame(Image1, Image2, kPreviewFrameTwips);

    // The boxes have no captions on the screen: their names say what a person picks in each.
    nameControl(Drive1, QStringLiteral("驱动器"));
    nameControl(Dir1, QStringLiteral("文件夹"));
    nameControl(File1, QStringLiteral("文件"));
    auto namePreview = [this] {
        const QListWidgetItem* item = File1->currentItem();
        const QString name = Image1->hasPicture() && item ? QStringLiteral("照片预览：") + item->text()
                                                          : QStringLiteral("照片预览：无");
        Picture1->setAccessibleName(name);
        Image1->setAccessibleName(name);
    };
    connect(Image1, &ImageBox::pictureChanged, this, namePreview);
    namePreview();

    fillDrives();
    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    connect(Dir1, &QListWidget::itemActivated, this, &Form5::Dir1_Change);
    connect(File1, &QListWidget::currentItemChanged, this, [this] { File1_Click(); });
    connect(Command1, &QPushButton::clicked, this, &Form5::Command1_Click);

    if (!setFolder(QDir::currentPath()))
        setFolder(QDir::homePath());
}

Form5::~Form5()
{
    delete m_frame;
}

void Form5::setOwner(RecordView* view)
{
    m_owner = view;
    m_hadOwner = view != nullptr;
}

void Form5::fillDrives()
{
    // On this platform the "drives" are the mounted file systems, and the home folder.
    Drive1->clear();
    Drive1->addItem(QDir::homePath(), QDir::homePath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            Drive1->addItem(volume.rootPath(), volume.rootPath());
    }
}

bool Form5::setFolder(const QString& folder)
{
    const QFileInfo info(folder);
    QDir dir(folder);
    if (!info.isDir() || !info.isReadable() || !dir.exists()) {
        showNotice(QStringLiteral("无法打开文件夹：\n%1").arg(folder));
        return false;
    }
    m_folder = QDir::cleanPath(info.absoluteFilePath());
    clearNotice();
    fillFolders();
    fillFiles();
    return true;
}

void Form5::fillFolders()
{
    // The open folder with its ancestors, then its sub-folders, as a folder list shows them.
    Dir1->clear();
    QStringList chain;
    for (QDir d(m_folder);; ) {
        chain.prepend(d.absolutePath());
        if (!d.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& path : chain) {
        const QString name = depth == 0 ? path : QFileInfo(path).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + QStringLiteral("▾ ") + name, Dir1);
        item->setData(kFolderRole, path);
        ++depth;
    }
    const QStringList subfolders =
        QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& sub : subfolders) {
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + QStringLiteral("▸ ") + sub, Dir1);
        item->setData(kFolderRole, QDir(m_folder).filePath(sub));
    }
    Dir1->setCurrentRow(int(chain.size()) - 1);
}

void Form5::fillFiles()
{
    File1->clear();
    QDir dir(m_folder);
    // Every ".jpg" whatever the case of its name (cameras write ".JPG"); ".jpeg" files are not offered.
    dir.setNameFilters({QStringLiteral("*.jpg")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    File1->addItems(dir.entryList());
}

void Form5::showNotice(const QString& text)
{
    // The notice replaces the preview: a picture left beside it would look like the file that failed.
    Image1->clear();
    Image2->clear();
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
}

void Form5::clearNotice()
{
    notice->clear();
    notice->hide();
}

void Form5::Drive1_Change()
{
    const QString root = Drive1->currentData().toString();
    if (!root.isEmpty())
        (void)setFolder(root);
}

void Form5::Dir1_Change(QListWidgetItem* item)
{
    if (item)
        (void)setFolder(item->data(kFolderRole).toString());
}

QString Form5::chosenPath() const
{
    const QListWidgetItem* item = File1->currentItem();
    return m_folder + QLatin1Char('/') + (item ? item->text() : QString());
}

void Form5::File1_Click()
{
    if (!File1->currentItem())
        return;
    const QString path = chosenPath();
    if (!m_frame->loadFile(path, true, true, devicePixelRatioF())) {
        showNotice(m_frame->lastWasTooLarge()
                       ? QStringLiteral("%1：\n%2").arg(photoTooLargeText(), QFileInfo(path).fileName())
                       : QStringLiteral("无法显示这个文件：\n%1").arg(QFileInfo(path).fileName()));
        return;
    }
    clearNotice();
    m_fit = m_frame->fit();
}

void Form5::Command1_Click()
{
    const QString path = chosenPath();
    const bool fileChosen = File1->currentItem() != nullptr;
    RecordView* view = m_owner.data();
    if (fileChosen) {
        // A file that cannot be shown is not handed over: the picker stays for another choice.
        bool tooLarge = false;
        if (!PhotoFrame::canShowFile(path, &tooLarge)) {
            showNotice(tooLarge ? QStringLiteral("%1：\n%2").arg(photoTooLargeText(), QFileInfo(path).fileName())
                                : QStringLiteral("无法显示这个文件：\n%1").arg(QFileInfo(path).fileName()));
            return;
        }
    }
    // A view closed since it opened the picker took its edit with it: there is no record left to take the photo.
    if (!(m_hadOwner && !view)) {
        if (view)
            view->choosePhoto(path);
        emit photoChosen(path);
    }
    closeWindowOf(this);
}

} // namespace mb
