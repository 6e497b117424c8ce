/*
 * Stands in for the program's file, colour and font dialogs: each call takes the next answer from
 * its own queue, and an empty queue answers with no value, as a cancelled dialog would. Open and
 * save calls are recorded in order so a test can check the title, filter and folder asked; colour
 * and font calls are not recorded.
 */
#pragma once

#include "core/common/ServiceInterfaces.h"

#include <QList>
#include <QQueue>
#include <QString>

namespace mb {

// Answers dialogs from queues; an empty queue is a cancelled dialog. Records what was asked.
class FakeFileDialogs : public FileDialogs {
public:
    struct Request {
        QString title;
        QString filter;
        QString folder;
    };

    std::optional<QString> openFile(const QString& title, const QString& filter, const QString& folder) override
    {
        requests.append({title, filter, folder});
        if (files.isEmpty())
            return std::nullopt;
        return files.dequeue();
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& proposed) override
    {
        // The proposed path goes into the folder field, so requests lists open and save calls
        // together in the order they came.
        requests.append({title, filter, proposed});
        if (savePaths.isEmpty())
            return std::nullopt;
        return savePaths.dequeue();
    }
    std::optional<QColor> color(const QColor&) override
    {
        if (colors.isEmpty())
            return std::nullopt;
        return colors.dequeue();
    }
    std::optional<QFont> font(const QFont&) override
    {
        if (fonts.isEmpty())
            return std::nullopt;
        return fonts.dequeue();
    }

    QQueue<QString> files;
    QQueue<QString> savePaths; // answers of saveFile
    QQueue<QColor> colors;
    QQueue<QFont> fonts;
    QList<Request> requests;
};

} // namespace mb
