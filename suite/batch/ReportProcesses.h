#pragma once
// A batch run: one process of this program for each report, all side by side (the module
// keeps its state per process, so two reports never share one), each started once the one
// before it has logged in, then the mail once every file is made. What the processes say
// is passed on in the reports' order, whichever ends first: the files on the standard
// output, the reasons on the standard error, a reason that several of them give told once.

#include "batch/BatchOptions.h"
#include "batch/BatchReports.h"

#include <QProcessEnvironment>
#include <QStringList>

// `arguments`: this program's own command line; `environment`: the one it was started
// with. Runs an event loop of its own until every process has ended.
BatchExit runReportProcesses(const BatchOptions& options, const QStringList& arguments,
                             const QProcessEnvironment& environment);
