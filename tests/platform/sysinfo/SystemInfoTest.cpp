/*
 * Checks the facts read from the running machine: user, host name, addresses, memory and free disk
 * space. The real values differ from one machine to the next, so the tests compare them with what
 * Qt reports or with each other, for instance available against total memory, instead of with
 * fixed figures. A disk that cannot be asked about gives an empty optional rather than zero.
 */
#include "platform/sysinfo/SystemInfo.h"

#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <ostream>
#include <vector>

using namespace platform;

namespace {

TEST(SystemInfo, LogonUserNameIsSetAndWithinTheSuiteLimit)
{
    const QString name = logonUserName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 255);
}

TEST(SystemInfo, ComputerNameIsTheHostNameCutToTheRequestedLength)
{
    const QString hostName = QSysInfo::machineHostName();
    // With an empty host name every expected text below would be empty too and the cases would
    // prove nothing.
    ASSERT_FALSE(hostName.isEmpty());

    struct Case { const char* name; int maxLength; QString expected; };
    // The negative case expects an empty text written out, because QString::left(-1) would return
    // the whole name.
    const std::vector<Case> cases = {
        {"default length", 50, hostName.left(50)},
        {"one character", 1, hostName.left(1)},
        {"nothing", 0, QString()},
        {"negative means nothing", -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(computerName(c.maxLength), c.expected);
    }
    // Called without an argument, the limit is 50.
    EXPECT_EQ(computerName(), hostName.left(50));
}

TEST(SystemInfo, HostAddressesAreDistinctDottedIPv4)
{
    // An empty list passes: a machine without a network has nothing to parse and no duplicates.
    const QStringList addresses = hostIPv4Addresses();
    for (const QString& address : addresses) {
        in_addr parsed{};
        // inet_pton returns 1 only for a complete dotted address; 0 means that the text is
        // malformed.
        EXPECT_EQ(inet_pton(AF_INET, address.toLatin1().constData(), &parsed), 1) << address.toStdString();
    }
    // The set drops duplicates, so equal sizes mean that no address was listed twice.
    EXPECT_EQ(QSet<QString>(addresses.begin(), addresses.end()).size(), addresses.size());
}

TEST(SystemInfo, MemoryFiguresAreConsistent)
{
    const MemoryStatus status = memoryStatus();
    EXPECT_GT(status.totalPhysicalBytes, 0u);
    EXPECT_GT(status.availablePhysicalBytes, 0u);
    EXPECT_LE(status.availablePhysicalBytes, status.totalPhysicalBytes);
    // Swap has no check above zero, because a machine may run without any; 0 against 0 passes.
    EXPECT_LE(status.availableSwapBytes, status.totalSwapBytes);
    EXPECT_GE(status.memoryLoadPercent, 0);
    EXPECT_LE(status.memoryLoadPercent, 100);
}

TEST(SystemInfo, FreeDiskBytesIsKnownForExistingFoldersOnly)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    const std::optional<quint64> free = freeDiskBytes(folder.path());
    // The value is dereferenced next, so its absence has to end the test here.
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    // A folder below an existing one is not answered with the figures of its parent.
    EXPECT_EQ(freeDiskBytes(folder.filePath("no/existe")), std::nullopt);
    EXPECT_EQ(freeDiskBytes(QString()), std::nullopt);
}

} // namespace
