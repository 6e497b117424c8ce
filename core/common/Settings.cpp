#include "core/common/Settings.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace mb {

namespace {
constexpr char kPasswordVariable[] = "MEMORYBOOK_DB_PASSWORD";

// Where the environment the process started with lies: the block the kernel shows in /proc/PID/environ, fields
// env_start and env_end of /proc/self/stat. Nothing when /proc cannot tell.
std::optional<std::pair<quintptr, quintptr>> startingEnvironment()
{
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray text;
    char chunk[512];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    ::close(fd);
    // The command's name (field 2) may hold spaces and parentheses: count the fields after its closing one.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).trimmed().split(' ');
    constexpr qsizetype kFirst = 3, kEnvStart = 50, kEnvEnd = 51;
    if (fields.size() <= kEnvEnd - kFirst)
        return std::nullopt;
    bool startOk = false;
    bool endOk = false;
    const quintptr start = fields[kEnvStart - kFirst].toULongLong(&startOk);
    const quintptr end = fields[kEnvEnd - kFirst].toULongLong(&endOk);
    // Zeros when the kernel hides them.
    if (!startOk || !endOk || start == 0 || end <= start)
        return std::nullopt;
    return std::make_pair(start, end);
}

// Overwrites the value of every `name=` entry in the starting environment block with zeros. unsetenv only drops
// the C library's pointer to it: the bytes stay there, readable in /proc/PID/environ for the process's life. The
// whole block is walked, not just what getenv finds, so that a value replaced or removed before is wiped too.
// Values that the process set itself live in the C library's own memory and are none of this.
void wipeFromStartingEnvironment(const char* name)
{
    const std::optional<std::pair<quintptr, quintptr>> block = startingEnvironment();
    if (!block)
        return;
    char* const begin = reinterpret_cast<char*>(block->first);
    char* const end = reinterpret_cast<char*>(block->second);
    const std::size_t nameLength = std::strlen(name);
    for (char* entry = begin; entry < end;) {
        const std::size_t room = static_cast<std::size_t>(end - entry);
        const std::size_t length = ::strnlen(entry, room);
        if (length > nameLength && std::memcmp(entry, name, nameLength) == 0 && entry[nameLength] == '=')
            ::explicit_bzero(entry + nameLength + 1, length - nameLength - 1);
        entry += length + 1;
    }
}
} // namespace

QString defaultDatabasePassword()
{
    return QStringLiteral("tulwen");
}

QString takeDatabasePassword()
{
    const QString fromEnvironment = qEnvironmentVariable(kPasswordVariable);
    wipeFromStartingEnvironment(kPasswordVariable);
    qunsetenv(kPasswordVariable);
    return fromEnvironment.isEmpty() ? defaultDatabasePassword() : fromEnvironment;
}

} // namespace mb
