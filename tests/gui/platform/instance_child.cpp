// A start-up of the program on the book in the folder given, as main makes it, with a plain window for the main
// one, or with a modal question instead when the second argument is "dialog". Prints one line for what it became:
//   "first"                               it has the book; later "activated NAME minimized=M visible=V" each time a
//                                         later start brings the window ("window", minimised until then) or the
//                                         question ("question") to the front
//   "second shown" / "second unanswered"  another program has the book; this one ends with 0
//   "error MESSAGE"                       the lock could not be made
#include "gui/platform/SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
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
    // "dialog": a modal question comes first, as the password question does before the main window exists.
    const bool dialogFirst = argc == 3 && qstrcmp(argv[2], "dialog") == 0;
    QObject::connect(&instance, &mb::SingleInstance::activated, [](QWidget* shown) {
        std::printf("activated %s minimized=%d visible=%d\n", qPrintable(shown->objectName()),
                    shown->isMinimized() ? 1 : 0, shown->isVisible() ? 1 : 0);
        std::fflush(stdout);
    });
    std::printf("first\n");
    std::fflush(stdout);
    if (dialogFirst) {
        QDialog question;
        question.setObjectName(u"question"_qs);
        question.exec();
        return 0;
    }
    QWidget window;
    window.setObjectName(u"window"_qs);
    window.resize(200, 100);
    window.showMinimized();
    instance.setWindow(&window);
    return QApplication::exec();
}
