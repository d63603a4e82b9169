#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "batch/DatabaseSuiteRoot.h"
#include "batch/ReportProcesses.h"
#include "launch/LaunchProfile.h"
#include "platform/app/ToolkitTranslations.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

QtMessageHandler toolkitHandler = nullptr;

// The offscreen platform says, window by window, what it cannot do (size hints, opening a
// document); that is known and no concern of the run's.
void withoutPlatformLimits(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    toolkitHandler(type, context, message);
}

int refuse(const QString& text)
{
    std::fprintf(stderr, "varsel-batch: %s\n", qUtf8Printable(text));
    return kArgumentsRefused;
}

} // namespace

int main(int argc, char** argv)
{
    // No window is ever shown, whatever the desktop offers.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // This program answers the module's dialogs itself; an unattended dialog log would
    // answer them first, with their default buttons, and no file would be saved.
    qunsetenv("VARSEL_DIALOG_LOG");
    // Nor is a workbook handed to the desktop: the batch saves each where it was asked to.
    qunsetenv("VARSEL_OPENER");
    toolkitHandler = qInstallMessageHandler(withoutPlatformLimits);
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("VarseL"));
    const auto spanishToolkitTexts = platform::installSpanishToolkitTexts();

    const BatchCommandLine commandLine = parseBatchCommandLine(application.arguments(), QDate::currentDate());
    if (commandLine.helpRequested) {
        std::printf("%s", qUtf8Printable(commandLine.message));
        return kFilesMade;
    }
    if (!commandLine.options)
        return refuse(commandLine.message + QStringLiteral("\nLas opciones se ven con: varsel-batch --help"));
    const BatchOptions& options = *commandLine.options;
    if (const QString problem = checkBatchFiles(options); !problem.isEmpty())
        return refuse(problem);

    // The profile of the user's suite root, as the menu reads it: the credential comes
    // from there, never from the command line.
    const QString profile = defaultProfilePath();
    if (!QFileInfo::exists(profile))
        return refuse(QStringLiteral("No existe el perfil de lanzamiento %1 (scripts/run lo crea).").arg(profile));
    // The processes of the reports read the profile of this same root.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::optional<DatabaseSuiteRoot> databaseRoot;
    if (!options.databaseFile.isEmpty() && options.runRoot.isEmpty()) {
        databaseRoot.emplace(options.databaseFile);
        if (!databaseRoot->errorText().isEmpty())
            return refuse(databaseRoot->errorText());
    }
    if (options.onlyReport.isEmpty()) {
        QStringList arguments = application.arguments();
        if (databaseRoot)
            arguments << QStringLiteral("--raiz-de-la-corrida") << databaseRoot->path();
        return runReportProcesses(options, arguments, environment);
    }
    if (!options.runRoot.isEmpty())
        qputenv("VARSEL_ROOT", QFile::encodeName(options.runRoot));
    LaunchSettings settings = readLaunchProfile(profile);

    BatchRun batch(options, std::move(settings));
    BatchExit result = kFilesNotMade;
    // The module starts from the running loop, as the menu starts it. The loop's own
    // result is not the run's: a module may ask to quit while it refuses to start.
    QTimer::singleShot(0, &application, [&batch, &result, &options] {
        result = batch.run(*batchReport(options.onlyReport));
        QCoreApplication::exit(result);
    });
    application.exec();
    return result;
}
