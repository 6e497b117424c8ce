/*
 * Builds the book dialog, fills it with the caller's options with the last accepted choices put
 * over them, and reads the fields back as BookOptions. The constructor gets its starting values
 * from remembered(), which takes the cover facts through rememberedCover and every other option
 * from the user settings' "book" group. The year box follows the title through followTitle, and
 * m_askedYear holds the year typed while the title names none. accept() calls remember() before
 * closing, so the options read after an accepted dialog are also the ones the next dialog
 * proposes.
 */
#include "gui/book/BookDialog.h"

#include "core/book/CoverTitle.h"
#include "gui/book/CoverSettings.h"
#include "core/common/ServiceInterfaces.h"
#include "gui/platform/UserSettings.h"
#include "gui/platform/Accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mb {

namespace {

// The proposed options with what was chosen last time put over them.
BookOptions remembered(BookOptions options)
{
    // rememberedCover changes the four cover facts only when a title was kept, and otherwise
    // returns them as passed.
    const CoverFacts cover = rememberedCover({options.title, options.school, options.className, options.year});
    options.title = cover.title;
    options.school = cover.school;
    options.className = cover.className;
    options.year = cover.year;
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("book"));
    // The same "title" key decides for the cover facts and for the rest, so the options below are
    // read only once a cover was kept; each read below falls back to the proposed value when its
    // own key is missing.
    if (!settings.contains(QStringLiteral("title")))
        return options;
    options.coverImage = settings.value(QStringLiteral("coverImage"), options.coverImage).toString();
    options.includeIntroduction = settings.value(QStringLiteral("introduction"), options.includeIntroduction).toBool();
    options.includeTeachers = settings.value(QStringLiteral("teachers"), options.includeTeachers).toBool();
    options.includeClassmates = settings.value(QStringLiteral("classmates"), options.includeClassmates).toBool();
    options.includeCampus = settings.value(QStringLiteral("campus"), options.includeCampus).toBool();
    options.includeIndex = settings.value(QStringLiteral("index"), options.includeIndex).toBool();
    // Values another version wrote, or a hand-edited file, fall back to what was proposed.
    const int size = settings.value(QStringLiteral("pageSize"), int(options.pageSize)).toInt();
    // The comparison is on the enum's int values, so a stored number outside the span A4..Letter
    // leaves the proposed page size in place.
    if (size >= int(BookPageSize::A4) && size <= int(BookPageSize::Letter))
        options.pageSize = BookPageSize(size);
    const int layout = settings.value(QStringLiteral("layout"), int(options.classmateLayout)).toInt();
    // As with the page size, a layout number outside OnePerPage..SixPerPage keeps the proposed
    // layout.
    if (layout >= int(ClassmateLayout::OnePerPage) && layout <= int(ClassmateLayout::SixPerPage))
        options.classmateLayout = ClassmateLayout(layout);
    return options;
}

} // namespace

BookDialog::BookDialog(const BookOptions& given, bool forPrinting, FileDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_proposed(given)
{
    // The widgets show the remembered options, while m_proposed keeps the caller's own options, so
    // options() starts from what the caller gave.
    const BookOptions proposed = remembered(given);
    setObjectName(QStringLiteral("BookDialog"));
    setWindowTitle(forPrinting ? QStringLiteral("打印纪念册") : QStringLiteral("导出纪念册 (PDF)"));

    titleEdit = new QLineEdit(proposed.title, this);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setMinimumWidth(280);
    // School and class default to what the title names.
    const TitleFacts facts = titleFacts(proposed.title);
    // An empty school or class is filled from the title; a non-empty one is kept even when the
    // title names another.
    schoolEdit = new QLineEdit(proposed.school.isEmpty() ? facts.school : proposed.school, this);
    schoolEdit->setObjectName(QStringLiteral("schoolEdit"));
    classEdit = new QLineEdit(proposed.className.isEmpty() ? facts.className : proposed.className, this);
    classEdit->setObjectName(QStringLiteral("classEdit"));
    year = new QSpinBox(this);
    year->setObjectName(QStringLiteral("year"));
    // The box's value is not set here; followTitle sets it at the end of the constructor, from the
    // title's year or from m_askedYear.
    year->setRange(1900, 2200);
    year->setSuffix(QStringLiteral(" 届"));
    // A proposed year of 0 or less means none was given, and the current year is asked instead.
    m_askedYear = proposed.year > 0 ? proposed.year : QDate::currentDate().year();
    coverImage = new QLineEdit(proposed.coverImage, this);
    coverImage->setObjectName(QStringLiteral("coverImage"));
    coverImage->setPlaceholderText(QStringLiteral("校园一角的第一张照片"));
    coverImage->setClearButtonEnabled(true);
    chooseCover = new QPushButton(QStringLiteral("选择…"), this);
    chooseCover->setObjectName(QStringLiteral("chooseCover"));
    // dialogs is captured by reference, which is why it must outlive the dialog; a cancelled file
    // dialog gives no file and leaves the text as it was.
    connect(chooseCover, &QPushButton::clicked, this, [this, &dialogs] {
        if (const auto file = dialogs.openFile(QStringLiteral("封面图片"),
                                               QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif)"), coverImage->text()))
            coverImage->setText(*file);
    });

    // box is taken by reference, so each call stores the new check box in the member named by the
    // caller.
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
    // A value the combo box does not hold gives index -1, which leaves no item current.
    pageSize->setCurrentIndex(pageSize->findData(int(proposed.pageSize)));
    layout = new QComboBox(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->addItem(QStringLiteral("每页一人"), int(ClassmateLayout::OnePerPage));
    layout->addItem(QStringLiteral("每页两人"), int(ClassmateLayout::TwoPerPage));
    layout->addItem(QStringLiteral("每页六人（照片墙）"), int(ClassmateLayout::SixPerPage));
    layout->setCurrentIndex(layout->findData(int(proposed.classmateLayout)));

    auto* parts = new QVBoxLayout;
    for (QCheckBox* box : {introduction, teachers, classmates, campus, index})
        parts->addWidget(box);
    auto* cover = new QHBoxLayout;
    cover->addWidget(coverImage, 1);
    cover->addWidget(chooseCover);
    auto* form = new QFormLayout;
    // Every field is labelled by its caption, the cover's file box too, though it shares its row with a button.
    auto row = [this, form](const QString& caption, QWidget* field, QLayout* fieldRow = nullptr) {
        auto* label = new QLabel(caption, this);
        labelControl(label, field);
        if (fieldRow)
            form->addRow(label, fieldRow);
        else
            form->addRow(label, field);
    };
    row(QStringLiteral("书名："), titleEdit);
    row(QStringLiteral("学校："), schoolEdit);
    row(QStringLiteral("班级："), classEdit);
    row(QStringLiteral("毕业年份："), year);
    row(QStringLiteral("封面图片："), coverImage, cover);
    // The contents row holds a layout of check boxes rather than one field, so it gets a plain
    // text label with no control tied to it.
    form->addRow(QStringLiteral("内容："), parts);
    row(QStringLiteral("纸张："), pageSize);
    row(QStringLiteral("同学页："), layout);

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
    // This first call sets the button's state from the starting check boxes, before any toggle has
    // happened.
    updateOk();

    // A year the title names is the year; the box asks only when it names none.
    followTitle(titleEdit->text());
    // The followTitle call just above gave the box its first value and enabled state; from here
    // on, every change to the title repeats it.
    connect(titleEdit, &QLineEdit::textChanged, this, &BookDialog::followTitle);
    // Only a value set while the box is enabled is recorded. followTitle disables the box before
    // it shows a year the title names, so that year never reaches m_askedYear.
    connect(year, &QSpinBox::valueChanged, this, [this](int value) {
        if (year->isEnabled())
            m_askedYear = value;
    });

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

void BookDialog::followTitle(const QString& title)
{
    // A year of 0 means the title names no year.
    const int named = titleFacts(title).year;
    // The box is enabled or disabled before its value is set, because the valueChanged handler
    // checks the enabled state. For example, with a title naming 2020 and m_askedYear at 2024, the
    // box is disabled, shows 2020, and m_askedYear stays 2024. Once the title no longer names a
    // year, the box is enabled again and shows 2024.
    year->setEnabled(named == 0);
    year->setValue(named > 0 ? named : m_askedYear);
    year->setToolTip(named > 0 ? QStringLiteral("书名中已写明毕业年份") : QString());
}

BookOptions BookDialog::options() const
{
    // Starting from m_proposed means fields the dialog does not show keep the caller's values.
    BookOptions o = m_proposed;
    o.title = titleEdit->text().trimmed();
    o.school = schoolEdit->text().trimmed();
    o.className = classEdit->text().trimmed();
    // The year comes from m_askedYear, not from the box, so while the title names a year the box
    // shows that year but the options carry the one asked for.
    o.year = m_askedYear;
    o.coverImage = coverImage->text().trimmed();
    o.includeIntroduction = introduction->isChecked();
    o.includeTeachers = teachers->isChecked();
    o.includeClassmates = classmates->isChecked();
    o.includeCampus = campus->isChecked();
    o.includeIndex = index->isChecked();
    o.pageSize = BookPageSize(pageSize->currentData().toInt());
    o.classmateLayout = ClassmateLayout(layout->currentData().toInt());
    return o;
}

void BookDialog::remember() const
{
    const BookOptions o = options();
    // rememberCover writes the "title" key, which is what lets remembered() and rememberedCover
    // put these choices over the next proposal.
    rememberCover({o.title, o.school, o.className, o.year});
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("book"));
    settings.setValue(QStringLiteral("coverImage"), o.coverImage);
    settings.setValue(QStringLiteral("introduction"), o.includeIntroduction);
    settings.setValue(QStringLiteral("teachers"), o.includeTeachers);
    settings.setValue(QStringLiteral("classmates"), o.includeClassmates);
    settings.setValue(QStringLiteral("campus"), o.includeCampus);
    settings.setValue(QStringLiteral("index"), o.includeIndex);
    settings.setValue(QStringLiteral("pageSize"), int(o.pageSize));
    settings.setValue(QStringLiteral("layout"), int(o.classmateLayout));
}

void BookDialog::accept()
{
    // The choices are stored only on accept; a rejected dialog leaves the settings as they were.
    remember();
    QDialog::accept();
}

} // namespace mb
