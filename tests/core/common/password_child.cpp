// Takes the password as the program does first thing at start, prints it (UTF-8 as hex), and waits until its input
// closes, so that the test can read this process's /proc/PID/environ from outside meanwhile.
#include "core/common/Settings.h"

#include <cstdio>

#include <unistd.h>

int main()
{
    const QString password = mb::takeDatabasePassword();
    std::printf("%s\n", password.toUtf8().toHex().constData());
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
