#pragma once

#include "BenchRatios.h"

#include <QApplication>

namespace bench {

// main() of a benchmark that needs a Qt application (widgets, images): headless unless told otherwise. The ratios
// of those measured against a baseline follow the table.
inline int runWithApplication(int argc, char** argv, std::vector<Ratio> ratios = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runWithRatios(argc, argv, std::move(ratios));
}

} // namespace bench
