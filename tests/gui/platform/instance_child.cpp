// A start-up of the program on the book in the folder given, as main makes it, with a plain window for the main
// one. Prints one line for what it became:
//   "first"                               it has the book; later "activated minimized=M visible=V" each time a later
//                                         start brings its window to the front (minimised until then)
//   "second shown" / "second unanswered"  another program has the book; this one ends with 0
//   "error MESSAGE"                       the lock could not be made
#include "gui/platform/SingleInstance.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    mb::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.error().isEmpty()) {
        std::printf("error %s\n", qPrintable(instance.error()));
        return 1;
    }
    if (!instance.isFirst()) {
        std::printf("second %s\n", instance.reachedRunning() ? "shown" : "unanswered");
        return 0;
    }
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    instance.setWindow(&window);
    QObject::connect(&instance, &mb::SingleInstance::activated, [&window] {
        std::printf("activated minimized=%d visible=%d\n", window.isMinimized() ? 1 : 0, window.isVisible() ? 1 : 0);
        std::fflush(stdout);
    });
    std::printf("first\n");
    std::fflush(stdout);
    return QApplication::exec();
}
