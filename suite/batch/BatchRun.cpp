#include "batch/BatchRun.h"

#include "platform/paths/WriteFailure.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>

namespace {

// As the demo session writes dates; the boxes read what is typed in that format.
const QString kBoxDateFormat = QStringLiteral("dd/MM/yyyy");

// Goes to the standard error because makeReport() writes the paths of finished files to the
// standard output.
void printMessage(const QString& text)
{
    std::fprintf(stderr, "varsel-batch: %s\n", qUtf8Printable(text));
}

// A file of zero bytes counts as not made.
bool madeFile(const QString& filePath)
{
    const QFileInfo file(filePath);
    return file.isFile() && file.size() > 0;
}

} // namespace

BatchRun::BatchRun(BatchOptions options, LaunchSettings settings)
    : options_(std::move(options)), settings_(std::move(settings))
{
}

// loaded_ is set only once start() has given a form, so a run that never got that far has nothing
// to unload here.
BatchRun::~BatchRun()
{
    if (!loaded_)
        return;
    module_.unload();
    module_.close();
}

// The result is always false, so that a bool step can report and give up in one return statement.
bool BatchRun::fail(const QString& text)
{
    printMessage(text);
    return false;
}

// Searches all levels below the form; a control with the name but of another class counts as
// missing too. The caller gets null after the message and has to check for it.
template <class Control>
Control* BatchRun::control(const char* name)
{
    auto* found = form_->findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        fail(QStringLiteral("La ventana del módulo no tiene el control %1.").arg(QString::fromLatin1(name)));
    return found;
}

BatchExit BatchRun::run(const ReportKind& report)
{
    if (!startModule())
        return kFilesNotMade;
    if (const BatchExit company = chooseCompany(); company != kFilesMade)
        return company;
    fillForm();
    return makeReport(report) ? kFilesMade : kFilesNotMade;
}

bool BatchRun::startModule()
{
    for (const QString& warning : settings_.warnings)
        printMessage(warning);
    if (!settings_.credentialKnown)
        return fail(QStringLiteral("El perfil de lanzamiento no guarda la clave del usuario; sin ventanas no se "
                                   "puede pedir. Guárdela en [Credencial] Clave de un perfil que solo su dueño pueda leer."));
    settings_.values.userCode = options_.userCode;
    const int errorsBefore = answerer_.errorCount();
    QString errorText;
    form_ = module_.start(settings_.modulePath, settings_.values, errorText);
    if (!form_)
        return fail(errorText);
    // Set before the errors are looked at, so that the destructor also unloads a module whose
    // start was refused.
    loaded_ = true;
    // A refused login or permission is told in a message box and leaves a form behind.
    return answerer_.errorCount() == errorsBefore
        || fail(QStringLiteral("El módulo no pudo iniciarse para el usuario %1.").arg(options_.userCode));
}

// As the user picks it in the company box; the box lists names, its codes are beside them.
BatchExit BatchRun::chooseCompany()
{
    auto* companies = control<QComboBox>("cmbEmpresa");
    if (!companies)
        return kFilesNotMade;
    const QStringList codes = companies->property("Codigos").toStringList();
    if (codes.isEmpty()) {
        fail(QStringLiteral("El usuario %1 no tiene empresas.").arg(options_.userCode));
        return kFilesNotMade;
    }
    const int index = options_.companyCode ? static_cast<int>(codes.indexOf(QString::number(*options_.companyCode))) : 0;
    if (index < 0) {
        fail(QStringLiteral("La empresa %1 no está entre las del usuario %2 (%3).")
                 .arg(*options_.companyCode)
                 .arg(options_.userCode, codes.join(QStringLiteral(", "))));
        return kArgumentsRefused;
    }
    // Told at once: the run waits for it to start the other reports.
    std::printf("%s%s\n", kCompanyLine, qUtf8Printable(companies->itemText(index).trimmed()));
    std::fflush(stdout);
    if (index == companies->currentIndex())
        return kFilesMade;
    const int errorsBefore = answerer_.errorCount();
    companies->setCurrentIndex(index);
    emit companies->activated(index);
    return answerer_.errorCount() == errorsBefore ? kFilesMade : kFilesNotMade;
}

void BatchRun::fillForm()
{
    // The first of each pair is the box's object name; 3 May 2024 is typed as 03/05/2024.
    const std::pair<const char*, QString> texts[] = {
        {"EdtTitulo", options_.subtitle},
        {"EdtFecInic", options_.periodStart.toString(kBoxDateFormat)},
        {"EdtFecFina", options_.periodEnd.toString(kBoxDateFormat)},
    };
    for (const auto& [name, text] : texts) {
        if (auto* box = control<QLineEdit>(name))
            box->setText(text);
    }
    // Every report goes on to its workbook once its preview is closed.
    if (auto* exportToo = control<QCheckBox>("chkReportes"))
        exportToo->setChecked(true);
}

bool BatchRun::makeReport(const ReportKind& report)
{
    auto* kinds = control<QGroupBox>("RadioGroup1");
    auto* selection = control<QAbstractButton>(report.selection);
    auto* accept = control<QAbstractButton>("BitBtnAcepta");
    if (!kinds || !selection || !accept)
        return false;
    QRadioButton* item = nullptr;
    for (QRadioButton* each : kinds->findChildren<QRadioButton*>()) {
        if (each->text() == report.caption)
            item = each;
    }
    if (!item)
        return fail(QStringLiteral("La ventana del módulo no ofrece el reporte «%1».").arg(report.caption.trimmed()));

    const QDir folder(options_.outputFolder);
    const QString pdfFile = folder.absoluteFilePath(report.fileBaseName + QStringLiteral(".pdf"));
    const QString workbookFile = folder.absoluteFilePath(report.fileBaseName + QStringLiteral(".xlsx"));
    // A file left from an earlier run must not pass for one made now.
    QFile::remove(pdfFile);
    QFile::remove(workbookFile);
    answerer_.setTargets(pdfFile, workbookFile);

    // A report that fails leaves none of its files: one cut short (a full disk) must not
    // pass for a report, nor the workbook of a report whose PDF is missing.
    const auto failed = [&](const QString& text) {
        QFile::remove(pdfFile);
        QFile::remove(workbookFile);
        if (platform::folderIsFull(options_.outputFolder))
            return fail(QStringLiteral("%1 No queda espacio en el disco de la carpeta %2: se quitaron los archivos "
                                       "que no se pudieron terminar.")
                            .arg(text, options_.outputFolder));
        return fail(text);
    };
    const int errorsBefore = answerer_.errorCount();
    item->click();
    if (!selection->isVisible() || !selection->isEnabled() || !accept->isEnabled())
        return fail(QStringLiteral("El usuario %1 no puede generar el reporte «%2».")
                        .arg(options_.userCode, report.caption.trimmed()));
    // The selection dialog, then the preview and the export: each waits for its answer.
    selection->click();
    if (answerer_.errorCount() != errorsBefore)
        return failed(QStringLiteral("No se generó el reporte «%1».").arg(report.caption.trimmed()));
    accept->click();
    if (answerer_.errorCount() != errorsBefore)
        return failed(QStringLiteral("No se generó el reporte «%1».").arg(report.caption.trimmed()));
    for (const QString& file : {pdfFile, workbookFile}) {
        if (!madeFile(file))
            return failed(QStringLiteral("El reporte «%1» no dejó el archivo %2.").arg(report.caption.trimmed(), file));
    }
    for (const QString& file : {pdfFile, workbookFile})
        std::printf("%s%s\n", kFileLine, qUtf8Printable(file));
    std::fflush(stdout);
    return true;
}
