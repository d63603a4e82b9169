/*
 * Queries the notes a window lists and lays them out in a report shown in a modal preview. The
 * statement's parameters are answered by name from the request before the query opens, and one
 * without an answer stops the print. While the report is laid out, the engine asks back for three
 * values by name: the title, fixed for the whole report, and the attachments and alert line,
 * worked out from the note the dataset is on at that moment. The attachments query therefore runs
 * again for each such request.
 */
#include "NoteReport.h"

#include "notes/NotesQueries.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "platform/format/LetterCase.h"
#include "platform/preview/ReportPreview.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateReader.h"

#include <QDialog>
#include <QStringList>

#include <optional>

namespace vlunota {

namespace {

using platform::ClientDataSet;
using platform::Variant;

// The values the window gives each parameter of the statements it lists its notes with.
std::optional<QString> keyValue(const QString& parameter, const NotesRequest& request)
{
    // Names are compared in capitals, so pst_for_nota and PST_FOR_NOTA get the same answer.
    const QString name = parameter.toUpper();
    if (name == u"PST_FOR_NOTA" || name == u"P_FOR_NOTA")
        return notes::likeKey(request.formKey);
    if (name == u"PST_USU_NOTA" || name == u"P_USU_NOTA" || name == u"USU_NOTA")
        return notes::likeKey(request.user);
    if (name == u"PST_CAM_NOTA" || name == u"P_CAM_NOTA")
        return notes::likeKey(request.fieldKey);
    if (name == u"PST_CON_CAMP" || name == u"P_CON_CAMP")
        return notes::likeKey(request.fieldValue);
    if (name == u"PST_TIP_ALER")
        return QStringLiteral("G");
    // This name takes the form key through upperCase, not likeKey as PST_FOR_NOTA does, so the two
    // are not interchangeable in a statement.
    if (name == u"FOR_NOTA")
        return platform::upperCase(request.formKey);
    // No answer differs from an empty one: openNotes refuses the statement instead of running it
    // with a parameter left unset.
    return std::nullopt;
}

// The parameters are read once the command text is in place, and each has its value before the
// query opens. The first without an answer raises an error that names it, and the dataset stays
// closed.
void openNotes(ClientDataSet& notesList, const NotesRequest& request)
{
    notesList.setProviderName(QStringLiteral("DtsPGnNotas"));
    notesList.setReadOnly(true);
    notesList.setCommandText(request.commandText);
    platform::Params& params = notesList.params();
    for (int index = 0; index < params.count(); ++index) {
        const std::optional<QString> value = keyValue(params[index].name(), request);
        if (!value)
            throw platform::EDatabaseError(
                QStringLiteral("La nota no se puede imprimir: falta el valor de %1.").arg(params[index].name()));
        params[index].setAsString(*value);
    }
    notesList.open();
}

// One line per attached file of the note the layout is on: its description and its path.
QString attachmentLines(ClientDataSet& files, const ClientDataSet& notesList)
{
    // One dataset serves every note in turn, so the rows of the previous note are closed before
    // the parameters change.
    files.close();
    files.paramByName(QStringLiteral("PST_FOR_NOTA"))
        .setAsString(platform::upperCase(notesList.fieldByName(QStringLiteral("FOR_NOTA")).asString().trimmed()));
    files.paramByName(QStringLiteral("PIN_RMT_NOTA"))
        .setAsInteger(notesList.fieldByName(QStringLiteral("RMT_NOTA")).asInteger());
    files.open();
    QStringList lines;
    for (; !files.eof(); files.next()) {
        const QString description = files.fieldByName(QStringLiteral("DES_FILE")).asString().trimmed();
        const QString path = files.fieldByName(QStringLiteral("RUT_FILE")).asString().trimmed();
        // Description "Contrato" and path "/docs/c.pdf" give "Contrato: /docs/c.pdf"; with a blank
        // description the path stands alone.
        lines.append(description.isEmpty() ? path : description + QStringLiteral(": ") + path);
    }
    return lines.isEmpty() ? QStringLiteral("Sin archivos") : lines.join(u'\n');
}

// What an alert note asks for and by when; empty for a note without alert.
QString alertLine(const ClientDataSet& notesList)
{
    if (notesList.fieldByName(QStringLiteral("ALE_NOTA")).asString().trimmed() != u"S")
        return {};
    static const QStringList priorities = {QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")};
    // The priority is a zero-based position in the list: "1" prints as Media. A text that is no
    // number, or a position outside the list such as "3", is printed as it is stored.
    const platform::Field& priority = notesList.fieldByName(QStringLiteral("PRI_ALER"));
    bool known = false;
    const int index = priority.asString().trimmed().toInt(&known);
    QString line = QStringLiteral("Alerta: ") + notesList.fieldByName(QStringLiteral("FEC_ALER")).displayText().trimmed()
        + QStringLiteral("   Prioridad: ")
        + (known && index >= 0 && index < priorities.size() ? priorities[index] : priority.asString().trimmed());
    if (notesList.fieldByName(QStringLiteral("CUM_ALER")).asString().trimmed() == u"S")
        line += QStringLiteral("   (cumplida)");
    return line;
}

} // namespace

QString notesTitle(const NotesRequest& request)
{
    // The window's caption already names the field, when its notes are a field's.
    if (const QString title = request.windowTitle.trimmed(); !title.isEmpty())
        return QStringLiteral("Notas de ") + title;
    // Form key F1, field key COD and value 12 give "Notas de F1 - COD - 12". A blank field key
    // leaves out the value too, even when there is one.
    QStringList parts{request.formKey.trimmed()};
    if (!request.fieldKey.trimmed().isEmpty())
        parts << request.fieldKey.trimmed() << request.fieldValue.trimmed();
    return QStringLiteral("Notas de ") + parts.join(QStringLiteral(" - "));
}

void previewNotes(const std::shared_ptr<platform::AppServer>& server, const NotesRequest& request)
{
    ClientDataSet notesList;
    notesList.setRemoteServer(server);
    openNotes(notesList, request);

    // Only set up here; attachmentLines opens it once the report stands on a note.
    ClientDataSet files;
    files.setRemoteServer(server);
    files.setProviderName(QStringLiteral("DtsPGnNfile"));
    files.setReadOnly(true);
    files.setCommandText(notes::attachmentsSql());

    const QString title = notesTitle(request);
    // Declared after the datasets and the title, so that it is destroyed before what it points to
    // and what its handlers capture by reference.
    platform::report::ReportEngine report;
    report.setTemplate(platform::report::templateFromFile(QStringLiteral(":/VLuNota/nota.json")));
    report.setDataSet(QStringLiteral("Notas"), &notesList);
    report.onGetValue = [&](const QString& name) -> std::optional<Variant> {
        if (name.compare(QStringLiteral("Titulo"), Qt::CaseInsensitive) == 0)
            return Variant(title);
        if (name.compare(QStringLiteral("Archivos"), Qt::CaseInsensitive) == 0)
            return Variant(attachmentLines(files, notesList));
        if (name.compare(QStringLiteral("Alerta"), Qt::CaseInsensitive) == 0)
            return Variant(alertLine(notesList));
        // Tells the engine that the name is none of the three answered here.
        return std::nullopt;
    };
    report.onPreview = [&](QDialog& preview) { preview.setWindowTitle(title); };
    report.prepare();
    platform::report::showPreview(report);
}

} // namespace vlunota
