// The prepared pages of a long report: the older ones wait in a temporary file that
// nobody else can see, and every page reads back as it was laid out.
#include "platform/report/PreparedReport.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace platform::report;

constexpr std::size_t kFrames = 100;

// A page that says which it is: frames at places of its own (as little alike as the
// rows of a real page, so that the page takes a kilobyte or so packed) and a rule of
// its own width.
PageContent numberedPage(int number)
{
    PageContent page;
    page.primitives.emplace_back(LineSegment{QPoint(0, number), QPoint(33500, number), number % 50});
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
        const auto mixed = static_cast<int>((static_cast<std::size_t>(number) * 7919U + frame * 104729U) % 30011U);
        page.primitives.emplace_back(RectangleBox{QRect(mixed, number, 1000 + mixed % 97, 500), 10, 0xFF808080U});
    }
    return page;
}

class TemporaryFolder {
public:
    TemporaryFolder() : before_(qgetenv("TMPDIR")) { qputenv("TMPDIR", folder_.path().toLocal8Bit()); }
    ~TemporaryFolder() { qputenv("TMPDIR", before_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    QStringList entries() const { return QDir(folder_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

private:
    QTemporaryDir folder_;
    QByteArray before_;
};

TEST(PreparedReportPages, ALongReportKeepsOnlyItsLatestPagesInMemoryAndReadsEveryPageBack)
{
    const TemporaryFolder temporary;
    PreparedReport report;
    report.begin(DocumentInfo{});
    const int count = static_cast<int>(PreparedReport::pagesInMemory) * 3;
    std::size_t largest = 0;
    for (int number = 0; number < count; ++number) {
        report.addPage(numberedPage(number), ReportResources{});
        largest = std::max(largest, report.memoryBytes());
    }
    EXPECT_EQ(report.pageCount(), count);
    EXPECT_EQ(report.pagesInFile(), count - static_cast<int>(PreparedReport::pagesInMemory));
    // What a page in memory takes, times the window, and the index of every page.
    const std::size_t onePage = [] {
        PreparedReport single;
        single.begin(DocumentInfo{});
        single.addPage(numberedPage(1), ReportResources{});
        return single.memoryBytes();
    }();
    EXPECT_GT(onePage, 500U);
    EXPECT_LT(largest, onePage * PreparedReport::pagesInMemory * 3 / 2);
    // The file has no name: nothing is left behind, whatever happens to the program.
    EXPECT_TRUE(temporary.entries().isEmpty()) << temporary.entries().join(u' ').toStdString();

    for (const int number : {0, 1, count / 2, count - static_cast<int>(PreparedReport::pagesInMemory) - 1,
                             count - static_cast<int>(PreparedReport::pagesInMemory), count - 1}) {
        SCOPED_TRACE(number);
        const PageContent page = report.page(number);
        ASSERT_EQ(page.primitives.size(), kFrames + 1);
        EXPECT_EQ(std::get<LineSegment>(page.primitives[0]).width, number % 50);
        EXPECT_EQ(std::get<RectangleBox>(page.primitives.back()).box,
                  std::get<RectangleBox>(numberedPage(number).primitives.back()).box);
    }

    report.begin(DocumentInfo{});
    EXPECT_EQ(report.pageCount(), 0);
    EXPECT_EQ(report.pagesInFile(), 0);
}

TEST(PreparedReportPages, AShortReportNeedsNoFile)
{
    const TemporaryFolder temporary;
    PreparedReport report;
    report.begin(DocumentInfo{});
    for (int number = 0; number < static_cast<int>(PreparedReport::pagesInMemory); ++number)
        report.addPage(numberedPage(number), ReportResources{});
    EXPECT_EQ(report.pagesInFile(), 0);
    EXPECT_EQ(std::get<LineSegment>(report.page(7).primitives[0]).from, QPoint(0, 7));
}

} // namespace
