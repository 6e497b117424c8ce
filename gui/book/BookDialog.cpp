#include "gui/book/BookDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mb {

BookDialog::BookDialog(const BookOptions& proposed, bool forPrinting, QWidget* parent)
    : QDialog(parent), m_proposed(proposed)
{
    setObjectName(QStringLiteral("BookDialog"));
    setWindowTitle(forPrinting ? QStringLiteral("打印纪念册") : QStringLiteral("导出纪念册 (PDF)"));

    titleEdit = new QLineEdit(proposed.title, this);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setMinimumWidth(240);
    auto check = [this](QCheckBox*& box, const char* name, const QString& text, bool on) {
        box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
    };
    check(introduction, "introduction", QStringLiteral("学校班级简介"), proposed.includeIntroduction);
    check(teachers, "teachers", QStringLiteral("老师"), proposed.includeTeachers);
    check(classmates, "classmates", QStringLiteral("同学"), proposed.includeClassmates);
    check(campus, "campus", QStringLiteral("校园一角"), proposed.includeCampus);
    check(index, "index", QStringLiteral("姓名索引"), proposed.includeIndex);

    pageSize = new QComboBox(this);
    pageSize->setObjectName(QStringLiteral("pageSize"));
    pageSize->addItem(QStringLiteral("A4"), int(BookPageSize::A4));
    pageSize->addItem(QStringLiteral("A5"), int(BookPageSize::A5));
    pageSize->addItem(QStringLiteral("Letter"), int(BookPageSize::Letter));
    pageSize->setCurrentIndex(pageSize->findData(int(proposed.pageSize)));
    layout = new QComboBox(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->addItem(QStringLiteral("每页一人"), int(ClassmateLayout::OnePerPage));
    layout->addItem(QStringLiteral("每页两人"), int(ClassmateLayout::TwoPerPage));
    layout->setCurrentIndex(layout->findData(int(proposed.classmateLayout)));

    auto* parts = new QVBoxLayout;
    for (QCheckBox* box : {introduction, teachers, classmates, campus, index})
        parts->addWidget(box);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("书名："), titleEdit);
    form->addRow(QStringLiteral("内容："), parts);
    form->addRow(QStringLiteral("纸张："), pageSize);
    form->addRow(QStringLiteral("同学页："), layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(forPrinting ? QStringLiteral("预览…") : QStringLiteral("导出…"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A book without any part but its cover is not worth making.
    auto updateOk = [this, buttons] {
        bool any = false;
        for (QCheckBox* box : {introduction, teachers, classmates, campus})
            any = any || box->isChecked();
        buttons->button(QDialogButtonBox::Ok)->setEnabled(any);
    };
    for (QCheckBox* box : {introduction, teachers, classmates, campus})
        connect(box, &QCheckBox::toggled, this, updateOk);
    updateOk();

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

BookOptions BookDialog::options() const
{
    BookOptions o = m_proposed;
    o.title = titleEdit->text().trimmed();
    o.includeIntroduction = introduction->isChecked();
    o.includeTeachers = teachers->isChecked();
    o.includeClassmates = classmates->isChecked();
    o.includeCampus = campus->isChecked();
    o.includeIndex = index->isChecked();
    o.pageSize = BookPageSize(pageSize->currentData().toInt());
    o.classmateLayout = ClassmateLayout(layout->currentData().toInt());
    return o;
}

} // namespace mb
