#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

class QTextDocument;

namespace mb {

// One teacher, classmate or campus corner as the book prints it: its text columns by name, and its photo as a
// device to read from, so that a large photo is never copied whole into memory.
class BookRecord {
public:
    BookRecord() = default;
    BookRecord(BookRecord&&) noexcept = default;
    BookRecord& operator=(BookRecord&&) noexcept = default;

    // The column's text without surrounding blanks; empty when the column is empty or absent.
    QString text(const QString& column) const { return m_texts.value(column); }
    void setText(const QString& column, const QString& value) { m_texts.insert(column, value.trimmed()); }

    // A readable, random-access device over the photo's bytes; null when there is no photo.
    QIODevice* photo() const { return m_photo.get(); }
    void setPhoto(std::unique_ptr<QIODevice> photo) { m_photo = std::move(photo); }

    // The photo scaled to fit the screen-copy bound, as the book keeps it beside a large photo; empty when it keeps
    // none or the source was not asked for copies.
    const QByteArray& screenCopy() const { return m_screenCopy; }
    void setScreenCopy(QByteArray copy) { m_screenCopy = std::move(copy); }

private:
    QHash<QString, QString> m_texts;
    std::unique_ptr<QIODevice> m_photo;
    QByteArray m_screenCopy;
};

// Where the printed book takes its contents from. Records are handed out one at a time, so that the book never
// holds more than one of them (and its photo) in memory.
class BookSource {
public:
    enum class Section { Teachers, Classmates, Campus };

    virtual ~BookSource() = default;

    // How many records the section holds (for progress); campus corners count only those with a text or a photo.
    virtual Result<int> count(Section section) = 0;

    // Hands each record of the section to visit, in the book's order, until visit returns false. The record and
    // its photo device are valid only during the call. A failure to read stops the walk and is returned.
    virtual Status forEach(Section section, const std::function<bool(const BookRecord&)>& visit) = 0;

    // Loads the school introduction with its formatting into document; a book without one leaves it empty.
    virtual Status loadIntroduction(QTextDocument* document) = 0;
};

} // namespace mb
