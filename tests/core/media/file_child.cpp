// Copies an attachment or saves the introduction in a process of its own, so that a test can give it a file size
// limit (a full disk) without limiting itself. Prints the outcome (its code and details); exits 0 on success.
#include "core/intro/DocumentFile.h"
#include "core/media/Attachments.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    mb::Status done;
    if (args.size() == 5 && args[1] == QLatin1String("attach")) {
        // attach SOURCE FOLDER NAME
        const mb::PlaceResult placed = mb::placeInFolder(args[2], args[3], args[4], nullptr, [] { return true; });
        done = placed.outcome == mb::PlaceOutcome::Failed ? placed.status : mb::Status::ok();
    } else if (args.size() == 4 && args[1] == QLatin1String("intro")) {
        // intro CHARACTERS PATH: an introduction of that many characters
        QTextDocument document;
        document.setPlainText(QString(args[2].toInt(), QChar(u'校')));
        done = mb::saveRtfFile(document, args[3]);
    } else {
        return 2;
    }
    std::fputs(qPrintable(done.toString()), stdout);
    return done ? 0 : 1;
}
