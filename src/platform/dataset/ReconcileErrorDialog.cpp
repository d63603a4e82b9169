/*
 * Asks the user what to do with one row whose update was refused, and returns the choice as a
 * ReconcileAction. handleReconcileError builds the dialog on the stack, runs it modally and reads
 * the checked action before the dialog goes. The dialog shows the kind of update, the error
 * message, a grid with the values of each field side by side, and one radio button per action.
 * valuesOf decides what each grid row says and whether it is drawn bold. Leaving the dialog by any
 * way other than accepting it means Abort.
 */
#include "platform/dataset/ReconcileErrorDialog.h"

#include "platform/app/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace platform {

namespace {

QString updateKindName(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Modify: return QStringLiteral("Modificado");
    case UpdateKind::Insert: return QStringLiteral("Insertado");
    case UpdateKind::Delete: return QStringLiteral("Eliminado");
    }
    return {};
}

// Null, binary and array values get a marker in angle brackets, so that a null can be told from an
// empty text in the grid.
QString valueText(const Variant& value)
{
    switch (value.kind()) {
    case VariantKind::Null: return QStringLiteral("<Nulo>");
    case VariantKind::Bytes: return QStringLiteral("<Binario>");
    case VariantKind::Array: return QStringLiteral("<Matriz>");
    default: return value.toString();
    }
}

// Values of one column of a refused row; any of the three may be missing for the kind of
// update (no original for an insert, no server row once it is gone).
struct FieldValues {
    QString modified;
    QString conflicting;
    QString original;
    // Makes fieldGrid draw the whole row in bold.
    bool standsOut = false;
};

// A Modify with old value 10, new value 12 and server value 11 fills all three texts and stands
// out on both counts. A column the user left alone still stands out if the server changed it from
// 5 to 6.
FieldValues valuesOf(const ReconcileError& error, std::size_t column)
{
    const auto at = [column](const std::vector<Variant>& values) {
        // The value lists may be shorter than the field list or empty; a missing position reads as
        // a default Variant instead of going out of range.
        return column < values.size() ? values[column] : Variant();
    };
    const Variant modified = at(error.newValues);
    const Variant conflicting = at(error.currentValues);
    const Variant original = at(error.oldValues);
    FieldValues values;
    // In a Modify an Empty new value means the column was not changed, which differs from a change
    // to NULL. A Delete has no new values, so that text stays blank.
    if (error.kind == UpdateKind::Modify && modified.isEmpty())
        values.modified = QStringLiteral("<Sin cambios>");
    else if (error.kind != UpdateKind::Delete)
        values.modified = valueText(modified);
    // An empty list means there is no such row at all, so the cell stays blank rather than showing
    // a value for it.
    if (!error.currentValues.empty())
        values.conflicting = valueText(conflicting);
    if (!error.oldValues.empty())
        values.original = valueText(original);
    // What the user changed, and where the server's row now differs from what this side
    // took it to be: the row as fetched, or for an insert the row as sent.
    const bool changedHere = error.kind == UpdateKind::Modify && !modified.isEmpty();
    // An insert has no original, so the server's row is compared with the values sent: equal
    // values leave the field plain, a differing one makes it bold.
    const Variant& expected = error.kind == UpdateKind::Insert ? modified : original;
    const bool changedThere = !error.currentValues.empty() && !(conflicting == expected);
    values.standsOut = changedHere || changedThere;
    return values;
}

struct ActionChoice {
    ReconcileAction action;
    const char* objectName;
    const char* caption;
};

// The order here is the order on screen, filled row by row in threes: Omitir, Abortar and Combinar
// above Corregir, Cancelar and Actualizar.
constexpr std::array<ActionChoice, 6> actionChoices{{
    {ReconcileAction::Skip, "ActionSkip", "Omitir"},
    {ReconcileAction::Abort, "ActionAbort", "Abortar"},
    {ReconcileAction::Merge, "ActionMerge", "Combinar"},
    {ReconcileAction::Correct, "ActionCorrect", "Corregir"},
    {ReconcileAction::Cancel, "ActionCancel", "Cancelar"},
    {ReconcileAction::Refresh, "ActionRefresh", "Actualizar"},
}};

// Declares no signals or slots of its own; its buttons are connected to accept and reject of
// QDialog, so it works without Q_OBJECT.
class ReconcileErrorDialog : public QDialog {
public:
    ReconcileErrorDialog(const ClientDataSet& dataSet, UpdateKind updateKind, const ReconcileError& error,
                         QWidget* parent);

    // actionBox registers each button under the number of its action, so the checked id converts
    // straight back. With nothing checked the id would be -1, which the preset choice prevents.
    ReconcileAction action() const { return static_cast<ReconcileAction>(actions_.checkedId()); }

private:
    QTableWidget* fieldGrid(const ClientDataSet& dataSet, const ReconcileError& error);
    QGroupBox* actionBox();

    // Makes the radio buttons exclusive and maps them to ids; it does not own them, the group box
    // does.
    QButtonGroup actions_;
};

ReconcileErrorDialog::ReconcileErrorDialog(const ClientDataSet& dataSet, UpdateKind updateKind,
                                           const ReconcileError& error, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReconcileErrorDialog"));
    setWindowTitle(dataSet.objectName().isEmpty()
                       ? QStringLiteral("Error de actualización")
                       : QStringLiteral("Error de actualización - ") + dataSet.objectName());

    // The label uses the separate updateKind argument, while the grid goes by error.kind, so a
    // caller must pass matching values.
    auto* kind = new QLabel(updateKindName(updateKind), this);
    kind->setObjectName(QStringLiteral("UpdateKind"));
    QFont bold = kind->font();
    bold.setBold(true);
    kind->setFont(bold);

    auto* message = new QPlainTextEdit(error.message, this);
    message->setObjectName(QStringLiteral("ErrorMessage"));
    message->setReadOnly(true);
    message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for three lines of text plus the frame at top and bottom and 8 pixels to spare: with a
    // line spacing of 16 and a frame of 1 that is 58. Longer messages wrap and scroll vertically.
    message->setFixedHeight(message->fontMetrics().lineSpacing() * 3 + 2 * message->frameWidth() + 8);

    auto* heading = new QFormLayout;
    heading->addRow(QStringLiteral("Tipo de actualización:"), kind);
    heading->addRow(QStringLiteral("Mensaje de error:"), message);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    // Enter accepts the dialog, so pressing it straight away returns the preset Skip.
    ok->setDefault(true);
    // This button rejects the whole dialog and so leads to Abort; it is not the action of the same
    // caption among the radio buttons, which returns Cancel.
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    // The stretch of 1 gives the grid the extra height when the dialog is enlarged; the other
    // parts have none.
    layout->addWidget(fieldGrid(dataSet, error), 1);
    layout->addWidget(actionBox());
    layout->addWidget(buttons);
    resize(620, 440);
}

QTableWidget* ReconcileErrorDialog::fieldGrid(const ClientDataSet& dataSet, const ReconcileError& error)
{
    auto* grid = new QTableWidget(static_cast<int>(error.fields.size()), 4, this);
    grid->setObjectName(QStringLiteral("FieldValues"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor modificado"),
                                     QStringLiteral("Valor en conflicto"), QStringLiteral("Valor original")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fixed-width texts come padded with blanks; wrapping them would only add empty lines.
    grid->setWordWrap(false);
    for (std::size_t column = 0; column < error.fields.size(); ++column) {
        // The row may contain columns for which the dataset has no field; those are listed under
        // their name in the error record.
        const Field* field = dataSet.findField(error.fields[column].name);
        const FieldValues values = valuesOf(error, column);
        const int row = static_cast<int>(column);
        const QStringList cells{field ? field->displayLabel() : error.fields[column].name, values.modified,
                                values.conflicting, values.original};
        for (int cell = 0; cell < cells.size(); ++cell) {
            auto* item = new QTableWidgetItem(cells[cell]);
            if (values.standsOut) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            // The grid takes ownership of the item, which is why each cell gets a new one.
            grid->setItem(row, cell, item);
        }
    }
    return grid;
}

QGroupBox* ReconcileErrorDialog::actionBox()
{
    auto* box = new QGroupBox(QStringLiteral("Acción de conciliación"), this);
    auto* layout = new QGridLayout(box);
    int index = 0;
    for (const ActionChoice& choice : actionChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(choice.caption), box);
        button->setObjectName(QString::fromLatin1(choice.objectName));
        // The id must be the value of the action, because action() casts it back. Qt replaces an
        // id of -1 by one of its own, so no action may have that value.
        actions_.addButton(button, static_cast<int>(choice.action));
        layout->addWidget(button, index / 3, index % 3);
        ++index;
    }
    // Must follow the loop, since button() returns null for an id not yet registered.
    actions_.button(static_cast<int>(ReconcileAction::Skip))->setChecked(true);
    return box;
}

} // namespace

ReconcileAction handleReconcileError(ClientDataSet& dataSet, UpdateKind updateKind, const ReconcileError& error)
{
    ReconcileErrorDialog dialog(dataSet, updateKind, error, QApplication::activeWindow());
    // Cancelling, Escape and closing the window all end in Abort, whatever radio button was
    // checked at that moment.
    return Dialogs::exec(dialog) == QDialog::Accepted ? dialog.action() : ReconcileAction::Abort;
}

} // namespace platform
