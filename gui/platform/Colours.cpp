/*
 * Keeps a label's text colour readable against its background. A helper object, owned by the
 * label, recolours the label once when it is made. It then recolours it again on each palette
 * change it sees on that label.
 */
#include "gui/platform/Colours.h"

#include "core/common/Contrast.h"

#include <QEvent>
#include <QLabel>

namespace mb {

namespace {

class ReadableText : public QObject {
public:
    // Parented to the label, so it is deleted with it; the filter is installed only after the
    // first colouring.
    ReadableText(QLabel* label, const QColor& wanted, double minimum)
        : QObject(label), m_label(label), m_wanted(wanted), m_minimum(minimum)
    {
        apply();
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette palette = m_label->palette();
        // readableOn takes the wanted colour, the window colour behind the label and the minimum
        // contrast.
        const QColor text = readableOn(m_wanted, palette.color(QPalette::Window), m_minimum);
        // Setting the colour is itself a palette change: only when it differs.
        if (palette.color(QPalette::WindowText) == text && palette.isBrushSet(QPalette::Active, QPalette::WindowText))
            return;
        palette.setColor(QPalette::WindowText, text);
        m_label->setPalette(palette);
    }

    QLabel* m_label;
    QColor m_wanted;
    double m_minimum;
};

} // namespace

void keepReadable(QLabel* label, const QColor& wanted, double minimum)
{
    // The new object belongs to the label through its QObject parent.
    new ReadableText(label, wanted, minimum);
}

} // namespace mb
