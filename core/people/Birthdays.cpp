/*
 * Reads stored birthdays and places them relative to a given day. birthdayInYear maps a birthday
 * onto one year, and nextBirthday and both list filters build on it, so 29 February is treated the
 * same way everywhere. The filters return indices into the caller's list, so callers map results
 * back to their own people.
 */
#include "core/people/Birthdays.h"

#include <algorithm>

namespace mb {

QDate parseStoredBirthday(QStringView text)
{
    // Read by hand: QDate::fromString with a format costs microseconds, which a directory of 100,000 people pays on
    // every load, and it also takes single-digit fields, which the stored form never has.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return {};
    // Gives -1 at the first non-digit, so the single check below rejects any damaged field, as in
    // "20x4".
    auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    // Digits alone still allow days such as 2023-02-30; QDate::isValid rejects those.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return {};
    return QDate(year, month, day);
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
    // For a birthday on 5 March with today 6 March 2024, this year's date is past, so the result
    // is 5 March 2025.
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
        // away is never negative, since nextBirthday is on or after today; a negative `days`
        // therefore keeps no one.
        if (away <= days)
            out << UpcomingBirthday{i, next, int(away)};
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const UpcomingBirthday& a, const UpcomingBirthday& b) { return a.daysAway < b.daysAway; });
    return out;
}

} // namespace mb
