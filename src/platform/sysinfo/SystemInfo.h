#pragma once
// What the suite asks the operating system about the workstation it runs on.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace platform {

// The user logged on to the workstation, at most 255 characters.
QString logonUserName();

// The workstation's host name, cut to maxLength characters.
QString computerName(int maxLength = 50);

// The host name as the resolver knows it in full (its canonical name), else the host name
// itself; empty when there is none.
QString fullyQualifiedHostName();

// Every IPv4 address of the host name as dotted text, in resolver order and without
// repeats; empty when the name does not resolve.
QStringList hostIPv4Addresses();

struct MemoryStatus {
    int memoryLoadPercent = 0;
    quint64 totalPhysicalBytes = 0;
    quint64 availablePhysicalBytes = 0;
    quint64 totalSwapBytes = 0;
    quint64 availableSwapBytes = 0;
};

// All zero when the kernel's figures cannot be read.
MemoryStatus memoryStatus();

// The bytes an unprivileged user can still write on the file system holding path;
// nothing when the path does not exist or cannot be examined.
std::optional<quint64> freeDiskBytes(const QString& path);

} // namespace platform

namespace platform {

// Each of our libraries exports its file version through this function,
// extern "C" const char* VarselFileVersion(void), as "major.minor.patch".
inline constexpr char kFileVersionSymbol[] = "VarselFileVersion";
using FileVersionFunction = const char* (*)();

// The file version a loaded library tells through that function; empty when the library
// has none (versionFunction null) or it answers nothing.
QString libraryFileVersion(FileVersionFunction versionFunction);

} // namespace platform
