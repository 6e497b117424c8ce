#pragma once

#include "core/book/BookSource.h"
#include "core/intro/RtfReader.h"

#include <QBuffer>
#include <QList>
#include <QTextDocument>

#include <memory>
#include <utility>

// A book held in memory for the tests. It counts the photo devices alive at once, so that a test can tell that
// the book is made one record at a time, and it can fail on a chosen record like a damaged database would.
class MemoryBookSource : public mb::BookSource {
public:
    struct Row {
        QList<std::pair<QString, QString>> texts;
        QByteArray photo;
    };

    QList<Row> teachers;
    QList<Row> classmates;
    QList<Row> campus;
    QByteArray introduction; // RTF or plain text; empty: no introduction
    int failOnRecord = -1;   // the n-th record handed out (from 0) fails instead
    int maxPhotosAlive = 0;

    static Row person(const QString& name, QList<std::pair<QString, QString>> more = {}, QByteArray photo = {})
    {
        more.prepend({QStringLiteral("姓名"), name});
        return {std::move(more), std::move(photo)};
    }

    mb::Result<int> count(Section section) override
    {
        int n = 0;
        for (const Row& row : rows(section))
            n += section != Section::Campus || !row.photo.isEmpty() || !row.texts.isEmpty();
        return n;
    }

    mb::Status forEach(Section section, const std::function<bool(const mb::BookRecord&)>& visit) override
    {
        for (const Row& row : rows(section)) {
            if (m_handedOut++ == failOnRecord)
                return mb::Status::error(mb::Status::Code::SystemError, {.reason = QStringLiteral("读取时出错（测试）")});
            mb::BookRecord record;
            for (const auto& [column, value] : row.texts)
                record.setText(column, value);
            if (!row.photo.isEmpty())
                record.setPhoto(std::make_unique<CountedBuffer>(row.photo, *this));
            if (!visit(record))
                break;
        }
        return mb::Status::ok();
    }

    mb::Status loadIntroduction(QTextDocument* document) override
    {
        if (introduction.isEmpty())
            return mb::Status::ok();
        if (mb::looksLikeRtf(introduction))
            return mb::readRtf(introduction, document);
        document->setPlainText(QString::fromUtf8(introduction));
        return mb::Status::ok();
    }

private:
    class CountedBuffer : public QBuffer {
    public:
        CountedBuffer(const QByteArray& bytes, MemoryBookSource& owner) : m_owner(owner)
        {
            setData(bytes);
            open(QIODevice::ReadOnly);
            m_owner.maxPhotosAlive = qMax(m_owner.maxPhotosAlive, ++m_owner.m_photosAlive);
        }
        ~CountedBuffer() override { --m_owner.m_photosAlive; }

    private:
        MemoryBookSource& m_owner;
    };

    const QList<Row>& rows(Section section) const
    {
        switch (section) {
        case Section::Teachers:
            return teachers;
        case Section::Classmates:
            return classmates;
        case Section::Campus:
            return campus;
        }
        return teachers;
    }

    int m_handedOut = 0;
    int m_photosAlive = 0;
};
