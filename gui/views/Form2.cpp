/*
 * Builds the teacher form on PersonView: nine one-line text boxes and a sex combo in the left
 * column, and the address box, two attachment boxes and two memo boxes on the right. It adds the
 * photo controls and a label array, then sets the Tab order and the Enter chain. Every rectangle
 * is in the same units as the 9750 by 5010 form size given to the base class.
 */
#include "gui/views/Form2.h"


#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mb {

Form2::Form2(AppState& state, QWidget* parent)
    : PersonView(state, RecordKind::Teacher, QStringLiteral("恩师资料"), QSize(9750, 5010), parent)
{
    setObjectName(QStringLiteral("Form2"));

    // Each control gets an object name; AttachmentController finds the fields it handles with
    // findChild by name.
    Text1 = addTextBox(QStringLiteral("Text1"), {1200, 840, 1695, 270}, QStringLiteral("姓名"));
    Combo1 = addSexCombo(QStringLiteral("Combo1"), {1200, 1200, 1695, 300}, QStringLiteral("性别"));
    Text2 = addTextBox(QStringLiteral("Text2"), {1200, 1560, 1695, 270}, QStringLiteral("执教课程"));
    Text3 = addTextBox(QStringLiteral("Text3"), {1200, 1920, 1695, 270}, QStringLiteral("生日"));
    Text4 = addTextBox(QStringLiteral("Text4"), {1200, 2280, 1695, 270}, QStringLiteral("QQ"));
    Text5 = addTextBox(QStringLiteral("Text5"), {1200, 2640, 1695, 270}, QStringLiteral("电话"));
    Text6 = addTextBox(QStringLiteral("Text6"), {1200, 3000, 1695, 270}, QStringLiteral("手机"));
    Text7 = addTextBox(QStringLiteral("Text7"), {1200, 3360, 1695, 270}, QStringLiteral("E-Mail"));
    Text8 = addTextBox(QStringLiteral("Text8"), {1200, 3720, 1695, 270}, QStringLiteral("工作单位"));
    Text9 = addTextBox(QStringLiteral("Text9"), {4320, 840, 1695, 270}, QStringLiteral("家庭住址"));
    Text10 = addTextBox(QStringLiteral("Text10"), {4320, 1200, 1695, 270}, QStringLiteral("语音留言"));
    Text11 = addTextBox(QStringLiteral("Text11"), {4320, 1560, 1695, 270}, QStringLiteral("视频留言"));
    Text12 = addMemoBox(QStringLiteral("Text12"), {4320, 2040, 1695, 975}, QStringLiteral("恩师留言"));
    Text13 = addMemoBox(QStringLiteral("Text13"), {4320, 3240, 1695, 1215}, QStringLiteral("备注"));

    // false, unlike Form4's true, leaves the photo frame out of the focus stops, and the Tab chain
    // below does not list Picture1.
    addPhotoControls({6120, 840, 3495, 3255}, false, {360, 240, 2535, 2775}, {4200, 120, 1575, 615},
                     {7560, 4200, 975, 255});

    // Fifteen labels: one for each of the fourteen field controls in screen order, then the photo
    // label.
    Label1 = addLabelArray(QStringLiteral("Label1"), {
        {u"姓名：", {240, 960, 855, 375}},       {u"性别：", {240, 1320, 855, 375}},
        {u"执教课程：", {240, 1680, 975, 375}},  {u"生日：", {240, 2040, 855, 375}},
        {u"QQ/ICQ：", {240, 2400, 855, 375}},    {u"电话：", {240, 2760, 855, 375}},
        {u"手机：", {240, 3120, 855, 375}},      {u"E-Mail：", {240, 3480, 855, 375}},
        {u"工作单位：", {240, 3840, 975, 375}},  {u"家庭住址：", {3240, 960, 975, 375}},
        {u"语音留言：", {3240, 1320, 975, 375}}, {u"视频留言：", {3240, 1680, 1095, 375}},
        {u"恩师留言：", {3240, 2040, 975, 375}}, {u"备注：", {3240, 3000, 855, 375}},
        {u"照片：", {6120, 600, 855, 375}},
    });
    labelFields();
    Label2 = addTitle(QStringLiteral("Label2"), QStringLiteral("老师资料编辑"), {3600, 120, 2775, 375});

    // Tab visits Text2 before Combo1, unlike the screen order, and ends at Command1.
    setTabChain({Text1, Text2, Combo1, Text3, Text4, Text5, Text6, Text7, Text8, Text9, Text10, Text11, Text12, Text13,
                 Command1});

    // The chain follows the fields as they are seen, left column then right; Text12 and Text13 keep Enter.
    setEnterChain({Text1, Combo1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9, Text10, Text11, Text12});
}

} // namespace mb
