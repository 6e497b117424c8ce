/*
 * Measures the longest stretch of text between line-break opportunities found by
 * QTextBoundaryFinder.
 */
#include "core/intro/LineBreaks.h"

#include <QTextBoundaryFinder>

namespace mb {

qsizetype longestUnbreakableRun(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype previous = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        longest = qMax(longest, at - previous);
        previous = at;
    }
    // The stretch after the last reported boundary counts too; empty text gives 0.
    return qMax(longest, text.size() - previous);
}

} // namespace mb
