#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mb {

// The program's arguments, read before anything else starts: --help and --version are answered without a display,
// a window or a book; the Qt options that QApplication takes are let through to it; one classmate's page file
// (*.mbpage) opens only its fill-in window; anything else is refused.

struct CommandLineOption {
    QString name;         // as typed after one dash (Qt's options) or two (the program's own)
    QString shortName;    // one letter after one dash, or empty
    bool takesValue = false;
    bool qtOption = false; // handled by QApplication
};

// Every option the program accepts, in the order --help lists them.
const QList<CommandLineOption>& commandLineOptions();

struct CommandLine {
    enum class Request { Start, Help, Version, UnknownOption, MissingValue, UnexpectedArgument };
    Request request = Request::Start;
    QString argument; // the argument refused, as given
    QString pageFile; // with Start: the page file to fill in, as given; empty: the book's window
};

// The ending of the page files the program opens from its command line.
bool isPageFileArgument(const QString& argument);

// Reads the arguments after the program's name. A refused argument wins over --help and --version, which win over
// a start; of the two, the first given is answered. One page file is taken; a second is refused.
CommandLine readCommandLine(const QStringList& arguments);

} // namespace mb
