#pragma once
// One batch run: the module loaded as the menu loads it, its form filled in and each of
// the four reports chosen, selected and accepted as a user does it, with the modal
// windows answered so that every report ends as a PDF and a workbook in the output folder.

#include "batch/BatchOptions.h"
#include "batch/ModalAnswerer.h"
#include "launch/LaunchProfile.h"
#include "launch/ModuleLibrary.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The program's exit codes.
enum BatchExit : int { kFilesMade = 0, kFilesNotMade = 1, kArgumentsRefused = 2, kMailNotSent = 3 };

struct ReportKind {
    QString caption;        // the report's item in RadioGroup1
    QString fileBaseName;   // of its two files in the output folder
    const char* selection;  // the selection button the report uses
};

class BatchRun {
public:
    BatchRun(BatchOptions options, LaunchSettings settings);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Runs inside the application's event loop, as the modal windows need one. The
    // reasons for anything but kFilesMade are on the standard error.
    BatchExit run();

private:
    bool startModule();
    // kArgumentsRefused for a company the user does not have.
    BatchExit chooseCompany();
    void fillForm();
    bool makeReport(const ReportKind& report);
    BatchExit mailFiles();
    bool fail(const QString& text);

    template <class Control>
    Control* control(const char* name);

    BatchOptions options_;
    LaunchSettings settings_;
    ModalAnswerer answerer_;
    ModuleLibrary module_;
    QPointer<QWidget> form_;
    bool loaded_ = false;
    QString companyName_;
};
