#pragma once

#include "core/photo/PhotoFit.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace mb {

class ImageBox;
class PhotoFrame;
class RecordView;

// "添加照片": picks a JPEG file, previews it, and hands it to the edit of the record view that opened it.
class Form5 : public QWidget {
    Q_OBJECT
public:
    explicit Form5(QWidget* parent = nullptr);
    ~Form5() override;

    // The view whose edit the picked photo belongs to. Other views may become active while the picker is open; the
    // photo still goes to this one, so it never lands in another record.
    void setOwner(RecordView* view);
    RecordView* owner() const { return m_owner.data(); }

    QComboBox* Drive1 = nullptr;
    QListWidget* Dir1 = nullptr;
    QListWidget* File1 = nullptr;
    QFrame* Picture1 = nullptr;
    ImageBox* Image1 = nullptr;
    ImageBox* Image2 = nullptr;
    QPushButton* Command1 = nullptr;
    // A short notice when a folder cannot be read or a file cannot be shown.
    QLabel* notice = nullptr;

    // The folder Dir1 shows. Returns false, with a notice, when it cannot be read.
    bool setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    // The folder, a separator and the file selected in File1 (nothing after the separator when none is).
    QString chosenPath() const;
    const PhotoFit& previewFit() const { return m_fit; }

    void Drive1_Change();
    void Dir1_Change(QListWidgetItem* item);
    void File1_Click();
    void Command1_Click();

signals:
    // 确定 handed this path over (to the owner's edit, when there is an owner).
    void photoChosen(const QString& path);

private:
    void fillDrives();
    void fillFolders();
    void fillFiles();
    void showNotice(const QString& text);
    void clearNotice();

    QPointer<RecordView> m_owner;
    bool m_hadOwner = false;
    QString m_folder;
    PhotoFit m_fit;
    PhotoFrame* m_frame = nullptr;
};

} // namespace mb
