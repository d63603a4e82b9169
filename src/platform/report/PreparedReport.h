#pragma once
// The pages of a prepared report, kept for the preview and its exports. Each page is
// stored packed and compressed as soon as the layout completes it and unpacked only
// while it is drawn or read. Only the latest pages stay in memory; the older ones wait
// in a temporary file of the user's, so that a report of a hundred thousand rows takes
// little memory however long it is.

#include "platform/report/PageContent.h"

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <vector>

class QFile;

namespace platform::report {

class PreparedReport : public PageSink {
public:
    // Pages held in memory at most, about a megabyte of them.
    static constexpr std::size_t pagesInMemory = 256;

    PreparedReport();
    ~PreparedReport() override;
    PreparedReport(const PreparedReport&) = delete;
    PreparedReport& operator=(const PreparedReport&) = delete;

    const DocumentInfo& info() const { return info_; }
    const ReportResources& resources() const { return resources_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // 0-based.
    PageContent page(int index) const;
    // Bytes the pages and resources take in memory.
    std::size_t memoryBytes() const;
    // Pages that wait in the temporary file.
    int pagesInFile() const { return static_cast<int>(firstInMemory_); }

    // Starts over: the previous pages are dropped, and their file with them.
    void begin(const DocumentInfo& info) override;
    void addPage(const PageContent& page, const ReportResources& resources) override;
    void finish() override {}

private:
    struct StoredPage {
        QByteArray bytes; // empty once the page is in the file
        qint64 offset = 0;
        qint64 size = 0;
    };
    void moveOldestToFile();
    QByteArray storedBytes(std::size_t index) const;

    DocumentInfo info_;
    ReportResources resources_;
    std::vector<StoredPage> pages_;
    // Pages before this one are in the file; the file is only made for a long report.
    std::size_t firstInMemory_ = 0;
    std::unique_ptr<QFile> file_;
    bool fileFailed_ = false;
};

} // namespace platform::report
