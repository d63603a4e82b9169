/*
 * Answers questions about the local machine through POSIX calls, the resolver and /proc: the user,
 * the host's names and IPv4 addresses, memory and free disk space, plus the version text a library
 * function returns. Each function asks anew and keeps no state, so no order of calls is needed.
 * The host functions start from one gethostname helper, and two of them pass its answer to
 * getaddrinfo. Failures are not thrown: they come back as a fallback name, an empty value or zero
 * figures.
 */
#include "platform/sysinfo/SystemInfo.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

QByteArray hostName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    // One byte short of the buffer, so that a name cut by gethostname stays terminated.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QByteArray(buffer);
}

QString passwordEntryName(uid_t user)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no size; the search then starts with 1024 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles, 1024 to 2048 and so on, until it
        // reaches 1 MiB; a further ERANGE then ends in the empty answer below.
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_name == nullptr)
            return {};
        // pw_name points into the local buffer, so the text must be copied out before returning.
        return QString::fromLocal8Bit(found->pw_name);
    }
}

quint64 kibibytes(const QHash<QByteArray, quint64>& fields, const char* name)
{
    // /proc/meminfo counts in units of 1024 bytes. A field that was not read gives 0.
    return fields.value(QByteArray(name)) * 1024;
}

} // namespace

QString logonUserName()
{
    constexpr qsizetype maximumLength = 255;
    // The effective user decides, not the real one; USER is consulted only when the password
    // database gives no name.
    QString name = passwordEntryName(geteuid());
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(maximumLength);
}

QString computerName(int maxLength)
{
    // left() answers the whole string for a negative length, so the bound is raised to 0 first.
    return QString::fromLocal8Bit(hostName()).left(qMax(0, maxLength));
}

QString fullyQualifiedHostName()
{
    const QByteArray host = hostName();
    if (host.isEmpty())
        return {};
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &results) != 0)
        return QString::fromLocal8Bit(host);
    // Frees the resolver's list on every way out from here on.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> resultsOwner(results, &freeaddrinfo);
    const char* canonical = results != nullptr ? results->ai_canonname : nullptr;
    return QString::fromLocal8Bit(canonical != nullptr && canonical[0] != '\0' ? QByteArray(canonical) : host);
}

QStringList hostIPv4Addresses()
{
    const QByteArray host = hostName();
    if (host.isEmpty())
        return {};

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type, or the resolver repeats each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &results) != 0)
        return {};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> resultsOwner(results, &freeaddrinfo);

    QStringList addresses;
    for (const addrinfo* result = results; result != nullptr; result = result->ai_next) {
        if (result->ai_family != AF_INET || result->ai_addr == nullptr)
            continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr)
            continue;
        const QString address = QString::fromLatin1(text);
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

MemoryStatus memoryStatus()
{
    // Read whole: the kernel reports no size for this file.
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QByteArray, quint64> fields;
    const QByteArrayList lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        bool isNumber = false;
        // For "MemTotal:   16384 kB" the part after the colon simplifies to "16384 kB", whose
        // first word gives 16384.
        const quint64 value = line.mid(colon + 1).simplified().split(' ').value(0).toULongLong(&isNumber);
        if (isNumber)
            fields.insert(line.left(colon), value);
    }

    MemoryStatus status;
    status.totalPhysicalBytes = kibibytes(fields, "MemTotal");
    // The cap keeps the unsigned subtraction below from wrapping round.
    status.availablePhysicalBytes = qMin(kibibytes(fields, "MemAvailable"), status.totalPhysicalBytes);
    status.totalSwapBytes = kibibytes(fields, "SwapTotal");
    status.availableSwapBytes = qMin(kibibytes(fields, "SwapFree"), status.totalSwapBytes);
    if (status.totalPhysicalBytes > 0) {
        // Adding half the total rounds to the nearest percent: with 8000 in total and 3000
        // available, (500000 + 4000) / 8000 gives 63 for 62.5.
        const quint64 used = status.totalPhysicalBytes - status.availablePhysicalBytes;
        status.memoryLoadPercent = static_cast<int>((used * 100 + status.totalPhysicalBytes / 2)
                                                    / status.totalPhysicalBytes);
    }
    return status;
}

std::optional<quint64> freeDiskBytes(const QString& path)
{
    struct statvfs information{};
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &information) != 0)
        return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes, not f_bsize; both are widened before multiplying
    // so that the product is computed in 64 bits.
    return static_cast<quint64>(information.f_bavail) * static_cast<quint64>(information.f_frsize);
}

} // namespace platform

namespace platform {

QString libraryFileVersion(FileVersionFunction versionFunction)
{
    if (!versionFunction)
        return QString();
    const char* version = versionFunction();
    return version ? QString::fromUtf8(version).trimmed() : QString();
}

} // namespace platform
