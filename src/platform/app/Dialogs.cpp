#include "platform/app/Dialogs.h"

#include "platform/app/Application.h"
#include "platform/app/UnattendedDialogLog.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Not owned: whoever sets a script keeps it alive until it is replaced or cleared.
DialogScript* explicitScript = nullptr;
// Whether this copy of the service answers through the program's script (see
// followProgramScript).
bool followsProgramScript = false;

// The script is also kept on the application object, where a suite library's own copy of
// this service finds it.
constexpr char kProgramScriptProperty[] = "varselDialogScript";

// The pointer travels as an integer, so the property needs no registered metatype. A null script
// is stored as 0, which withdraws the earlier one; without an application object nothing is
// published.
void publishScript(DialogScript* script)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty(kProgramScriptProperty, QVariant::fromValue(reinterpret_cast<quintptr>(script)));
}

// Read afresh on each call, so a script the program sets or clears later takes effect at once. An
// unset property converts to 0 and so to null.
DialogScript* programScript()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application ? reinterpret_cast<DialogScript*>(application->property(kProgramScriptProperty).value<quintptr>())
                       : nullptr;
}

// A copy of the text that owns its characters: a literal of a suite library lives only
// as long as the library stays loaded.
QString owned(const QString& text) { return QString(text.constData(), text.size()); }

// Hands the program's script the requests of this copy, which the script may keep after
// the library that made them is released.
class ProgramScriptBridge : public DialogScript {
public:
    DialogAnswer answer(const DialogRequest& request) override
    {
        // Copying the request alone would still share the characters of its strings; the loop
        // replaces each listed text with a deep copy. A text field added to DialogRequest has to
        // be added to this list as well.
        DialogRequest copy = request;
        for (QString* text : {&copy.caption, &copy.text, &copy.objectName, &copy.fileDialog.title,
                              &copy.fileDialog.directory, &copy.fileDialog.fileName, &copy.fileDialog.filter,
                              &copy.fileDialog.defaultExtension})
            *text = owned(*text);
        return programScript()->answer(copy);
    }
};

// The order is the precedence: a script set in this copy wins over the program's, and that one
// over the unattended log.
DialogScript* activeScript()
{
    if (explicitScript)
        return explicitScript;
    // Testing programScript() here is what lets the bridge dereference it without a test of its
    // own.
    if (followsProgramScript && programScript()) {
        static ProgramScriptBridge bridge;
        return &bridge;
    }
    // Whether anybody is at the screen is decided once, when the first dialog comes.
    static const std::unique_ptr<UnattendedDialogLog> unattended = UnattendedDialogLog::fromEnvironment();
    // Null when there is no unattended log, which makes the callers show the real dialog.
    return unattended.get();
}

// Pairs beginModal() with endModal() on every way out, including an early return or an exception.
// Copying is disabled because a second destructor would lower the modal level twice.
class ModalScope {
public:
    ModalScope() { Application::instance().beginModal(); }
    ~ModalScope() { Application::instance().endModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

struct ButtonDescription {
    DialogButton button;
    ModalResult result;
    QMessageBox::StandardButton standard;
    QStringView text;
};

// In the toolkit's order, which is what "the first button" means.
constexpr ButtonDescription buttonDescriptions[] = {
    {DialogButton::Yes, ModalResult::Yes, QMessageBox::Yes, u"Sí"},
    {DialogButton::No, ModalResult::No, QMessageBox::No, u"No"},
    {DialogButton::Ok, ModalResult::Ok, QMessageBox::Ok, u"Aceptar"},
    {DialogButton::Cancel, ModalResult::Cancel, QMessageBox::Cancel, u"Cancelar"},
    {DialogButton::Abort, ModalResult::Abort, QMessageBox::Abort, u"Anular"},
    {DialogButton::Retry, ModalResult::Retry, QMessageBox::Retry, u"Reintentar"},
    {DialogButton::Ignore, ModalResult::Ignore, QMessageBox::Ignore, u"Ignorar"},
    {DialogButton::All, ModalResult::All, QMessageBox::YesToAll, u"Todos"},
};

// Ok wins, then Yes, then the first button in table order: Yes with No gives Yes, No with Cancel
// gives No, and Abort with Retry and Ignore gives Abort. An empty set counts as Ok.
ModalResult defaultResult(DialogButtons buttons)
{
    if (buttons.testFlag(DialogButton::Ok) || !buttons)
        return ModalResult::Ok;
    if (buttons.testFlag(DialogButton::Yes))
        return ModalResult::Yes;
    for (const ButtonDescription& description : buttonDescriptions) {
        if (buttons.testFlag(description.button))
            return description.result;
    }
    return ModalResult::Ok;
}

// mainForm() turns null once the form is destroyed; the active window then steps in, and it may be
// null as well, leaving the dialog without a parent.
QWidget* dialogParent()
{
    if (QWidget* form = Application::instance().mainForm())
        return form;
    return QApplication::activeWindow();
}

QString displayText(QString text)
{
    // Pairs go first: replacing single carriage returns before them would turn "a\r\nb" into
    // "a\n\nb", with an extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QMessageBox::Icon qtIcon(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::None: return QMessageBox::NoIcon;
    case DialogIcon::Error: return QMessageBox::Critical;
    case DialogIcon::Warning: return QMessageBox::Warning;
    case DialogIcon::Information: return QMessageBox::Information;
    case DialogIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

ModalResult showMessageBox(const DialogRequest& request)
{
    QMessageBox box(qtIcon(request.icon), request.caption, displayText(request.text),
                    QMessageBox::NoButton, dialogParent());
    // The module's texts are plain; one with a "<" must not turn into markup.
    box.setTextFormat(Qt::PlainText);
    if (!request.detail.isEmpty())
        box.setDetailedText(displayText(request.detail));
    const ModalResult preferred = defaultResult(request.buttons);
    std::vector<std::pair<const QAbstractButton*, ModalResult>> results;
    for (const ButtonDescription& description : buttonDescriptions) {
        if (!request.buttons.testFlag(description.button))
            continue;
        QPushButton* button = box.addButton(description.standard);
        button->setText(description.text.toString());
        results.emplace_back(button, description.result);
        if (description.result == preferred)
            box.setDefaultButton(button);
    }
    box.exec();
    for (const auto& [button, result] : results) {
        if (button == box.clickedButton())
            return result;
    }
    return ModalResult::Cancel;
}

// Fills in the defaults before choosing who answers, so a script sees the same caption and buttons
// a user would. The modal scope also opens first, so scripted answers raise the modal signals too.
ModalResult ask(DialogRequest request)
{
    if (!request.buttons)
        request.buttons = DialogButton::Ok;
    if (request.caption.isEmpty())
        request.caption = Application::instance().title();
    const ModalScope scope;
    if (DialogScript* script = activeScript())
        return script->answer(request).result;
    return showMessageBox(request);
}

// The file dialog's dates in the session's format, as every other date the module shows;
// Qt's own follow the desktop's language.
class SessionDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || index.column() != kModifiedColumn || !files)
            return QIdentityProxyModel::data(index, role);
        const QDateTime modified = files->lastModified(mapToSource(index));
        if (!modified.isValid())
            return QIdentityProxyModel::data(index, role);
        const QDate day = modified.date();
        const QTime time = modified.time();
        return dateTimeToStr(encodeDate(day.year(), day.month(), day.day())
                             + encodeTime(time.hour(), time.minute(), time.second(), 0));
    }

private:
    static constexpr int kModifiedColumn = 3;
};

std::optional<QString> showFileDialog(const DialogRequest& request)
{
    const bool saving = request.kind == DialogKind::FileSave;
    const FileDialogRequest& file = request.fileDialog;
    QFileDialog dialog(dialogParent(), request.caption, file.directory);
    // Qt's own dialog, so that it speaks Spanish whatever the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new SessionDates(&dialog));
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The toolkit's save dialog does not ask before replacing a file.
    if (saving)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = Dialogs::qtNameFilters(file.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = file.defaultExtension;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!file.fileName.isEmpty())
        dialog.selectFile(file.fileName);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, saving ? QStringLiteral("Guardar") : QStringLiteral("Abrir"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.constFirst();
}

std::optional<QString> chooseFile(DialogKind kind, const FileDialogRequest& file)
{
    DialogRequest request;
    request.kind = kind;
    request.caption = file.title;
    // Only the request's caption gets the default; fileDialog.title reaches a script as the caller
    // gave it, possibly empty.
    if (request.caption.isEmpty())
        request.caption = kind == DialogKind::FileSave ? QStringLiteral("Guardar como") : QStringLiteral("Abrir");
    request.fileDialog = file;
    const ModalScope scope;
    if (DialogScript* script = activeScript())
        return script->answer(request).fileName;
    return showFileDialog(request);
}

// Accepts semicolons, commas and white space in any mix: "*.txt; *.csv" gives two patterns, and an
// empty text gives none.
QStringList splitPatterns(const QString& patterns)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return patterns.split(separators, Qt::SkipEmptyParts);
}

bool samePatterns(const QStringList& left, const QStringList& right)
{
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // right list as the left one has. Order matters: the same patterns listed the other way round
    // do not match.
    return left.size() == right.size()
        && std::equal(left.begin(), left.end(), right.begin(),
                      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; });
}

// "Texto (*.txt)" already names its patterns, which Qt reads from the final parentheses;
// they are written again in Qt's form instead of repeated.
QString withoutItsPatterns(const QString& description, const QStringList& patterns)
{
    if (!description.endsWith(u')'))
        return description;
    const qsizetype open = description.lastIndexOf(u'(');
    if (open < 0)
        return description;
    // The 2 leaves out both parentheses: in "Texto (*.txt)" of 13 characters the opening one is at
    // 6, so 5 characters from position 7 give "*.txt", and the final cut leaves "Texto".
    const QString listed = description.mid(open + 1, description.size() - open - 2);
    // Parentheses holding anything but the filter's own patterns, as in "Datos (2)", are part of
    // the description and stay.
    if (!samePatterns(splitPatterns(listed), patterns))
        return description;
    return description.left(open).trimmed();
}

} // namespace

QString dialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::MessageBox: return QStringLiteral("MessageBox");
    case DialogKind::FileSave: return QStringLiteral("FileSave");
    case DialogKind::FileOpen: return QStringLiteral("FileOpen");
    case DialogKind::Exec: return QStringLiteral("Exec");
    }
    return QString();
}

// For the other kinds the answer keeps the initial values of DialogAnswer; only a message box has
// a default button to derive one from.
DialogAnswer DialogScript::defaultAnswer(const DialogRequest& request)
{
    DialogAnswer answer;
    if (request.kind == DialogKind::MessageBox)
        answer.result = defaultResult(request.buttons);
    return answer;
}

ModalResult Dialogs::messageBox(const QString& text, const QString& caption, DialogIcon icon,
                                DialogButtons buttons, const QString& detail)
{
    DialogRequest request;
    request.caption = caption;
    request.text = text;
    request.detail = detail;
    request.icon = icon;
    request.buttons = buttons;
    return ask(std::move(request));
}

void Dialogs::showMessage(const QString& text)
{
    messageBox(text, QString(), DialogIcon::Information, DialogButton::Ok);
}

ModalResult Dialogs::messageDlg(const QString& text, DialogIcon type, DialogButtons buttons, int helpContext)
{
    DialogRequest request;
    switch (type) {
    // The caption stays empty here, so ask() puts the application's title in its place.
    case DialogIcon::None: break;
    case DialogIcon::Error: request.caption = QStringLiteral("Error"); break;
    case DialogIcon::Warning: request.caption = QStringLiteral("Advertencia"); break;
    case DialogIcon::Information: request.caption = QStringLiteral("Información"); break;
    case DialogIcon::Question: request.caption = QStringLiteral("Confirmación"); break;
    }
    request.text = text;
    request.icon = type;
    request.buttons = buttons;
    request.helpContext = helpContext;
    return ask(std::move(request));
}

std::optional<QString> Dialogs::saveFileName(const FileDialogRequest& request)
{
    return chooseFile(DialogKind::FileSave, request);
}

std::optional<QString> Dialogs::openFileName(const FileDialogRequest& request)
{
    return chooseFile(DialogKind::FileOpen, request);
}

// The dialog belongs to the caller. A script receives its address and can inspect or fill the live
// object before giving the result; without a script the dialog runs its own modal loop.
int Dialogs::exec(QDialog& dialog)
{
    const ModalScope scope;
    DialogScript* script = activeScript();
    if (!script)
        return dialog.exec();
    DialogRequest request;
    request.kind = DialogKind::Exec;
    request.caption = dialog.windowTitle();
    request.objectName = dialog.objectName();
    request.dialog = &dialog;
    const int result = script->answer(request).execResult;
    // Whoever listens to accepted() or finished() hears a scripted dialog end too.
    dialog.done(result);
    return result;
}

void Dialogs::setScript(DialogScript* script)
{
    explicitScript = script;
    // A copy that follows the program must not overwrite the published pointer, so its script
    // stays local. For that, followProgramScript() has to be called before setScript().
    if (!followsProgramScript)
        publishScript(script);
}

void Dialogs::followProgramScript() { followsProgramScript = true; }

// Tells only of a script set in this copy; the program's script and the unattended log do not show
// here.
DialogScript* Dialogs::script() { return explicitScript; }

QStringList Dialogs::qtNameFilters(const QString& toolkitFilter)
{
    const QStringList parts = toolkitFilter.split(u'|');
    QStringList filters;
    for (qsizetype index = 0; index < parts.size(); index += 2) {
        const QString description = parts.at(index).trimmed();
        // A last description without a pattern part gets an empty list here and ends up matching
        // every file through "*".
        const QStringList patterns = index + 1 < parts.size() ? splitPatterns(parts.at(index + 1)) : QStringList();
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        QStringList qtPatterns;
        // In the toolkit "*.*" means every file, but Qt would match only names containing a dot.
        for (const QString& pattern : patterns)
            qtPatterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        if (qtPatterns.isEmpty())
            qtPatterns << QStringLiteral("*");
        QString shown = withoutItsPatterns(description, patterns);
        // With no description left the patterns name the entry: "|*.csv" becomes "*.csv (*.csv)".
        if (shown.isEmpty())
            shown = patterns.join(u' ');
        filters << shown + QStringLiteral(" (") + qtPatterns.join(u' ') + u')';
    }
    return filters;
}

} // namespace platform
