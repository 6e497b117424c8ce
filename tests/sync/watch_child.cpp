// Watches one page folder and prints a line for each report, for a script on the other side of a pipe:
//   watching FOLDER                          once, when the folder is being watched
//   report COUNT<TAB>PATH<TAB>PATH...        one line per report (UTF-8)
// Ends when its input closes, so that it never outlives the script that started it.
//   watch_child FOLDER [MAX_PAGE_BYTES]
#include "core/pages/PageFolderWatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: watch_child FOLDER [MAX_PAGE_BYTES]\n");
        return 2;
    }
    bool ok = true;
    const qint64 maxBytes = arguments.size() > 2 ? arguments.at(2).toLongLong(&ok) : 16 * 1024 * 1024;
    if (!ok || maxBytes <= 0) {
        std::fprintf(stderr, "watch_child: bad size bound\n");
        return 2;
    }

    mb::PageFolderWatcher watcher(arguments.at(1), maxBytes);
    QObject::connect(&watcher, &mb::PageFolderWatcher::pagesChanged, [](int count, const QStringList& paths) {
        const QByteArray line = "report " + QByteArray::number(count) + '\t' + paths.join(QLatin1Char('\t')).toUtf8();
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    std::printf("watching %s\n", watcher.folder().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
