/*
 * Holds the fixed table of reports a batch can make and finds one by the exact, case-sensitive
 * base name of its files.
 */
#include "batch/BatchReports.h"

#include <algorithm>

namespace {

// The trailing spaces in two captions must stay: makeReport compares the whole caption with the
// radio button's text.
const ReportKind kReports[] = {
    {QStringLiteral("Planta de Personal "), QStringLiteral("planta-de-personal"), "KSDBQbe1"},
    {QStringLiteral("Informe General Planta "), QStringLiteral("informe-general-planta"), "KSDBQbe1"},
    {QStringLiteral("Contratos"), QStringLiteral("contratos"), "KSDBQbe2"},
    {QStringLiteral("Encargos"), QStringLiteral("encargos"), "KSDBQbe3"},
};

} // namespace

std::span<const ReportKind> batchReports()
{
    return kReports;
}

const ReportKind* batchReport(const QString& fileBaseName)
{
    const auto found = std::find_if(std::begin(kReports), std::end(kReports),
                                    [&](const ReportKind& report) { return report.fileBaseName == fileBaseName; });
    return found == std::end(kReports) ? nullptr : &*found;
}
