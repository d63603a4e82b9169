#pragma once
// The four reports of a batch run, the program's exit codes, and what the process that
// makes one of the reports tells the run that started it.

#include <QString>

#include <span>

// The program's exit codes.
enum BatchExit : int { kFilesMade = 0, kFilesNotMade = 1, kArgumentsRefused = 2, kMailNotSent = 3 };

struct ReportKind {
    QString caption;        // the report's item in RadioGroup1
    QString fileBaseName;   // of its two files in the output folder
    const char* selection;  // the selection button the report uses
};

// In the order the files are named and mailed.
std::span<const ReportKind> batchReports();

// The report of that file base name; none for any other name.
const ReportKind* batchReport(const QString& fileBaseName);

// A report's process writes one line of each on its standard output, the tag first: the
// name of the company it was made for, then each file as it is made.
inline constexpr char kCompanyLine[] = "empresa\t";
inline constexpr char kFileLine[] = "archivo\t";
