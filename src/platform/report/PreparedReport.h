#pragma once
// The pages of a prepared report, kept for the preview and its exports. Each page is
// stored packed and compressed as soon as the layout completes it and unpacked only
// while it is drawn or read, so that a report of a hundred thousand rows stays small.

#include "platform/report/PageContent.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace platform::report {

class PreparedReport : public PageSink {
public:
    const DocumentInfo& info() const { return info_; }
    const ReportResources& resources() const { return resources_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // 0-based.
    PageContent page(int index) const;
    // Bytes the stored pages and resources take.
    std::size_t memoryBytes() const;

    // Starts over: the previous pages are dropped.
    void begin(const DocumentInfo& info) override;
    void addPage(const PageContent& page, const ReportResources& resources) override;
    void finish() override {}

private:
    DocumentInfo info_;
    ReportResources resources_;
    std::vector<QByteArray> pages_;
};

} // namespace platform::report
