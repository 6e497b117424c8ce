#pragma once

#include <QString>

#include <functional>

namespace mb {

// The texts of the status-bar ticker: a motto for panel 3 on every tick of Timer1 and a contact line for panel 2
// on every tick of Timer2. The main window owns the timers and the status bar and asks this class what to show.
class Ticker {
public:
    // A source of uniformly distributed 32-bit words.
    using Generator = std::function<quint32()>;

    // Draws from a generator seeded once from the system's entropy source.
    Ticker();
    // Draws from the given source (tests pass a seeded engine or a scripted sequence).
    explicit Ticker(Generator generator);

    // A whole number from 1 to 10, every value equally likely.
    int draw();

    // Panel 3: motto n of a fresh draw.
    QString mottoForTick();
    // Panel 2: the e-mail line for a draw of 1 to 5, the telephone line for 6 to 10.
    QString contactForTick();

    static QString motto(int n);
    static QString contactLine(int n);

    // Panel 1.
    static QString studioName();
    // Panel 2 before the first tick of Timer2 (full-width colon, unlike the e-mail line of a tick).
    static QString initialContactText();
    static QString emailAddress();
    static QString telephoneNumber();

    static constexpr int kMottoCount = 10;
    static constexpr int kMottoInterval = 3000; // ms, Timer1
    static constexpr int kContactInterval = 5000; // ms, Timer2

private:
    Generator m_generator;
};

} // namespace mb
