#pragma once

#include "core/common/CommandLine.h"

#include <QString>

// What the program answers on its command line: the help, the version and the refusals.
namespace mb::text {

struct CommandLineAnswer {
    int exitCode = 0;
    QString out; // for stdout
    QString err; // for stderr
};

QString commandLineHelp();
QString versionLine();
// The answer to everything but a start; a start has none (exit code 0, nothing to print).
CommandLineAnswer answerCommandLine(const CommandLine& command);

} // namespace mb::text
