#include "batch/ReportProcesses.h"
#include "batch/ReportsMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QSet>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct ReportProcess {
    const ReportKind* report = nullptr;
    std::unique_ptr<QProcess> process;
    // Its standard output so far.
    QByteArray said;
    // The next report's process was started after it.
    bool handedOn = false;
    bool ended = false;
    // -1 when the process could not start or did not end by itself.
    int exitCode = -1;
};

class Messages {
public:
    void file(const QString& path) { std::printf("%s\n", qUtf8Printable(path)); }

    void reason(const QString& line)
    {
        if (told_.contains(line))
            return;
        told_.insert(line);
        std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    }

    void flush()
    {
        std::fflush(stdout);
        std::fflush(stderr);
    }

private:
    QSet<QString> told_;
};

QStringList linesOf(const QByteArray& text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

// The company's name as the first report's process gave it.
void passOn(ReportProcess& each, Messages& messages, QString& companyName)
{
    each.said += each.process->readAllStandardOutput();
    for (const QString& line : linesOf(each.said)) {
        if (line.startsWith(QLatin1String(kFileLine)))
            messages.file(line.mid(static_cast<qsizetype>(qstrlen(kFileLine))));
        else if (line.startsWith(QLatin1String(kCompanyLine)) && companyName.isEmpty())
            companyName = line.mid(static_cast<qsizetype>(qstrlen(kCompanyLine)));
    }
    for (const QString& line : linesOf(each.process->readAllStandardError()))
        messages.reason(line);
    if (each.exitCode < 0)
        messages.reason(QStringLiteral("varsel-batch: El reporte «%1» no terminó: %2")
                            .arg(each.report->caption.trimmed(), each.process->errorString()));
    messages.flush();
}

// The files stay in the folder whether or not the mail goes out.
BatchExit mailFiles(const BatchOptions& options, const QString& companyName)
{
    ReportsMail mail;
    mail.recipient = options.mailTo;
    mail.companyName = companyName;
    mail.periodStart = options.periodStart;
    mail.periodEnd = options.periodEnd;
    mail.made = QDate::currentDate();
    for (const ReportKind& report : batchReports()) {
        for (const char* extension : {".pdf", ".xlsx"})
            mail.files << QDir(options.outputFolder).filePath(report.fileBaseName + QLatin1String(extension));
    }
    if (const QString failure = mailReports(mail); !failure.isEmpty()) {
        // The reason is the server's or libcurl's as often as ours: it may end without a stop.
        std::fprintf(stderr, "varsel-batch: %s\n",
                     qUtf8Printable(QStringLiteral("No se envió el correo a %1: %2 Los archivos quedan en %3.")
                                        .arg(options.mailTo, failure.endsWith(u'.') ? failure : failure + u'.',
                                             options.outputFolder)));
        return kMailNotSent;
    }
    return kFilesMade;
}

} // namespace

BatchExit runReportProcesses(const BatchOptions& options, const QStringList& arguments,
                             const QProcessEnvironment& environment)
{
    QEventLoop loop;
    std::vector<ReportProcess> processes;
    std::size_t ended = 0;
    std::size_t passedOn = 0;
    Messages messages;
    QString companyName;
    // Each report's words are passed on once it and every report before it have ended.
    const auto end = [&](ReportProcess& each, int exitCode) {
        if (each.ended)
            return;
        each.ended = true;
        each.exitCode = exitCode;
        for (; passedOn < processes.size() && processes[passedOn].ended; ++passedOn)
            passOn(processes[passedOn], messages, companyName);
        if (++ended == processes.size())
            loop.quit();
    };

    processes.resize(batchReports().size());
    for (std::size_t index = 0; index < processes.size(); ++index) {
        ReportProcess& each = processes[index];
        each.report = &batchReports()[index];
        each.process = std::make_unique<QProcess>();
        each.process->setProcessEnvironment(environment);
        QObject::connect(each.process.get(), &QProcess::finished, &loop,
                         [&end, &each](int exitCode, QProcess::ExitStatus status) {
                             end(each, status == QProcess::NormalExit ? exitCode : -1);
                         });
        QObject::connect(each.process.get(), &QProcess::errorOccurred, &loop, [&end, &each](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                end(each, -1);
        });
    }
    const auto start = [&](ReportProcess& each) {
        each.process->start(QCoreApplication::applicationFilePath(),
                            arguments.mid(1) << QStringLiteral("--informe") << each.report->fileBaseName);
    };
    // Each process starts once the one before it has logged in, or has ended: the first to
    // open the database may set its journal mode, which no other may have it open for, and
    // a network server counts logins of one user still being checked as failures, turning
    // away those that come side by side.
    std::size_t started = 0;
    const auto startNext = [&] {
        if (started < processes.size())
            start(processes[started++]);
    };
    for (std::size_t index = 0; index + 1 < processes.size(); ++index) {
        ReportProcess& each = processes[index];
        const auto handOn = [&each, &startNext] {
            if (!each.handedOn) {
                each.handedOn = true;
                startNext();
            }
        };
        QObject::connect(each.process.get(), &QProcess::readyReadStandardOutput, &loop, [&each, handOn] {
            each.said += each.process->readAllStandardOutput();
            if (each.said.contains(kCompanyLine))
                handOn();
        });
        QObject::connect(each.process.get(), &QProcess::finished, &loop, handOn);
        QObject::connect(each.process.get(), &QProcess::errorOccurred, &loop, [handOn](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                handOn();
        });
    }
    startNext();
    if (ended < processes.size())
        loop.exec();

    bool everyReport = true;
    bool refused = false;
    for (const ReportProcess& each : processes) {
        everyReport = everyReport && each.exitCode == kFilesMade;
        refused = refused || each.exitCode == kArgumentsRefused;
    }
    if (!everyReport)
        return refused ? kArgumentsRefused : kFilesNotMade;
    return options.mailTo.isEmpty() ? kFilesMade : mailFiles(options, companyName);
}
