#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

namespace mb {

// A stored birthday: exactly "yyyy-MM-dd". Empty or damaged text is no birthday (an invalid date).
QDate parseStoredBirthday(QStringView text);

// The day a birthday is kept in `year`. Someone born on 29 February keeps it on 28 February in other years: it
// stays in February, so the month filter and the coming-days filter agree.
QDate birthdayInYear(QDate birthday, int year);

// The coming day the birthday is kept, today included.
QDate nextBirthday(QDate birthday, QDate today);

struct UpcomingBirthday {
    int index;    // into the list given
    QDate date;   // the day it is kept
    int daysAway; // 0 for today

    bool operator==(const UpcomingBirthday&) const = default;
};

// Indices of the birthdays in today's month, by day of the month; equal days keep the order given. Invalid dates
// are left out.
QList<int> birthdaysThisMonth(const QList<QDate>& birthdays, QDate today);

// The birthdays kept from today to `days` days later, both ends included, by the coming date; equal dates keep the
// order given. Crosses the end of the year. Invalid dates are left out.
QList<UpcomingBirthday> upcomingBirthdays(const QList<QDate>& birthdays, QDate today, int days = 30);

} // namespace mb
