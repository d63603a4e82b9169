#pragma once
// What a batch run is asked to produce: the folder the report files go to, the database,
// company and period they are made for, the user who makes them and the subtitle.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

struct BatchOptions {
    QString outputFolder;
    // Empty: the database the suite root registers for the report server.
    QString databaseFile;
    // None: the first of the user's companies.
    std::optional<int> companyCode;
    QDate periodStart;
    QDate periodEnd;
    QString userCode;
    QString subtitle;
    // Where the files are mailed as one message once made; empty: nowhere.
    QString mailTo;
    // The one report this process makes for the run that started it (the file base name);
    // empty: the run itself, which starts one such process for each report.
    QString onlyReport;
    // The suite root the run made for databaseFile, which that process serves from too, so
    // that every report reads the one root and names it alike in what it says.
    QString runRoot;
};

struct BatchCommandLine {
    // Empty when the command line is refused or asks for help.
    std::optional<BatchOptions> options;
    // Why it was refused, in the user's words, or the help text.
    QString message;
    bool helpRequested = false;
};

// The program's arguments, "DIR [--db FILE] [--company N] [--from DATE] [--to DATE]
// [--user CODE] [--subtitle TEXT] [--correo ADDRESS]" with dates as dd/mm/yyyy; the period defaults to the
// month of `today` and the user to DEMO.
BatchCommandLine parseBatchCommandLine(const QStringList& arguments, const QDate& today);

// The output folder, made when missing, and the database file: an empty text when both
// can be used, else what is wrong with them.
QString checkBatchFiles(const BatchOptions& options);
