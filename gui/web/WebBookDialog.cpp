/*
 * Builds the web-book export dialog, which proposes options with the user's last choices put over
 * the ones it is given. It collects the options and, on acceptance, stores some of them for next
 * time. The constructor creates every control and then calls updateState once; after that,
 * updateState runs whenever a part box, the protect box, either password field or the title
 * changes. updateState keeps the year in step with the title and allows export only when a part is
 * chosen and the password rules hold. accept lets the dialog close only while export is allowed,
 * storing the cover facts and part choices first; passwords and personal details are never stored.
 */
#include "gui/web/WebBookDialog.h"

#include "core/book/CoverTitle.h"
#include "gui/book/CoverSettings.h"
#include "gui/platform/Accessibility.h"
#include "gui/platform/UserSettings.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mb {

namespace {

// Long enough that trying passwords against a copy of the site takes far too long.
constexpr int kShortestPassword = 8;

// The proposed options with what was chosen last time put over them: the cover's facts as the printed book keeps
// them, the parts from the web book's own group.
web::WebOptions remembered(web::WebOptions options)
{
    // The cover facts come back from rememberedCover and replace all four fields, whereas each
    // part flag below keeps the given value when the "web" group holds no key for it.
    const CoverFacts cover = rememberedCover({options.title, options.school, options.className, options.year});
    options.title = cover.title;
    options.school = cover.school;
    options.className = cover.className;
    options.year = cover.year;
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("web"));
    // The given value is the default, so a part never stored before keeps what the caller
    // proposed.
    options.includeIntroduction = settings.value(QStringLiteral("introduction"), options.includeIntroduction).toBool();
    options.includeTeachers = settings.value(QStringLiteral("teachers"), options.includeTeachers).toBool();
    options.includeClassmates = settings.value(QStringLiteral("classmates"), options.includeClassmates).toBool();
    options.includeCampus = settings.value(QStringLiteral("campus"), options.includeCampus).toBool();
    options.includeVoice = settings.value(QStringLiteral("voice"), options.includeVoice).toBool();
    options.includeVideo = settings.value(QStringLiteral("video"), options.includeVideo).toBool();
    return options;
}

} // namespace

WebBookDialog::WebBookDialog(const web::WebOptions& given, QWidget* parent) : QDialog(parent)
{
    const web::WebOptions proposed = remembered(given);
    setObjectName(QStringLiteral("WebBookDialog"));
    setWindowTitle(QStringLiteral("导出网页纪念册"));

    titleEdit = new QLineEdit(proposed.title, this);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setMinimumWidth(280);
    // School and class from the title are only a fallback: an empty proposed school takes
    // facts.school, a non-empty one stays as given.
    const TitleFacts facts = titleFacts(proposed.title);
    schoolEdit = new QLineEdit(proposed.school.isEmpty() ? facts.school : proposed.school, this);
    schoolEdit->setObjectName(QStringLiteral("schoolEdit"));
    classEdit = new QLineEdit(proposed.className.isEmpty() ? facts.className : proposed.className, this);
    classEdit->setObjectName(QStringLiteral("classEdit"));
    year = new QSpinBox(this);
    year->setObjectName(QStringLiteral("year"));
    year->setRange(1900, 2200);
    year->setSuffix(QStringLiteral(" 届"));
    // A year of 0 or less counts as unknown and becomes the current year; the spin box keeps any
    // value within 1900 to 2200.
    year->setValue(proposed.year > 0 ? proposed.year : QDate::currentDate().year());

    // The box is taken by reference so that the member pointer itself is set; each member is
    // created checked or not as given.
    auto check = [this](QCheckBox*& box, const char* name, const QString& text, bool on) {
        box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
    };
    check(introduction, "introduction", QStringLiteral("学校班级简介"), proposed.includeIntroduction);
    check(teachers, "teachers", QStringLiteral("老师"), proposed.includeTeachers);
    check(classmates, "classmates", QStringLiteral("同学"), proposed.includeClassmates);
    check(campus, "campus", QStringLiteral("校园一角"), proposed.includeCampus);
    check(voice, "voice", QStringLiteral("语音留言"), proposed.includeVoice);
    check(video, "video", QStringLiteral("视频留言"), proposed.includeVideo);
    // Never remembered: each export starts without them.
    check(phone, "phone", QStringLiteral("电话"), false);
    check(mobile, "mobile", QStringLiteral("手机"), false);
    check(qq, "qq", QStringLiteral("QQ"), false);
    check(email, "email", QStringLiteral("E-Mail"), false);
    check(address, "address", QStringLiteral("家庭住址"), false);
    check(birthday, "birthday", QStringLiteral("生日"), false);
    // Protection starts off, so updateState disables both password fields and hides the note.
    check(protect, "protect", QStringLiteral("用密码保护网页（没有密码什么也看不到）"), false);

    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    passwordAgain = new QLineEdit(this);
    passwordAgain->setObjectName(QStringLiteral("passwordAgain"));
    passwordAgain->setEchoMode(QLineEdit::Password);
    passwordNote = new QLabel(this);
    passwordNote->setObjectName(QStringLiteral("passwordNote"));
    passwordNote->setWordWrap(true);

    auto* form = new QFormLayout;
    // Each caption goes to labelControl with its field before the pair is added as a form row.
    auto row = [this, form](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        labelControl(label, field);
        form->addRow(label, field);
    };
    row(QStringLiteral("书名："), titleEdit);
    row(QStringLiteral("学校："), schoolEdit);
    row(QStringLiteral("班级："), classEdit);
    row(QStringLiteral("毕业年份："), year);

    auto* parts = new QGroupBox(QStringLiteral("内容"), this);
    auto* partsGrid = new QGridLayout(parts);
    const QList<QCheckBox*> partBoxes{introduction, teachers, classmates, campus, voice, video};
    // Two rows of three: the fifth box (i = 4, voice) goes to row 4 / 3 = 1, column 4 % 3 = 1.
    for (int i = 0; i < partBoxes.size(); ++i)
        partsGrid->addWidget(partBoxes[i], i / 3, i % 3);

    auto* details = new QGroupBox(QStringLiteral("个人资料（网页常被转发，默认不放）"), this);
    details->setObjectName(QStringLiteral("details"));
    auto* detailsGrid = new QGridLayout(details);
    const QList<QCheckBox*> detailBoxes{phone, mobile, qq, email, address, birthday};
    for (int i = 0; i < detailBoxes.size(); ++i)
        detailsGrid->addWidget(detailBoxes[i], i / 3, i % 3);

    auto* secret = new QGroupBox(QStringLiteral("密码"), this);
    auto* secretForm = new QFormLayout(secret);
    secretForm->addRow(protect);
    auto secretRow = [this, secretForm](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        labelControl(label, field);
        secretForm->addRow(label, field);
    };
    secretRow(QStringLiteral("密码："), password);
    secretRow(QStringLiteral("再输一次："), passwordAgain);
    secretForm->addRow(passwordNote);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    exportButton = buttons->button(QDialogButtonBox::Ok);
    exportButton->setText(QStringLiteral("导出…"));
    exportButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Only the four parts that decide anyPart, and the protect box, are connected; voice, video
    // and the detail boxes cannot change the export button's state.
    for (QCheckBox* box : {introduction, teachers, classmates, campus, protect})
        connect(box, &QCheckBox::toggled, this, &WebBookDialog::updateState);
    // The title is watched so that a year typed into it reaches the year box at once.
    for (QLineEdit* edit : {password, passwordAgain, titleEdit})
        connect(edit, &QLineEdit::textChanged, this, &WebBookDialog::updateState);

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(parts);
    column->addWidget(details);
    column->addWidget(secret);
    column->addWidget(buttons);
    // Runs after every control exists, because it reads the password fields, the note and the
    // export button. It sets their first enabled state.
    updateState();
}

void WebBookDialog::updateState()
{
    // A year the title names is the year.
    const int named = titleFacts(titleEdit->text()).year;
    // When the title names no year (0), the box is enabled again and keeps whatever value it last
    // held.
    if (named > 0)
        year->setValue(named);
    year->setEnabled(named == 0);

    const bool protecting = protect->isChecked();
    password->setEnabled(protecting);
    passwordAgain->setEnabled(protecting);
    QString note;
    bool passwordOk = true;
    if (protecting) {
        // Length is checked before the match, so "abc1234" (7 characters) reports the minimum even
        // when both fields agree. A mismatch is reported only once the first field has at least 8
        // characters.
        if (password->text().size() < kShortestPassword) {
            note = QStringLiteral("密码至少 %1 个字符。").arg(kShortestPassword);
            passwordOk = false;
        } else if (password->text() != passwordAgain->text()) {
            note = QStringLiteral("两次输入的密码不一样。");
            passwordOk = false;
        } else {
            note = QStringLiteral("请记住这个密码：忘了它，网页纪念册就再也打不开了。");
        }
    }
    passwordNote->setText(note);
    // Without protection the note is hidden and passwordOk stays true, so the password rules never
    // block export.
    passwordNote->setVisible(protecting);
    bool anyPart = false;
    for (QCheckBox* box : {introduction, teachers, classmates, campus})
        anyPart = anyPart || box->isChecked();
    // With only voice and/or video checked, anyPart is false and export stays disabled.
    exportButton->setEnabled(anyPart && passwordOk);
}

web::WebOptions WebBookDialog::options() const
{
    web::WebOptions o;
    // Text fields are trimmed; the password is not, and it is set only while protection is on,
    // otherwise o.password keeps its default.
    o.title = titleEdit->text().trimmed();
    o.school = schoolEdit->text().trimmed();
    o.className = classEdit->text().trimmed();
    o.year = year->value();
    o.includeIntroduction = introduction->isChecked();
    o.includeTeachers = teachers->isChecked();
    o.includeClassmates = classmates->isChecked();
    o.includeCampus = campus->isChecked();
    o.includeVoice = voice->isChecked();
    o.includeVideo = video->isChecked();
    o.details.phone = phone->isChecked();
    o.details.mobile = mobile->isChecked();
    o.details.qq = qq->isChecked();
    o.details.email = email->isChecked();
    o.details.address = address->isChecked();
    o.details.birthday = birthday->isChecked();
    if (protect->isChecked())
        o.password = password->text();
    return o;
}

void WebBookDialog::remember() const
{
    // Going through options() means the trimmed texts and the spin box's year (possibly the one
    // taken from the title) are what gets stored.
    const web::WebOptions o = options();
    rememberCover({o.title, o.school, o.className, o.year});
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("web"));
    settings.setValue(QStringLiteral("introduction"), o.includeIntroduction);
    settings.setValue(QStringLiteral("teachers"), o.includeTeachers);
    settings.setValue(QStringLiteral("classmates"), o.includeClassmates);
    settings.setValue(QStringLiteral("campus"), o.includeCampus);
    settings.setValue(QStringLiteral("voice"), o.includeVoice);
    settings.setValue(QStringLiteral("video"), o.includeVideo);
}

void WebBookDialog::accept()
{
    // Acceptance is refused whenever updateState has disabled export, so neither the stored
    // settings nor the caller ever see options that failed its checks.
    if (!exportButton->isEnabled())
        return;
    // Settings are stored before the dialog closes, so an export started from the result finds
    // them already stored.
    remember();
    QDialog::accept();
}

} // namespace mb
