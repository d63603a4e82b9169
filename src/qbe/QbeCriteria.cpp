/*
 * Turns what a user fills in for a query by example into SQL text. For each grid row, rowCondition
 * writes a condition or skips the row, rowRefusal says why a written one cannot be used, and
 * criteriaText joins the rest and adds the ordering. JoinQuery builds its statement in the
 * constructor from the table in additionalFilters, matched to the request's values by position,
 * with AgregarCondicion writing each condition. Both paths put unquoted user text through scanRaw
 * before using it. A JoinQuery statement already has its WHERE, so the criteria given to
 * withCriteria must start with " and ", as criteriaText writes them when opensWhere is false.
 */
#include "qbe/QbeCriteria.h"

#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/DateTimePattern.h"
#include "platform/format/FormatSettings.h"

#include <QRegularExpression>

#include <optional>

namespace qbe {

namespace {

constexpr Qt::CaseSensitivity anyCase = Qt::CaseInsensitive;

bool isBlank(QChar character)
{
    return character == u'\0' || character == u'\n' || character == u'\r' || character == u' ';
}

// Looks at the very first character and at ASCII digits only. Callers use the answer to choose
// between writing "=" themselves and leaving the operator to the text, so a value such as "> 5"
// gives false and keeps its own operator.
bool startsWithDigit(const QString& text)
{
    return !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
}

// Doubles inner quotes so that the value stays one SQL constant: O'Hara becomes 'O''Hara'. The
// parameter is a copy, so replace does not touch the caller's string.
QString quoted(QString text)
{
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Words of statements other than a query; a criterion written into the SQL unquoted
// must not carry one.
bool holdsStatementWord(const QString& text)
{
    static const QStringList words = {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("DELETE"),
                                      QStringLiteral("UPDATE"), QStringLiteral("CREATE"), QStringLiteral("ALTER"),
                                      QStringLiteral("MODIFY"), QStringLiteral("DROP")};
    for (const QString& word : words) {
        // A match inside a longer word counts as well, in any case.
        if (text.contains(word, anyCase))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// The base command text.

struct ScannedItem {
    QString lastWord;
    // Set once a later word has replaced an earlier one; analyseBaseText takes it to mean that the
    // table has an alias.
    bool severalWords = false;
};

// The comma-separated items that follow the leading keyword (SELECT, FROM), each
// reduced to its last word.
std::vector<ScannedItem> scanItems(const QString& text, bool firstItemOnly)
{
    std::vector<ScannedItem> items;
    ScannedItem current;
    bool inKeyword = true;
    bool blankAfterWord = false;
    for (const QChar character : text) {
        if (isBlank(character)) {
            // The first blank ends the leading keyword. Further blanks before an item's first word
            // change nothing, because lastWord is still empty then.
            if (inKeyword)
                inKeyword = false;
            else if (!current.lastWord.isEmpty())
                blankAfterWord = true;
            continue;
        }
        if (inKeyword)
            continue;
        if (character == u',') {
            items.push_back(current);
            if (firstItemOnly)
                return items;
            current = {};
            blankAfterWord = false;
            continue;
        }
        // A character after a blank starts a new word and drops the previous one: E.NOM_EMPL AS
        // NOMBRE goes through E.NOM_EMPL and AS and ends as NOMBRE. Trailing blanks only set the
        // flag, so the last word survives them.
        if (blankAfterWord) {
            current.lastWord = character;
            current.severalWords = true;
            blankAfterWord = false;
        } else {
            current.lastWord += character;
        }
    }
    // The last item has no comma after it, so it is stored here. Text that never gets past its
    // keyword gives no items at all.
    if (!inKeyword)
        items.push_back(current);
    return items;
}

// ---------------------------------------------------------------------------------
// Text written into the statement unquoted.

enum class RawProblem { None, Parentheses, Quote, CommentOrEnd };

struct RawScan {
    RawProblem problem = RawProblem::None;
    // Where the parenthesis that opens the text closes; -1 when the text opens otherwise.
    qsizetype firstGroupEnd = -1;
};

// Reads the text as the server's tokenizer does: '...' and "..." are constants (a
// doubled quote stays inside), -- and /* start comments.
RawScan scanRaw(const QString& text)
{
    RawScan scan;
    int depth = 0;
    // A null QChar means that the scan is outside a constant. The opening character is kept
    // because only the same one closes it: a " inside '...' is plain text.
    QChar quote;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        const QChar next = at + 1 < text.size() ? text.at(at + 1) : QChar();
        if (!quote.isNull()) {
            // Steps over the second half of a doubled quote; otherwise it would be read as the end
            // of the constant and the text after it as SQL.
            if (character == quote && next == quote)
                ++at;
            else if (character == quote)
                quote = QChar();
            continue;
        }
        if (character == u'\'' || character == u'"') {
            quote = character;
        } else if ((character == u'-' && next == u'-') || (character == u'/' && next == u'*') || character == u';') {
            scan.problem = RawProblem::CommentOrEnd;
            return scan;
        } else if (character == u'(') {
            ++depth;
        } else if (character == u')') {
            // Tested at each ")" and not just at the end, because a text such as ")(" has equal
            // counts and yet closes a group it did not open.
            if (--depth < 0) {
                scan.problem = RawProblem::Parentheses;
                return scan;
            }
            // Only the first return to depth 0 is recorded. In "(A = 1) or (A = 2)" that is index
            // 6 while the last index is 17, which is how asOneGroup sees that the outer characters
            // are not a pair.
            if (depth == 0 && scan.firstGroupEnd < 0 && text.startsWith(u'('))
                scan.firstGroupEnd = at;
        }
    }
    // The open quote is reported first: parentheses after it were not counted, so the depth says
    // little about them.
    if (!quote.isNull())
        scan.problem = RawProblem::Quote;
    else if (depth != 0)
        scan.problem = RawProblem::Parentheses;
    return scan;
}

// subject: "El criterio de Nombres", "El filtro Cargo".
QString refusalOf(const QString& subject, const QString& raw)
{
    switch (scanRaw(raw).problem) {
    case RawProblem::None:
        return {};
    case RawProblem::Parentheses:
        return subject + QStringLiteral(" no se puede usar: cada paréntesis que abre debe cerrarse dentro de él, "
                                        "y ninguno puede cerrar uno que no abrió.");
    case RawProblem::Quote:
        return subject + QStringLiteral(" no se puede usar: tiene una comilla sin cerrar.");
    case RawProblem::CommentOrEnd:
        return subject + QStringLiteral(" no se puede usar: no puede llevar comentarios (-- o /*) ni \";\" "
                                        "fuera de comillas.");
    }
    return {};
}

// A condition already in one pair of parentheses stays as it is; any other, such as
// (A = 1) or (A = 2), is put in one.
QString asOneGroup(const QString& condition)
{
    // Compares where the first group closes with the last index. An empty condition would come
    // back unchanged, both sides being -1, but criteriaText skips empty texts before it gets here.
    return scanRaw(condition).firstGroupEnd == condition.size() - 1 ? condition : u'(' + condition + u')';
}

// ---------------------------------------------------------------------------------
// Dates.

enum class DatePart { Year, Month, MonthName, Day };

// The month whose short or long name is given, 1 to 12; 0 for none.
int monthNamed(const QString& name)
{
    const platform::FormatSettings& settings = platform::formatSettings();
    // Takes short and long names alike; readsAsDate later rejects the one its format does not use,
    // by writing the date back.
    for (std::size_t index = 0; index < 12; ++index) {
        if (name.compare(settings.shortMonthNames.at(index), anyCase) == 0
            || name.compare(settings.longMonthNames.at(index), anyCase) == 0)
            return static_cast<int>(index) + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------
// The criteria text.

enum class RowType { Text, Number, Date };

RowType rowType(const QString& letter)
{
    // The comparison is exact, so a letter other than an upper-case S or D, or an empty one,
    // counts as a number row.
    if (letter == u"S")
        return RowType::Text;
    if (letter == u"D")
        return RowType::Date;
    return RowType::Number;
}

QString qualified(const QString& column, const QString& qualifier)
{
    return column.contains(u'.') ? column : qualifier + column;
}

struct Condition {
    // Empty when the row adds no condition; criteriaText then skips the row and rowRefusal has
    // nothing to refuse.
    QString text;
    // The text the user wrote unquoted, which must stand as whole parenthesised groups.
    QString raw = {};
    // The whole condition was written by the user with EXPR, so rowRefusal leaves out the number
    // and comparison tests for it.
    bool expression = false;
};

// Tests run from "no condition" to the most specific form, and their order matters: rows without a
// usable criterion leave first, then EXPR, which supplies its own column, and only then the forms
// by type. Raw is filled just for the forms that place user text outside quotes. The result may
// still be refused, so callers must pass it to rowRefusal before using its text.
Condition rowCondition(const TArCampos& row, const CriteriaOptions& options)
{
    const QString& criterion = row.lStValoCampo;
    const QString trimmed = criterion.trimmed();
    const RowType type = rowType(row.lStTipoCampo);
    if (trimmed.isEmpty())
        return {};
    // A text row is usually quoted, so a word such as UPDATE is only part of its pattern and is
    // kept. With EXPR or NULL in it, or in a number or date row, the text could be written
    // unquoted, and the row is dropped.
    if (holdsStatementWord(criterion)
        && (criterion.contains(QStringLiteral("EXPR"), anyCase) || type != RowType::Text
            || criterion.contains(QStringLiteral("NULL"), anyCase)))
        return {};
    if (trimmed.compare(options.datePlaceholder.trimmed(), anyCase) == 0)
        return {};
    if (type == RowType::Date && holdsDateFormatLetters(criterion, options.dateFormat))
        return {};
    // A quote in a text criterion would end the quoted pattern early; only an expression
    // writes its own quotes.
    if (type == RowType::Text && criterion.contains(u'\'') && !criterion.contains(QStringLiteral("EXPR"), anyCase))
        return {};

    static const QRegularExpression expression(QStringLiteral("\\bexpr\\b\\s*\\(.*\\)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression expressionWord(QStringLiteral("\\bexpr\\b\\s*"),
                                                   QRegularExpression::CaseInsensitiveOption);
    if (expression.match(trimmed).hasMatch()) {
        // Removes each EXPR word with the blanks after it and leaves the rest as typed: "expr (A =
        // 1) or expr (A = 2)" becomes "(A = 1) or (A = 2)". No column is put in front, and
        // criteriaText adds the outer parentheses.
        const QString written = QString(trimmed).remove(expressionWord);
        return {written, written, true};
    }

    const QString column = qualified(row.lStNombCampo, options.qualifier);
    switch (type) {
    case RowType::Text:
        // NULL upper-case is the operator picked in the dialog (IS NULL); in lower case it
        // is a name to look for.
        if (criterion.contains(QStringLiteral("NULL")))
            return {QStringLiteral("(UPPER(") + column + QStringLiteral(") ") + criterion + u')', criterion};
        return {QStringLiteral("(UPPER(") + column + QStringLiteral(") like UPPER(") + quoted(criterion)
                + QStringLiteral("))")};
    case RowType::Number:
        // A plain number gets its "=": 5 on COD_CARG gives (COD_CARG=5). A value that starts with
        // anything else is expected to bring its operator and falls through to the last return.
        if (startsWithDigit(criterion))
            return {u'(' + column + u'=' + criterion + u')', criterion};
        break;
    case RowType::Date:
        // Raw stays empty because the date is written as a quoted constant: (FEC_INGR =
        // '01/02/2020').
        if (startsWithDigit(criterion))
            return {u'(' + column + QStringLiteral(" = ") + quoted(criterion) + u')'};
        break;
    }
    // An operator typed or picked in the dialog: IN (...), between ... and ..., > 5.
    return {u'(' + column + u' ' + criterion + u')', criterion};
}

// The first value of a numeric criterion that no number is: a word that is neither an
// operator's nor a column's (the suite's columns all hold "_"), a number run into letters,
// or a quoted text that holds no number. None when every value is a number.
std::optional<QString> firstValueNoNumberIs(const QString& criterion)
{
    static const QRegularExpression token(QStringLiteral(
        "'((?:[^']|'')*)'|([0-9][0-9A-Za-z_.]*)|([A-Za-z\\x{00C0}-\\x{024F}_][0-9A-Za-z\\x{00C0}-\\x{024F}_.]*)"));
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    static const QStringList operatorWords = {QStringLiteral("AND"), QStringLiteral("OR"),      QStringLiteral("NOT"),
                                              QStringLiteral("IN"),  QStringLiteral("BETWEEN"), QStringLiteral("IS"),
                                              QStringLiteral("NULL")};
    for (const QRegularExpressionMatch& found : token.globalMatch(criterion)) {
        // capturedStart is -1 for a group that took no part in the match. Testing the captured
        // text for emptiness would miss '', which does match the first group and is no number.
        if (found.capturedStart(1) >= 0) {
            if (!number.match(found.captured(1).trimmed()).hasMatch())
                return found.captured(1);
        } else if (found.capturedStart(2) >= 0) {
            if (!number.match(found.captured(2)).hasMatch())
                return found.captured(2);
        } else if (const QString word = found.captured(3);
                   !operatorWords.contains(word.toUpper()) && !word.contains(u'_')) {
            return word;
        }
    }
    return std::nullopt;
}

// Expects the Condition that rowCondition built from this same row. The parentheses and quote test
// runs first and covers expressions too; the tests on values come after and apply only to criteria
// that are not expressions.
QString rowRefusal(const TArCampos& row, const Condition& condition)
{
    const QString& field = row.lStDescCampo.isEmpty() ? row.lStNombCampo : row.lStDescCampo;
    // Scans the user's part and not the finished condition. "between 1) or (2" would give (COL
    // between 1) or (2), which balances as a whole, while the part alone closes a group it never
    // opened.
    if (const QString refusal = refusalOf(QStringLiteral("El criterio de ") + field, condition.raw); !refusal.isEmpty())
        return refusal;
    if (condition.text.isEmpty() || condition.expression)
        return {};
    const QString& criterion = row.lStValoCampo;
    if (row.numeric) {
        if (const std::optional<QString> value = firstValueNoNumberIs(criterion))
            return QStringLiteral("'%1' no es un número válido para %2").arg(*value, field);
        return {};
    }
    // The two-character operators come first in the alternation; otherwise "<= abc" would be
    // reported as "<" with "= abc" as its text.
    static const QRegularExpression comparison(QStringLiteral("^\\s*(<>|<=|>=|=|<|>)\\s*(.*)$"));
    if (rowType(row.lStTipoCampo) != RowType::Text)
        return {};
    if (const QRegularExpressionMatch found = comparison.match(criterion); found.hasMatch())
        return QStringLiteral("El criterio de %1 es un texto a buscar, no una comparación: escriba %2 sin \"%3\" "
                              "(con %4 en lugar de cualquier parte del texto).")
            .arg(field, found.captured(2).trimmed(), found.captured(1), QStringLiteral("%"));
    return {};
}

QString orderingEntry(const QString& entry, const QString& qualifier)
{
    // As the suite writes them: only ascending entries take the qualifier.
    if (entry.contains(QStringLiteral("- ASC")))
        return qualified(entry.left(entry.size() - 6), qualifier) + QStringLiteral(" ASC");
    if (entry.contains(QStringLiteral("- DESC")))
        return entry.left(entry.size() - 7) + QStringLiteral(" DESC");
    return {};
}

// ---------------------------------------------------------------------------------
// Join mode.

bool anyValueGiven(const AdditionalFilterValues& values, std::size_t from, std::size_t to)
{
    for (std::size_t index = from; index < to; ++index) {
        if (!values[index].trimmed().isEmpty())
            return true;
    }
    return false;
}

QString statusLetterList(const QString& letters)
{
    QStringList quotedLetters;
    // The result follows this fixed order, with each letter at most once and any other character
    // ignored: "BAA" gives ('A','B').
    for (const QChar letter : {u'A', u'I', u'P', u'J', u'B'}) {
        if (letters.contains(letter))
            quotedLetters << u'\'' + QString(letter) + u'\'';
    }
    return u'(' + quotedLetters.join(u',') + u')';
}

// The first table named after FROM, whatever the length of its name.
QString firstTableOf(const QString& fromPart)
{
    // Passes over the FROM word and the blanks after it, then captures up to the next blank or
    // comma. "FROM NM_EMPLE E, NM_CONTR" gives NM_EMPLE, which JoinQuery cannot take from
    // mainTable_ since that may hold the alias E.
    static const QRegularExpression firstTable(QStringLiteral("^[^\\x00\\n\\r ]*[\\x00\\n\\r ]+([^\\x00\\n\\r ,]+)"));
    return firstTable.match(fromPart).captured(1);
}

[[noreturn]] void refuseJoin(const QString& reason)
{
    throw platform::Exception(QStringLiteral("No se pueden aplicar los filtros adicionales: ") + reason);
}

} // namespace

// Splits the text at the first FROM and drops everything from WHERE on, so that commas and names
// in conditions do not count as tables. Without a FROM the result keeps its defaults: no table, no
// items.
BaseTextAnalysis analyseBaseText(const QString& commandText)
{
    BaseTextAnalysis analysis;
    const qsizetype fromAt = commandText.indexOf(QStringLiteral("FROM"), 0, anyCase);
    if (fromAt < 0)
        return analysis;
    QString fromPart = commandText.mid(fromAt);
    const qsizetype whereAt = fromPart.indexOf(QStringLiteral("WHERE"), 0, anyCase);
    if (whereAt >= 0)
        fromPart.truncate(whereAt);

    const QString upper = fromPart.toUpper();
    analysis.mentionsBiEmple = upper.contains(QStringLiteral("BI_EMPLE"));
    analysis.mentionsNmContr = upper.contains(QStringLiteral("NM_CONTR"));
    analysis.join = fromPart.contains(u',');
    // For "FROM NM_EMPLE E, NM_CONTR C" the first item reduces to E with severalWords set, so
    // mainTable is the alias, which is the name that qualifies columns in that statement.
    const std::vector<ScannedItem> tables = scanItems(fromPart, true);
    if (!tables.empty()) {
        analysis.mainTable = tables.front().lastWord;
        analysis.hasAlias = tables.front().severalWords;
    }
    for (const ScannedItem& item : scanItems(commandText.left(fromAt), false)) {
        // Only the reduced word is tested, so the item "DISTINCT COD_EMPL" still gives COD_EMPL.
        if (!item.lastWord.contains(QStringLiteral("DISTINCT"), anyCase))
            analysis.selectItems << item.lastWord;
    }
    return analysis;
}

// Turns the format into an anchored regular expression with one capture group for each date part,
// reads the parts, and accepts the text only if the date they form gives that text again when
// formatted. The expression may therefore be loose, as with one or two digits for a day; the final
// comparison decides.
bool readsAsDate(const QString& text, const QString& format)
{
    QString pattern = QStringLiteral("^");
    std::vector<DatePart> parts;
    for (const platform::PatternToken& token : platform::tokenizeDateTimePattern(format)) {
        const bool dateLetter = token.kind == platform::PatternTokenKind::Run
            && (token.letter == u'y' || token.letter == u'm' || token.letter == u'd');
        // Separators and quoted text must appear literally. They are escaped, because a "." in the
        // format would otherwise match any character.
        if (!dateLetter) {
            const QStringView shown = token.kind == platform::PatternTokenKind::QuotedText ? token.text : token.source;
            pattern += QRegularExpression::escape(shown);
            continue;
        }
        const QChar letter = token.letter;
        const qsizetype length = token.count;
        if (letter == u'y' && (length == 2 || length == 4)) {
            pattern += QStringLiteral("(\\d{%1})").arg(length);
            // Each entry in parts must go with exactly one capture group, in the same order, since
            // the reading loop takes group index + 1 for parts[index].
            parts.push_back(DatePart::Year);
        } else if (letter == u'm' && length <= 2) {
            pattern += QStringLiteral("(\\d{1,2})");
            parts.push_back(DatePart::Month);
        } else if (letter == u'm' && length <= 4) {
            pattern += QStringLiteral("(\\p{L}+)");
            parts.push_back(DatePart::MonthName);
        } else if (letter == u'd' && length <= 2) {
            pattern += QStringLiteral("(\\d{1,2})");
            parts.push_back(DatePart::Day);
        } else {
            return false; // day names and the like: no date to read
        }
    }
    pattern += u'$';
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch read =
        QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(trimmed);
    if (parts.empty() || !read.hasMatch())
        return false;
    // These stand in for parts the format does not show. 2000 is a leap year, so 29/02 can be read
    // with a format that has no year.
    int year = 2000;
    int month = 1;
    int day = 1;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const QString value = read.captured(static_cast<int>(index) + 1);
        switch (parts[index]) {
        case DatePart::Year:
            // Two digits are placed in the 2000s, so 85 is read as 2085.
            year = value.size() == 2 ? 2000 + value.toInt() : value.toInt();
            break;
        case DatePart::Month:
            month = value.toInt();
            break;
        case DatePart::MonthName:
            month = monthNamed(value);
            break;
        case DatePart::Day:
            day = value.toInt();
            break;
        }
    }
    // Written back, the date must give the text again: 31/02 or a short name where the
    // format asks for the long one is no date.
    double date = 0;
    return platform::tryEncodeDate(year, month, day, date)
        && platform::formatDateTime(format, date).compare(trimmed, anyCase) == 0;
}

bool holdsDateFormatLetters(const QString& criterion, const QString& dateFormat)
{
    // The letters must stand free of other letters: "31/mm/2020" matches on mm, while the "ma" of
    // "mayo" does not. Digits do not count as letters, so "12mm" matches as well.
    static const QRegularExpression formatWord(QStringLiteral("(?<!\\p{L})[ymd]{2,}(?!\\p{L})"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The date test comes first because a real date may show a month name spelled with these
    // letters alone.
    return !readsAsDate(criterion, dateFormat) && formatWord.match(criterion).hasMatch();
}

QString criterionRefusal(const TArCampos& row, const CriteriaOptions& options)
{
    // Goes through the same two steps as criteriaText, so a row that gets an empty answer here
    // does not make criteriaText throw, given the same options.
    return rowRefusal(row, rowCondition(row, options));
}

QString criteriaQualifier(const QString& tableName, const std::vector<TArCampos>& fields)
{
    if (tableName.trimmed().isEmpty() || tableName.contains(u','))
        return {};
    for (const TArCampos& field : fields) {
        // One such column is enough, and the qualifier then applies to all columns without a dot,
        // not just to this one.
        if (field.lStNombCampo.toUpper().contains(QStringLiteral("COD_EMPL")))
            return tableName + u'.';
    }
    return {};
}

QString criteriaText(const std::vector<TArCampos>& rows, const QStringList& ordering, const CriteriaOptions& options)
{
    QString text;
    bool first = true;
    for (const TArCampos& row : rows) {
        const Condition condition = rowCondition(row, options);
        if (condition.text.isEmpty())
            continue;
        if (const QString refusal = rowRefusal(row, condition); !refusal.isEmpty())
            throw platform::Exception(refusal);
        // "first" changes only after a condition is written, so skipped rows do not use up the "
        // where ". With opensWhere, a text row "ana%" and a number row 5 give " where
        // (UPPER(NOM_EMPL) like UPPER('ana%')) and (COD_CARG=5)".
        text += options.opensWhere && first ? QStringLiteral(" where  ") : QStringLiteral(" and ");
        text += asOneGroup(condition.text);
        first = false;
    }
    QStringList entries;
    for (const QString& entry : ordering) {
        const QString written = orderingEntry(entry, options.qualifier);
        if (!written.isEmpty())
            entries << written;
    }
    // The ordering is added even when no row gave a condition, and it must come last, as SQL
    // allows no condition after it.
    if (!entries.isEmpty())
        text += QStringLiteral(" order by ") + entries.join(u',');
    return text;
}

// JoinQuery pairs these entries with the request's values by index, so their order must stay that
// of FiltroAdicional, with the contract columns in the first contractFilterCount places. Moving a
// row would apply a value to another column, and leaving one out would still compile, with an
// empty entry at the end.
const std::array<AdditionalFilter, FiltrosAdicionalesCount>& additionalFilters()
{
    using enum FilterMatch;
    static const QString contracts = QStringLiteral("NM_CONTR");
    static const QString employees = QStringLiteral("BI_EMPLE");
    static const std::array<AdditionalFilter, FiltrosAdicionalesCount> filters = {{
        {QStringLiteral("COD_CARG"), contracts, QStringLiteral("Cargo"), Like},
        {QStringLiteral("COD_CCOS"), contracts, QStringLiteral("Centro de Costo"), AsWritten},
        {QStringLiteral("COD_CENP"), contracts, QStringLiteral("Centro de Trabajo"), AsWritten},
        {QStringLiteral("COD_AREA"), contracts, QStringLiteral("Area de Riesgo"), AsWritten},
        {QStringLiteral("COD_GPRO"), contracts, QStringLiteral("Grupo de Prototipos"), AsWritten},
        {QStringLiteral("COD_TNOM"), contracts, QStringLiteral("Clase de Nómina"), AsWritten},
        {QStringLiteral("TIP_CONT"), contracts, QStringLiteral("Tipo de Contrato"), Like},
        {QStringLiteral("TIP_SALA"), contracts, QStringLiteral("Tipo de Salario"), Like},
        {QStringLiteral("FOR_PAGO"), contracts, QStringLiteral("Forma de Pago"), Like},
        {QStringLiteral("COD_ARBO"), contracts, QStringLiteral("Arbol"), AsWritten},
        {QStringLiteral("IDE_ARBO"), contracts, QStringLiteral("Identificador de Arbol"), Like},
        {QStringLiteral("COD_NIV1"), contracts, QStringLiteral("Código Nivel 1"), AsWritten},
        {QStringLiteral("COD_NIV2"), contracts, QStringLiteral("Código Nivel 2"), AsWritten},
        {QStringLiteral("COD_NIV3"), contracts, QStringLiteral("Código Nivel 3"), AsWritten},
        {QStringLiteral("COD_NIV4"), contracts, QStringLiteral("Código Nivel 4"), AsWritten},
        {QStringLiteral("COD_NIV5"), contracts, QStringLiteral("Código Nivel 5"), AsWritten},
        {QStringLiteral("COD_NIV6"), contracts, QStringLiteral("Código Nivel 6"), AsWritten},
        {QStringLiteral("COD_NIV7"), contracts, QStringLiteral("Código Nivel 7"), AsWritten},
        {QStringLiteral("RMT_NIVE"), contracts, QStringLiteral("Dependencia"), AsWritten},
        {QStringLiteral("FEC_INGR"), contracts, QStringLiteral("Fecha de Contrato"), QuotedWhenDigits},
        {QStringLiteral("NOM_EMPL"), employees, QStringLiteral("Nombres"), Like},
        {QStringLiteral("APE_EMPL"), employees, QStringLiteral("Apellidos"), Like},
        {QStringLiteral("TIP_DOCU"), employees, QStringLiteral("Tipo de Documento"), Like},
        {QStringLiteral("COD_INTE"), employees, QStringLiteral("Código Interno"), Like},
        {QStringLiteral("SEX_EMPL"), employees, QStringLiteral("Sexo"), Like},
        {QStringLiteral("NAC_IONA"), employees, QStringLiteral("Nacionalidad"), Like},
        // Birth dates are typed with their operator and quotes (= '01/01/1980').
        {QStringLiteral("FEC_NACI"), employees, QStringLiteral("Fecha de Nacimiento"), AsWritten},
        {QStringLiteral("EST_CIVI"), employees, QStringLiteral("Estado Civil"), Like},
    }};
    return filters;
}

// Each condition starts with " AND ", so the text it is added to must already have an open WHERE.
// Like values and dates that start with a digit are quoted and leave early; only what remains is
// written raw and checked. A refusal is thrown before anything is appended, so conditions is then
// unchanged.
void AgregarCondicion(QString& conditions, const AdditionalFilter& filter, const QString& value)
{
    if (value.trimmed().isEmpty())
        return;
    const QString column = filter.table + u'.' + filter.column;
    if (filter.match == FilterMatch::Like) {
        conditions += QStringLiteral(" AND (UPPER (") + column + QStringLiteral(") LIKE UPPER (") + quoted(value)
            + QStringLiteral("))");
        return;
    }
    const bool digits = startsWithDigit(value);
    if (digits && filter.match == FilterMatch::QuotedWhenDigits) {
        conditions += QStringLiteral(" AND (") + column + u'=' + quoted(value) + u')';
        return;
    }
    if (holdsStatementWord(value))
        return;
    if (const QString refusal = refusalOf(QStringLiteral("El filtro ") + filter.label, value); !refusal.isEmpty())
        throw platform::Exception(refusal);
    // A digit gets "=", anything else brings its operator: 5 for COD_CCOS gives
    // (NM_CONTR.COD_CCOS=5), and "= '01/01/1980'" for FEC_NACI gives (BI_EMPLE.FEC_NACI =
    // '01/01/1980').
    conditions += QStringLiteral(" AND (") + column + (digits ? QStringLiteral("=") : QStringLiteral(" ")) + value
        + u')';
}

// Checks the request first, then extends the FROM part and the conditions side by side, and puts
// the statement together last. A table enters FROM only along with the conditions that link it to
// the main table; without them each row would be paired with every row of that table.
JoinQuery::JoinQuery(const JoinQueryRequest& request)
    : mainTable_(request.mainTable), contractLevel_(request.contractLevel)
{
    const QString base = request.baseText.trimmed();
    const qsizetype fromAt = base.indexOf(QStringLiteral("FROM"), 0, anyCase);
    if (mainTable_.trimmed().isEmpty() || fromAt < 0)
        refuseJoin(QStringLiteral("no se conoce la tabla principal de la consulta."));
    QString from = base.mid(fromAt);
    static const QRegularExpression laterClause(QStringLiteral("\\b(WHERE|GROUP\\s+BY|HAVING|ORDER\\s+BY|UNION)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Tables and conditions are appended at the end of this text, so it must end with the FROM
    // list. The word boundaries keep a name that merely contains one of these words from matching.
    if (request.tag != 0 || laterClause.match(from).hasMatch())
        refuseJoin(QStringLiteral("la consulta base tiene cláusulas propias después de FROM."));
    const QString code = request.companyCode.trimmed();
    if (code.isEmpty() || code == u"0")
        refuseJoin(QStringLiteral("no hay una empresa seleccionada."));

    const QString& table = mainTable_;
    // Opens the WHERE that all later conditions add to with AND. It is kept in a member because
    // withCriteria writes it again in its outer query.
    companyPrefix_ = (QStringLiteral(" WHERE ") + table + QStringLiteral(".COD_EMPR =") + code).toUpper();
    QString conditions;
    // Status letters alone also bring in NM_CONTR, since the column they test is there.
    if ((request.contractFilters && anyValueGiven(request.values, 0, contractFilterCount))
        || !request.statusLetters.isEmpty()) {
        // The table is added only when the base text does not name it yet; listing it twice would
        // make its columns ambiguous.
        if (!from.toUpper().contains(QStringLiteral("NM_CONTR")))
            from += QStringLiteral(", NM_CONTR");
        conditions += QStringLiteral(" AND ");
        conditions += u' ' + table + QStringLiteral(".COD_EMPR = NM_CONTR.COD_EMPR AND");
        conditions += u' ' + table + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL");
        // At contract level a row must meet its own contract. Matching on the employee alone would
        // repeat it for each contract that employee has.
        if (contractLevel_)
            conditions += QStringLiteral(" AND ") + table + QStringLiteral(".NRO_CONT = NM_CONTR.NRO_CONT");
        for (std::size_t index = 0; index < contractFilterCount; ++index)
            AgregarCondicion(conditions, additionalFilters()[index], request.values[index]);
        if (!request.statusLetters.isEmpty())
            conditions += QStringLiteral(" AND NM_CONTR.IND_ACTI in ") + statusLetterList(request.statusLetters);
    }
    if (request.employeeFilters && anyValueGiven(request.values, contractFilterCount, FiltrosAdicionalesCount)) {
        if (!from.toUpper().contains(QStringLiteral("BI_EMPLE")))
            from += QStringLiteral(", BI_EMPLE");
        conditions += QStringLiteral(" AND ");
        if (request.datasetHasCompanyColumn)
            conditions += u' ' + table + QStringLiteral(".COD_EMPR = BI_EMPLE.COD_EMPR AND");
        conditions += u' ' + table + QStringLiteral(".COD_EMPL = BI_EMPLE.COD_EMPL");
        for (std::size_t index = contractFilterCount; index < FiltrosAdicionalesCount; ++index)
            AgregarCondicion(conditions, additionalFilters()[index], request.values[index]);
    }
    fromPart_ = from;
    // The base text's select list is not used. At employee level only the distinct codes are
    // selected, because withCriteria places this statement inside an IN, which takes a single
    // column.
    const QString select = contractLevel_ ? QStringLiteral("SELECT ") + table + QStringLiteral(".*")
                                          : QStringLiteral("SELECT DISTINCT ") + table + QStringLiteral(".COD_EMPL");
    select_ = select + u' ' + fromPart_ + u' ' + companyPrefix_ + u' ' + conditions;
}

QString JoinQuery::withCriteria(const QString& commandText, const QString& criteria) const
{
    // Here the statement already returns the rows wanted and ends in its WHERE conditions, so the
    // criteria simply follow.
    if (contractLevel_)
        return commandText + u' ' + criteria;
    // Employee-level rows: the joins would repeat an employee once per contract, so the
    // rows are the main table's, picked by the employee codes the joins let through.
    const QString& table = mainTable_;
    // The company condition is repeated outside because the IN compares employee codes alone. The
    // criteria come after the closing parenthesis, so they filter and order the main table's rows.
    // When there is no alias, the table name is written twice and serves as its own alias.
    return QStringLiteral("SELECT ") + table + QStringLiteral(".* ") + QStringLiteral(" FROM ") + firstTableOf(fromPart_)
        + u' ' + table + u' ' + companyPrefix_ + u' ' + QStringLiteral(" AND ") + table
        + QStringLiteral(".COD_EMPL IN ( ") + commandText + QStringLiteral(") ") + criteria;
}

} // namespace qbe
