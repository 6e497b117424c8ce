/*
 * Builds the campus-corner form directly on RecordView: one memo box, photo controls whose frame
 * takes focus, and three labels. Label2 is the buddy of the picture frame. editableControls names
 * only the memo and the button.
 */
#include "gui/views/Form4.h"

#include "gui/platform/Accessibility.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mb {

Form4::Form4(AppState& state, QWidget* parent)
    : RecordView(state, RecordKind::Campus, QStringLiteral("校园一角"), QSize(6930, 4905), parent)
{
    setObjectName(QStringLiteral("Form4"));

    Text1 = addMemoBox(QStringLiteral("Text1"), {120, 1080, 2655, 3735}, QStringLiteral("文字简介"));
    // Here the frame stays enabled and takes the focus in its turn.
    addPhotoControls({3000, 1080, 3855, 3255}, true, {720, 120, 2655, 3015}, {1800, 120, 1815, 975},
                     {4440, 4440, 975, 375});
    Label3 = addTitle(QStringLiteral("Label3"), QStringLiteral("校园风光编辑"), {1800, 120, 2775, 375});
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("文字简介"), {840, 720, 1215, 255});
    Label2 = addLabel(QStringLiteral("Label2"), QStringLiteral("校园风光"), {4560, 720, 855, 255});

    labelControl(Label1, Text1);
    Label2->setBuddy(Picture1);

    // Picture1 is a Tab stop here because the photo controls were added with true.
    setTabChain({Text1, Picture1, Command1});
}

// Picture1 is not in this list, although it is in the Tab chain.
QList<QWidget*> Form4::editableControls() const
{
    return {Text1, Command1};
}

} // namespace mb
