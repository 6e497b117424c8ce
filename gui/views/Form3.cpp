/*
 * Builds the classmate form the same way as Form2, but with a student number and a
 * most-respected-person field. It adds Text14 for a motto, a field Form3 declares itself, which is
 * registered with addExtraFields and labelled by hand. The photo controls sit at other positions,
 * and the Tab order runs differently from the Enter chain.
 */
#include "gui/views/Form3.h"

#include "gui/platform/Accessibility.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mb {

Form3::Form3(AppState& state, QWidget* parent)
    : PersonView(state, RecordKind::Classmate, QStringLiteral("同学资料"), QSize(9630, 5010), parent)
{
    setObjectName(QStringLiteral("Form3"));

    Text1 = addTextBox(QStringLiteral("Text1"), {1080, 840, 1695, 270}, QStringLiteral("姓名"));
    Combo1 = addSexCombo(QStringLiteral("Combo1"), {1080, 1200, 1695, 300}, QStringLiteral("性别"));
    Text2 = addTextBox(QStringLiteral("Text2"), {1080, 1560, 1695, 270}, QStringLiteral("学号"));
    Text3 = addTextBox(QStringLiteral("Text3"), {1080, 1920, 1695, 270}, QStringLiteral("生日"));
    Text4 = addTextBox(QStringLiteral("Text4"), {1080, 2280, 1695, 270}, QStringLiteral("QQ"));
    Text5 = addTextBox(QStringLiteral("Text5"), {1080, 2640, 1695, 270}, QStringLiteral("电话"));
    Text6 = addTextBox(QStringLiteral("Text6"), {1080, 3000, 1695, 270}, QStringLiteral("手机"));
    Text7 = addTextBox(QStringLiteral("Text7"), {1080, 3360, 1695, 270}, QStringLiteral("E-Mail"));
    Text8 = addTextBox(QStringLiteral("Text8"), {1080, 3720, 1695, 270}, QStringLiteral("最尊敬的人"));
    Text14 = addTextBox(QStringLiteral("Text14"), {1080, 4080, 1695, 270}, QStringLiteral("人生格言"));
    // Text14 is registered as an extra field right after it is created, before the right column is
    // built.
    addExtraFields({Text14});
    Text9 = addTextBox(QStringLiteral("Text9"), {4200, 840, 1695, 270}, QStringLiteral("家庭住址"));
    Text10 = addTextBox(QStringLiteral("Text10"), {4200, 1200, 1695, 270}, QStringLiteral("语音留言"));
    Text11 = addTextBox(QStringLiteral("Text11"), {4200, 1560, 1695, 270}, QStringLiteral("视频留言"));
    Text12 = addMemoBox(QStringLiteral("Text12"), {4200, 1920, 1695, 1215}, QStringLiteral("同学赠言"));
    Text13 = addMemoBox(QStringLiteral("Text13"), {4200, 3240, 1695, 1215}, QStringLiteral("备注"));

    addPhotoControls({6360, 1080, 3135, 3135}, false, {120, 120, 2655, 2895}, {5040, 240, 1095, 615},
                     {7320, 4320, 1455, 375});

    // Sixteen labels; the motto label comes last, at index 15.
    Label1 = addLabelArray(QStringLiteral("Label1"), {
        {u"姓名：", {120, 960, 855, 375}},       {u"性别：", {120, 1320, 855, 255}},
        {u"学号：", {120, 1680, 975, 255}},      {u"生日：", {120, 2040, 855, 255}},
        {u"QQ/ICQ：", {120, 2400, 855, 255}},    {u"电话：", {120, 2760, 855, 255}},
        {u"手机：", {120, 3120, 855, 375}},      {u"E-Mail：", {120, 3480, 855, 255}},
        {u"最尊敬的人：", {0, 3840, 1095, 255}}, {u"家庭住址：", {3120, 960, 975, 255}},
        {u"语音留言：", {3120, 1320, 975, 255}}, {u"视频留言：", {3120, 1680, 1095, 255}},
        {u"同学赠言：", {3120, 2040, 975, 375}}, {u"备注：", {3120, 3240, 855, 375}},
        {u"照片：", {6360, 840, 855, 375}},      {u"人生格言：", {0, 4200, 975, 255}},
    });
    labelFields();
    // Label1[15] is the motto label, and this pairs it with Text14.
    labelControl(Label1[15], Text14);
    Label2 = addTitle(QStringLiteral("Label2"), QStringLiteral("同学资料编辑"), {3600, 120, 2775, 495});

    // Tab runs from Text13 back up to Text1, then goes to Text14 and Command1, nearly the reverse
    // of the screen order.
    setTabChain({Text13, Text12, Text11, Text10, Text9, Text8, Text7, Text6, Text5, Text4, Text3, Combo1, Text2, Text1,
                 Text14, Command1});

    // The motto field sits below Text8 in the left column, so the chain visits it before the right column.
    setEnterChain({Text1, Combo1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text14, Text9, Text10, Text11, Text12});
}

} // namespace mb
