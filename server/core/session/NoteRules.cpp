/*
 * Stamps a change log of the notes tables with the session's user and time, then decides row by
 * row whether that user may apply it. The factory picks the rules by table and stamps its own copy
 * of the log; the refusal check then looks up the stored note through the caller's transaction and
 * compares the row with it. Rows keep their index in the copy and added columns go after the sent
 * ones, so positions in the client's log hold in both.
 */
#include "session/NoteRules.h"

#include "platform/format/LetterCase.h"

#include <algorithm>
#include <cmath>

using platform::Param;
using platform::ParamType;
using platform::Variant;

namespace server {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const QString kForm = QStringLiteral("FOR_NOTA");
const QString kNumber = QStringLiteral("RMT_NOTA");
const QString kAuthor = QStringLiteral("USU_NOTA");

// Told alike whether the note is gone or another user's, and as any row that is gone:
// the answer says nothing of a note the user may not see.
QString notYours()
{
    return QStringLiteral("El registro ya no existe o fue cambiado por otro usuario.");
}

bool given(const Variant& value)
{
    return !value.isEmpty();
}

// Trimmed and upper-cased so that codes compare alike whatever their case or padding: "g " and "G"
// are the same type. Null and Empty both become an empty text.
QString text(const Variant& value)
{
    return value.isNull() || value.isEmpty() ? QString() : platform::upperCase(value.toString().trimmed());
}

} // namespace

std::optional<NoteRules> NoteRules::of(const QString& table, const platform::Delta& sent, const QString& user,
                                       double now)
{
    std::optional<NoteRules> rules;
    if (sameName(table, QStringLiteral("GN_NOTAS")))
        rules = NoteRules(Kind::Note, sent, user);
    else if (sameName(table, QStringLiteral("GN_NFILE")) || sameName(table, QStringLiteral("GN_CONOT")))
        rules = NoteRules(Kind::OfNote, sent, user);
    else
        return rules;
    // Whole seconds, as the engines keep them: the client compares what it shows with the
    // stored value on its next change.
    const Variant stamp = Variant::fromDate(std::round(now * 86400.0) / 86400.0);
    for (std::size_t row = 0; row < sent.rows.size(); ++row) {
        const platform::UpdateKind kind = sent.rows[row].kind;
        // A deletion stores no values, so it takes no marks and its newValues may stay shorter
        // than the field list.
        if (kind == platform::UpdateKind::Delete)
            continue;
        // Only an insert gets its author here. A modification keeps the author the client sent,
        // which refusal() compares with the stored one.
        if (rules->kind_ == Kind::Note && kind == platform::UpdateKind::Insert)
            rules->stamp(row, kAuthor, Variant(user));
        rules->stamp(row, QStringLiteral("ACT_USUA"), Variant(user));
        rules->stamp(row, QStringLiteral("ACT_HORA"), stamp);
    }
    return rules;
}

NoteRules::NoteRules(Kind kind, const platform::Delta& sent, QString user)
    : kind_(kind), delta_(sent), user_(std::move(user))
{
}

std::optional<std::size_t> NoteRules::column(const QString& name) const
{
    const auto found = std::find_if(delta_.fields.begin(), delta_.fields.end(),
                                    [&](const platform::FieldDescriptor& field) { return sameName(field.name, name); });
    if (found == delta_.fields.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - delta_.fields.begin());
}

void NoteRules::stamp(std::size_t row, const QString& name, const Variant& value)
{
    std::optional<std::size_t> index = column(name);
    // A column the client did not send is appended, never inserted, since the values of every row
    // are found by position.
    if (!index) {
        const bool time = name == QStringLiteral("ACT_HORA");
        delta_.fields.push_back(
            platform::FieldDescriptor{name, time ? platform::FieldType::DateTime : platform::FieldType::String, time ? 0 : 8});
        index = delta_.fields.size() - 1;
    }
    platform::DeltaRow& target = delta_.rows[row];
    // Appending a field does not lengthen the rows. With 5 fields sent and ACT_USUA added at index
    // 5, a row of 5 values grows to 6 before the mark is written.
    if (target.newValues.size() <= *index)
        target.newValues.resize(*index + 1);
    target.newValues[*index] = value;
}

// With newKey, a modification answers the key it moves to, part by part: a row at form F, number 3
// that sends only number 5 gives F from the old values and 5 from the new. Null when the log lacks
// the column or the row has no value for it.
Variant NoteRules::keyValue(const platform::DeltaRow& row, const QString& name, bool newKey) const
{
    const std::optional<std::size_t> index = column(name);
    if (!index)
        return Variant::null();
    const std::vector<Variant>& values = newKey || row.kind == platform::UpdateKind::Insert ? row.newValues : row.oldValues;
    if (*index < values.size() && given(values[*index]))
        return values[*index];
    // A modification that leaves the key keeps the old one.
    return *index < row.oldValues.size() ? row.oldValues[*index] : Variant::null();
}

std::optional<NoteRules::Stored> NoteRules::note(ServerTransaction& transaction, const Variant& form,
                                                 const Variant& number) const
{
    // A null never equals a column in SQL, so the query could find nothing. Callers pass the
    // missing note to mayChange(), which refuses it.
    if (form.isNull() || number.isNull())
        return std::nullopt;
    const platform::DataPacket rows = transaction.query(
        QStringLiteral("SELECT TIP_ALER, USU_NOTA FROM GN_NOTAS WHERE FOR_NOTA = :FORMA AND RMT_NOTA = :NUMERO"),
        {Param{QStringLiteral("FORMA"), ParamType::String, platform::ParamDirection::Input, form},
         Param{QStringLiteral("NUMERO"), ParamType::Integer, platform::ParamDirection::Input, number}});
    if (rows.rowCount() == 0)
        return std::nullopt;
    return Stored{text(rows.cell(0, 0)), text(rows.cell(0, 1))};
}

// The stored author went through text(), while user_ is compared as it was given, so the session's
// user must already be trimmed and in upper case.
bool NoteRules::mayChange(const std::optional<Stored>& note) const
{
    return note && (note->type == QStringLiteral("G") || note->author == user_);
}

bool NoteRules::keyMoves(const platform::DeltaRow& row) const
{
    for (const QString& name : {kForm, kNumber}) {
        const std::optional<std::size_t> index = column(name);
        if (!index || *index >= row.newValues.size() || !given(row.newValues[*index]))
            continue;
        // A new value with no old one to compare counts as a move, so the target note gets checked
        // as well.
        if (*index >= row.oldValues.size() || !(row.newValues[*index] == row.oldValues[*index]))
            return true;
    }
    return false;
}

QString NoteRules::refusal(ServerTransaction& transaction, std::size_t index) const
{
    const platform::DeltaRow& row = delta_.rows[index];
    const bool insert = row.kind == platform::UpdateKind::Insert;
    if (kind_ == Kind::OfNote) {
        // The note the row hangs on, and for a row moved to another note that one too.
        if (!mayChange(note(transaction, keyValue(row, kForm, false), keyValue(row, kNumber, false))))
            return insert ? QStringLiteral("La nota no existe o no es suya: guarde la nota antes de adjuntarle "
                                           "archivos, y adjúntelos solo a notas que pueda cambiar.")
                          : notYours();
        // keyMoves() is asked first, so a row that stays on its note costs a single look-up.
        if (row.kind == platform::UpdateKind::Modify && keyMoves(row)
            && !mayChange(note(transaction, keyValue(row, kForm, true), keyValue(row, kNumber, true))))
            return notYours();
        return QString();
    }
    // A new note has no stored one to protect, and its author has already been overwritten with
    // the session's user.
    if (insert)
        return QString();
    const std::optional<Stored> stored = note(transaction, keyValue(row, kForm, false), keyValue(row, kNumber, false));
    // A note that was not found fails here too, so stored holds a value in all the checks below.
    if (!mayChange(stored))
        return notYours();
    if (row.kind == platform::UpdateKind::Delete)
        return QString();
    const std::optional<std::size_t> author = column(kAuthor);
    // Sending the unchanged author back is accepted; only a different one is refused.
    if (author && *author < row.newValues.size() && given(row.newValues[*author])
        && text(row.newValues[*author]) != stored->author)
        return QStringLiteral("El autor de una nota no cambia.");
    const std::optional<std::size_t> type = column(QStringLiteral("TIP_ALER"));
    // A note of type "G" written by A may be edited by B, but B setting TIP_ALER to "U" is
    // refused, since the note would then be hidden from him. A himself may do it.
    if (type && *type < row.newValues.size() && given(row.newValues[*type])
        && text(row.newValues[*type]) != QStringLiteral("G") && stored->author != user_)
        return QStringLiteral("Solo el autor de una nota la hace de tipo Usuario.");
    return QString();
}

std::vector<Variant> NoteRules::stampedValues(std::size_t index, std::size_t sentColumns) const
{
    std::vector<Variant> values(sentColumns);
    const platform::DeltaRow& row = delta_.rows[index];
    for (const QString& name : {kAuthor, QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA")}) {
        const std::optional<std::size_t> at = column(name);
        // Columns added by stamping lie at or past sentColumns and are left out, as the client has
        // no place for them: with 5 columns sent, a mark at index 5 is skipped.
        if (at && *at < sentColumns && *at < row.newValues.size())
            values[*at] = row.newValues[*at];
    }
    return values;
}

} // namespace server
