#include "gui/platform/Accessibility.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace mb {

namespace {

class FocusMark : public QObject {
public:
    explicit FocusMark(QFrame* frame) : QObject(frame), m_frame(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_frame)
            return false;
        if (event->type() == QEvent::FocusIn && !m_marked) {
            m_style = m_frame->frameStyle();
            m_lineWidth = m_frame->lineWidth();
            m_palette = m_frame->palette();
            QPalette marked = m_palette;
            marked.setColor(QPalette::WindowText, m_palette.color(QPalette::Active, QPalette::Highlight));
            const int border = m_frame->frameWidth();
            m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            // The same border width keeps the frame's inside, where its pictures are placed, where it was.
            m_frame->setLineWidth(border);
            m_frame->setPalette(marked);
            m_marked = true;
        } else if (event->type() == QEvent::FocusOut && m_marked) {
            m_frame->setFrameStyle(m_style);
            m_frame->setLineWidth(m_lineWidth);
            m_frame->setPalette(m_palette);
            m_marked = false;
        }
        return false;
    }

private:
    QFrame* m_frame;
    bool m_marked = false;
    int m_style = 0;
    int m_lineWidth = 0;
    QPalette m_palette;
};

} // namespace

void showFocusOn(QFrame* frame)
{
    if (frame)
        frame->installEventFilter(new FocusMark(frame));
}

QString nameFromCaption(const QString& caption)
{
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" is a literal ampersand; a single "&" marks the access key.
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                name += caption[++i];
            continue;
        }
        name += caption[i];
    }
    name = name.trimmed();
    while (name.endsWith(u'：') || name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

void nameControl(QWidget* control, const QString& caption)
{
    if (!control)
        return;
    const QString name = nameFromCaption(caption);
    control->setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Linux screen readers are told a combo box's current text as its name and take what it is for from
        // its label; without one on the screen the description says it.
        if (combo->accessibleDescription().isEmpty())
            combo->setAccessibleDescription(name);
        if (combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        if (auto* edit = spin->findChild<QLineEdit*>())
            edit->setAccessibleName(name);
}

void labelFileDialog(QFileDialog* dialog)
{
    if (!dialog)
        return;
    // The object names are those of the dialog's own form; a platform's native dialog has none of them.
    const std::pair<const char*, const char*> pairs[] = {
        {"lookInLabel", "lookInCombo"}, {"fileNameLabel", "fileNameEdit"}, {"fileTypeLabel", "fileTypeCombo"}};
    for (const auto& [label, control] : pairs) {
        auto* caption = dialog->findChild<QLabel*>(QString::fromLatin1(label));
        auto* box = dialog->findChild<QWidget*>(QString::fromLatin1(control));
        if (caption && box && !caption->text().isEmpty())
            labelControl(caption, box);
    }
}

void labelControl(QLabel* label, QWidget* control)
{
    if (!label || !control)
        return;
    label->setBuddy(control);
    nameControl(control, label->text());
}

} // namespace mb
