#pragma once
// One report of a batch run, in a process of its own: the module loaded as the menu loads
// it, its form filled in and the report chosen, selected and accepted as a user does it,
// with the modal windows answered so that the report ends as a PDF and a workbook in the
// output folder.

#include "batch/BatchOptions.h"
#include "batch/BatchReports.h"
#include "batch/ModalAnswerer.h"
#include "launch/LaunchProfile.h"
#include "launch/ModuleLibrary.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class BatchRun {
public:
    BatchRun(BatchOptions options, LaunchSettings settings);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Runs inside the application's event loop, as the modal windows need one. The
    // reasons for anything but kFilesMade are on the standard error; the company and the
    // files made are told on the standard output (kCompanyLine, kFileLine).
    BatchExit run(const ReportKind& report);

private:
    bool startModule();
    // kArgumentsRefused for a company the user does not have.
    BatchExit chooseCompany();
    void fillForm();
    bool makeReport(const ReportKind& report);
    bool fail(const QString& text);

    template <class Control>
    Control* control(const char* name);

    BatchOptions options_;
    LaunchSettings settings_;
    ModalAnswerer answerer_;
    ModuleLibrary module_;
    QPointer<QWidget> form_;
    bool loaded_ = false;
};
