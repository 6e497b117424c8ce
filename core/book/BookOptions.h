#pragma once

#include <QString>

#include <functional>

class QTextDocument;

namespace mb {

enum class BookPageSize { A4, A5, Letter };
enum class ClassmateLayout { OnePerPage, TwoPerPage, SixPerPage };

// Orders two names for the index: true when the first comes before the second.
using IndexOrder = std::function<bool(const QString&, const QString&)>;

// Told how far the work has come; returning false cancels it.
using BookProgress = std::function<bool(int done, int total)>;

// What goes into the printed book and how it looks. The cover is always there.
struct BookOptions {
    QString title; // empty: the first line of the school introduction, else the book's usual name
    bool includeIntroduction = true;
    bool includeTeachers = true;
    bool includeClassmates = true;
    bool includeCampus = true;
    bool includeIndex = true;
    BookPageSize pageSize = BookPageSize::A4;
    ClassmateLayout classmateLayout = ClassmateLayout::OnePerPage;
    int year = 0;        // on the cover when the title names none; 0: the current year
    QString school;      // on the cover under the title; may be empty
    QString className;   // on the cover beside the school; may be empty
    QString coverImage;  // a picture file for the cover; empty: the first campus corner with a photo
    IndexOrder nameOrder; // empty: by pinyin
};

// The title used when the options give none: the first non-empty line of the introduction, else "毕业纪念册".
QString defaultBookTitle(const QTextDocument& introduction);

// The year on the cover: the one the title names, else the options' year, else the current year.
int coverYear(const QString& title, int optionsYear);

// Pinyin order of Chinese names, surnames read as surnames: the order of the class directory (NameOrder).
IndexOrder pinyinOrder();

} // namespace mb
