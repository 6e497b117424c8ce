#include "core/people/Birthdays.h"

#include <algorithm>

namespace mb {

QDate parseStoredBirthday(const QString& text)
{
    // fromString with a format also accepts single-digit fields; the stored form always has ten characters.
    if (text.size() != 10)
        return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

QDate birthdayInYear(QDate birthday, int year)
{
    if (birthday.month() == 2 && birthday.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 2, 28);
    return QDate(year, birthday.month(), birthday.day());
}

QDate nextBirthday(QDate birthday, QDate today)
{
    const QDate thisYear = birthdayInYear(birthday, today.year());
    return thisYear >= today ? thisYear : birthdayInYear(birthday, today.year() + 1);
}

QList<int> birthdaysThisMonth(const QList<QDate>& birthdays, QDate today)
{
    QList<int> out;
    for (int i = 0; i < birthdays.size(); ++i) {
        if (birthdays[i].isValid() && birthdays[i].month() == today.month())
            out << i;
    }
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return birthdays[a].day() < birthdays[b].day(); });
    return out;
}

QList<UpcomingBirthday> upcomingBirthdays(const QList<QDate>& birthdays, QDate today, int days)
{
    QList<UpcomingBirthday> out;
    for (int i = 0; i < birthdays.size(); ++i) {
        if (!birthdays[i].isValid())
            continue;
        const QDate next = nextBirthday(birthdays[i], today);
        const auto away = today.daysTo(next);
        if (away <= days)
            out << UpcomingBirthday{i, next, int(away)};
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const UpcomingBirthday& a, const UpcomingBirthday& b) { return a.daysAway < b.daysAway; });
    return out;
}

} // namespace mb
