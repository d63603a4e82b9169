/*
 * Turns the arguments of a batch run into checked options, then checks the folder and the database
 * file they name. Parsing stops at the first mistake and returns a message without options, so
 * options having a value is the one sign of success. It reads no file and takes the current day
 * from its caller; the disk is touched only by checkBatchFiles, which may also create the output
 * folder.
 */
#include "batch/BatchOptions.h"
#include "batch/BatchReports.h"

#include "platform/mail/HeaderEncoding.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Used only to write dates into messages; what the user types is read with the looser pattern
// below.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

// "d/M/yyyy" also takes the two-digit forms; the year must have its four digits.
std::optional<QDate> dateFromText(const QString& text)
{
    // 5/3/2024 and 05/03/2024 both give 5 March 2024, while 31/02/2024 gives an invalid date and
    // so no value.
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

BatchCommandLine parseBatchCommandLine(const QStringList& arguments, const QDate& today)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Genera los cuatro reportes de personal (PDF y libro de Excel) sin ventanas, "
                       "con el módulo cargado como lo carga el menú."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Muestra esta ayuda."));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Carpeta donde quedan los archivos."));
    const QCommandLineOption database(QStringLiteral("db"), QStringLiteral("Base de datos SQLite (por omisión, la de la raíz de la suite)."),
                                      QStringLiteral("archivo"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Código de la empresa (por omisión, la primera del usuario)."),
                                     QStringLiteral("código"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("Fecha inicial, dd/mm/aaaa (por omisión, el primer día del mes)."),
                                  QStringLiteral("fecha"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Fecha final, dd/mm/aaaa (por omisión, el último día del mes)."),
                                QStringLiteral("fecha"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Código del usuario (por omisión, DEMO)."),
                                  QStringLiteral("código"), QStringLiteral("DEMO"));
    const QCommandLineOption subtitle(QStringLiteral("subtitle"), QStringLiteral("Subtítulo de los reportes."),
                                      QStringLiteral("texto"));
    const QCommandLineOption mail(QStringLiteral("correo"),
                                  QStringLiteral("Envía los archivos en un correo a esta dirección (sección CORREO de Textos.ini)."),
                                  QStringLiteral("dirección"));
    // Given by the run to each process it starts, not by a person.
    QCommandLineOption onlyReport(QStringLiteral("informe"), QString(), QStringLiteral("nombre"));
    QCommandLineOption runRoot(QStringLiteral("raiz-de-la-corrida"), QString(), QStringLiteral("carpeta"));
    // The flag is set before addOptions, which stores copies: set later, it would not keep these
    // two out of the help text.
    for (QCommandLineOption* internal : {&onlyReport, &runRoot})
        internal->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, database, company, from, to, user, subtitle, mail, onlyReport, runRoot});

    BatchCommandLine result;
    // QCommandLineParser takes the first element of the list for the program's name, so it must be
    // there or DIR would be skipped in its place. Unlike process, parse does not end the program
    // on an error.
    if (!parser.parse(arguments)) {
        result.message = parser.errorText();
        return result;
    }
    // Help is answered before DIR is asked for, so --help works alone; an unknown option beside it
    // is still refused above.
    if (parser.isSet(help)) {
        result.message = parser.helpText();
        result.helpRequested = true;
        return result;
    }
    const QStringList folders = parser.positionalArguments();
    // For "salida a b" the message lists the surplus, "a b".
    if (folders.size() != 1) {
        result.message = folders.isEmpty() ? QStringLiteral("Falta la carpeta donde quedan los reportes (DIR).")
                                           : QStringLiteral("Sobran argumentos: %1.").arg(folders.mid(1).join(u' '));
        return result;
    }

    // Filled apart from the result and copied into it only at the end, so that every early return
    // leaves result.options empty.
    BatchOptions options;
    options.outputFolder = folders.constFirst();
    options.databaseFile = parser.value(database);
    options.userCode = parser.value(user).trimmed();
    options.subtitle = parser.value(subtitle);
    options.mailTo = parser.value(mail).trimmed();
    options.onlyReport = parser.value(onlyReport);
    options.runRoot = parser.value(runRoot);
    // The test is whether the option was given, not whether it has text: an empty name is refused
    // here, where it would otherwise mean the run for all reports.
    if (parser.isSet(onlyReport) && !batchReport(options.onlyReport)) {
        result.message = QStringLiteral("El reporte «%1» de --informe no existe.").arg(options.onlyReport);
        return result;
    }
    // Here too a blank address is put to the check when the option is given, instead of passing
    // for a run without mail.
    if (parser.isSet(mail) && !platform::mail::isPlainAddress(options.mailTo)) {
        result.message = QStringLiteral("La dirección de correo «%1» de --correo no es válida.").arg(parser.value(mail));
        return result;
    }
    // Without --user the parser supplies DEMO, so this catches only a code given as blank.
    if (options.userCode.isEmpty()) {
        result.message = QStringLiteral("El código de usuario no puede estar vacío.");
        return result;
    }
    // " 12 " is taken as 12; "0", "12a" and a number too large for an int are refused. When the
    // option is absent, companyCode stays without a value.
    if (parser.isSet(company)) {
        bool isNumber = false;
        const int code = parser.value(company).trimmed().toInt(&isNumber);
        if (!isNumber || code <= 0) {
            result.message = QStringLiteral("El código de empresa «%1» no es válido: debe ser un número positivo.")
                                 .arg(parser.value(company));
            return result;
        }
        options.companyCode = code;
    }

    // The last day is found by going to the first of the next month and one day back, which suits
    // every month length: on 15/02/2024 the period is 01/02/2024 to 29/02/2024.
    const QDate firstOfMonth(today.year(), today.month(), 1);
    options.periodStart = firstOfMonth;
    options.periodEnd = firstOfMonth.addMonths(1).addDays(-1);
    // Each option is paired with the date it replaces, so one given alone leaves the other at its
    // default.
    const std::pair<const QCommandLineOption*, QDate*> dates[] = {{&from, &options.periodStart},
                                                                  {&to, &options.periodEnd}};
    for (const auto& [option, date] : dates) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<QDate> given = dateFromText(parser.value(*option));
        if (!given) {
            result.message = QStringLiteral("La fecha «%1» de --%2 no es válida: escríbala como dd/mm/aaaa.")
                                 .arg(parser.value(*option), option->names().constFirst());
            return result;
        }
        *date = *given;
    }
    // Compared after the defaults are replaced, because a single given date can cross the other's
    // default: in February 2024, --from 01/03/2024 alone is refused. Equal dates pass as a period
    // of one day.
    if (options.periodStart > options.periodEnd) {
        result.message = QStringLiteral("La fecha inicial %1 es posterior a la final %2.")
                             .arg(options.periodStart.toString(kDateFormat), options.periodEnd.toString(kDateFormat));
        return result;
    }
    result.options = options;
    return result;
}

// The folder comes first, so it may have been created even when the database is then refused.
QString checkBatchFiles(const BatchOptions& options)
{
    if (!QDir().mkpath(options.outputFolder) || !QFileInfo(options.outputFolder).isDir())
        return QStringLiteral("No se puede crear la carpeta %1.").arg(options.outputFolder);
    if (!QFileInfo(options.outputFolder).isWritable())
        return QStringLiteral("No se puede escribir en la carpeta %1.").arg(options.outputFolder);
    if (options.databaseFile.isEmpty())
        return QString();

    // The server would create a database that is not there; an empty one is no use either.
    QFile database(options.databaseFile);
    if (!QFileInfo(options.databaseFile).isFile() || !database.open(QIODevice::ReadOnly))
        return QStringLiteral("No se puede leer la base de datos %1.").arg(options.databaseFile);
    // The length is given because the header's sixteenth byte is a zero, which would otherwise be
    // taken for the end of the text. A file shorter than that reads as fewer bytes and fails the
    // comparison.
    static const QByteArray sqliteHeader("SQLite format 3\0", 16);
    if (database.read(sqliteHeader.size()) != sqliteHeader)
        return QStringLiteral("El archivo %1 no es una base de datos SQLite.").arg(options.databaseFile);
    return QString();
}
