#include "postgres/PostgresDialect.h"

#include "dialect/SqlTokenizer.h"

#include "platform/errors/errors.h"

#include <QSet>

#include <algorithm>

namespace server::postgres {

using dialect::Token;
using dialect::TokenKind;
using Tokens = std::vector<Token>;

namespace {

[[noreturn]] void refuse(const QString& reason)
{
    throw platform::EDatabaseError(QStringLiteral("Sentencia rechazada: ") + reason);
}

QSet<QString> upperSet(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* w : words)
        set.insert(QString::fromLatin1(w));
    return set;
}

bool isIn(const Token& token, const QSet<QString>& words)
{
    return token.kind == TokenKind::Word && words.contains(token.text.toUpper());
}

// Functions a client's statement may call: the text, number, date and aggregate functions
// a report needs, and nothing that reads files, settings, other databases or the clock of
// the server's sessions.
const QSet<QString>& allowedFunctions()
{
    static const QSet<QString> names = upperSet(
        {"ABS", "AGE", "AVG", "BTRIM", "CAST", "CEIL", "CEILING", "CHAR_LENGTH", "CHARACTER_LENGTH", "COALESCE",
         "CONCAT", "CONCAT_WS", "COUNT", "CUME_DIST", "DATE_PART", "DATE_TRUNC", "DENSE_RANK", "EXTRACT",
         "FIRST_VALUE", "FLOOR", "GREATEST", "INITCAP", "LAG", "LAST_VALUE", "LEAD", "LEAST", "LEFT", "LENGTH",
         "LOWER", "LTRIM", "MAKE_DATE", "MAX", "MIN", "MOD", "NTH_VALUE", "NTILE", "NULLIF", "PERCENT_RANK",
         "POSITION", "POWER", "RANK", "REPLACE", "RIGHT", "ROUND", "ROW_NUMBER", "RTRIM", "SIGN", "SPLIT_PART",
         "STDDEV", "STRING_AGG", "STRPOS", "SUBSTR", "SUBSTRING", "SUM", "TO_CHAR", "TO_DATE", "TO_NUMBER",
         "TO_TIMESTAMP", "TRIM", "TRUNC", "UPPER", "VARIANCE"});
    return names;
}

// Words that take a parenthesis after them without being a function call.
const QSet<QString>& syntaxWords()
{
    static const QSet<QString> words = upperSet(
        {"ALL", "AND", "ANY", "ARRAY", "AS", "BETWEEN", "BY", "CASE", "CROSS", "DISTINCT", "ELSE", "ESCAPE",
         "EXCEPT", "EXISTS", "FILTER", "FROM", "FULL", "GROUP", "HAVING", "IN", "INNER", "INTERSECT", "IS", "JOIN",
         "LATERAL", "LEFT", "LIKE", "LIMIT", "NATURAL", "NOT", "OFFSET", "ON", "OR", "ORDER", "OUTER", "OVER",
         "PARTITION", "RETURNING", "RIGHT", "ROW", "SELECT", "SET", "SOME", "THEN", "UNION", "USING", "VALUES",
         "WHEN", "WHERE", "WITH", "WITHIN"});
    return words;
}

// Words that write or lock rows wherever they stand; a query that holds one is no query.
const QSet<QString>& writingWords()
{
    static const QSet<QString> words = upperSet({"DELETE", "INSERT", "INTO", "MERGE", "SHARE", "TRUNCATE", "UPDATE"});
    return words;
}

// Where the pattern of a LIKE ends, at its own depth.
const QSet<QString>& operandEnds()
{
    static const QSet<QString> words = upperSet(
        {"AND", "AS", "ASC", "BETWEEN", "COLLATE", "CROSS", "DESC", "ELSE", "END", "ESCAPE", "EXCEPT", "FETCH", "FOR",
         "FROM", "FULL", "GLOB", "GROUP", "HAVING", "ILIKE", "IN", "INNER", "INTERSECT", "IS", "ISNULL", "JOIN",
         "LEFT", "LIKE", "LIMIT", "NATURAL", "NOT", "NOTNULL", "NULLS", "OFFSET", "ON", "OR", "ORDER", "RETURNING",
         "RIGHT", "THEN", "UNION", "USING", "WHEN", "WHERE", "WINDOW"});
    return words;
}

bool isComparison(const Token& t)
{
    if (t.kind != TokenKind::Operator)
        return false;
    static const QSet<QString> ops = {QStringLiteral("="), QStringLiteral("=="), QStringLiteral("<>"),
                                      QStringLiteral("!="), QStringLiteral("<"), QStringLiteral(">"),
                                      QStringLiteral("<="), QStringLiteral(">=")};
    return ops.contains(t.text);
}

bool startsOperand(const Token& t)
{
    return t.kind == TokenKind::Word || t.kind == TokenKind::String || t.kind == TokenKind::QuotedString
        || t.kind == TokenKind::Number || t.kind == TokenKind::Param || t.kind == TokenKind::LParen;
}

// The translator's own wrapper of a parameter compared with a date column: date(:P).
bool isDateWrapper(const Tokens& t, std::size_t i)
{
    return i + 3 < t.size() && (t[i].isWord(u"DATE") || t[i].isWord(u"DATETIME")) && t[i + 1].kind == TokenKind::LParen
        && t[i + 2].kind == TokenKind::Param && t[i + 3].kind == TokenKind::RParen;
}

// The first token of a possibly qualified name that ends at i (schema.table).
std::size_t nameStart(const Tokens& t, std::size_t i)
{
    while (i >= 2 && t[i - 1].kind == TokenKind::Dot && t[i - 2].kind == TokenKind::Word)
        i -= 2;
    return i;
}

bool isCatalogName(const QString& name)
{
    return name.startsWith(u"PG_", Qt::CaseInsensitive) || name.compare(u"INFORMATION_SCHEMA", Qt::CaseInsensitive) == 0;
}

// The index just past the parenthesis that opens at `open`, or the end when it stays open.
std::size_t pastParenthesis(const Tokens& t, std::size_t open)
{
    int depth = 0;
    for (std::size_t k = open; k < t.size(); ++k) {
        if (t[k].kind == TokenKind::LParen)
            ++depth;
        else if (t[k].kind == TokenKind::RParen && --depth == 0)
            return k + 1;
    }
    return t.size();
}

// The positions where a WITH clause names one of its queries, as in
// WITH [RECURSIVE] c(x) AS [[NOT] MATERIALIZED] (...), d(y) AS (...): a column list after
// such a name is no call. Only the naming position is marked, so that a query named like
// a function leaves that function refused wherever the statement calls it.
std::vector<bool> namedQueries(const Tokens& t)
{
    std::vector<bool> named(t.size(), false);
    const auto at = [&](std::size_t k, TokenKind kind) { return k < t.size() && t[k].kind == kind; };
    const auto atWord = [&](std::size_t k, QStringView word) { return k < t.size() && t[k].isWord(word); };
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"WITH"))
            continue;
        std::size_t k = atWord(i + 1, u"RECURSIVE") ? i + 2 : i + 1;
        while (at(k, TokenKind::Word)) {
            const std::size_t name = k++;
            if (at(k, TokenKind::LParen))
                k = pastParenthesis(t, k);
            if (!atWord(k, u"AS"))
                break;
            ++k;
            if (atWord(k, u"NOT"))
                ++k;
            if (atWord(k, u"MATERIALIZED"))
                ++k;
            if (!at(k, TokenKind::LParen))
                break;
            named[name] = true;
            k = pastParenthesis(t, k);
            if (!at(k, TokenKind::Comma))
                break;
            ++k;
        }
    }
    return named;
}

void checkFunctions(const Tokens& t)
{
    const std::vector<bool> named = namedQueries(t);
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        const Token& token = t[i];
        if (token.kind != TokenKind::Word || t[i + 1].kind != TokenKind::LParen || named[i])
            continue;
        const std::size_t start = nameStart(t, i);
        const bool typeOrColumnList = start > 0 && (t[start - 1].isWord(u"AS") || t[start - 1].isWord(u"INTO"));
        if (typeOrColumnList || isIn(token, syntaxWords()) || isDateWrapper(t, i))
            continue;
        if (!isIn(token, allowedFunctions()))
            refuse(QStringLiteral("la función %1 no está permitida.").arg(token.text));
    }
}

// Every name that is not a call, with its qualifiers (schema.table, alias.column).
void checkTables(const Tokens& t, Reach reach)
{
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != TokenKind::Word)
            continue;
        QString name = t[i].text;
        bool refused = false;
        for (;;) {
            const QString& part = t[i].text;
            refused = refused || isCatalogName(part)
                || (reach == Reach::ReportTables && part.startsWith(u"SV_", Qt::CaseInsensitive));
            if (i + 2 >= t.size() || t[i + 1].kind != TokenKind::Dot || t[i + 2].kind != TokenKind::Word)
                break;
            i += 2;
            name += u'.' + t[i].text;
        }
        const bool called = i + 1 < t.size() && t[i + 1].kind == TokenKind::LParen;
        if (refused && !called)
            refuse(QStringLiteral("no se permite leer la tabla %1.").arg(name));
    }
}

// Index of the token before which the pattern of the LIKE at i ends.
std::size_t patternEnd(const Tokens& t, std::size_t like)
{
    int depth = 0;
    int caseDepth = 0;
    bool expectOperand = true;
    std::size_t k = like + 1;
    for (; k < t.size(); ++k) {
        const Token& tok = t[k];
        if (depth > 0) {
            if (tok.kind == TokenKind::LParen)
                ++depth;
            else if (tok.kind == TokenKind::RParen && --depth == 0)
                expectOperand = false;
            continue;
        }
        if (tok.kind == TokenKind::RParen || tok.kind == TokenKind::Comma || tok.kind == TokenKind::Semicolon)
            break;
        if (caseDepth > 0) {
            if (tok.isWord(u"CASE"))
                ++caseDepth;
            else if (tok.isWord(u"END") && --caseDepth == 0)
                expectOperand = false;
            else if (tok.kind == TokenKind::LParen)
                ++depth;
            continue;
        }
        if (isComparison(tok) || isIn(tok, operandEnds()))
            break;
        if (!expectOperand && startsOperand(tok))
            break; // an alias after the pattern
        if (tok.isWord(u"CASE")) {
            ++caseDepth;
        } else if (tok.kind == TokenKind::LParen) {
            ++depth;
        } else if (tok.kind == TokenKind::Operator || tok.kind == TokenKind::Dot) {
            expectOperand = true;
        } else {
            // A name followed by "(" or "." goes on; anything else completes an operand.
            const bool continues = k + 1 < t.size() && (t[k + 1].kind == TokenKind::LParen || t[k + 1].kind == TokenKind::Dot);
            expectOperand = continues;
        }
    }
    return k;
}

QString quotedLiteral(const QString& value)
{
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted.append(u'\'');
    for (QChar c : value) {
        if (c == u'\'')
            quoted.append(u'\'');
        quoted.append(c);
    }
    quoted.append(u'\'');
    return quoted;
}

class Writer {
public:
    explicit Writer(const QStringList& parameters) : parameters_(parameters) {}

    void token(const Token& t)
    {
        switch (t.kind) {
        case TokenKind::String:
        case TokenKind::QuotedString:
            // A blank keeps a letter or '&' before the quote from making it a prefix.
            separate(t.spaceBefore || endsTight());
            out_.append(quotedLiteral(t.text));
            return;
        case TokenKind::Param:
            parameter(t, t.spaceBefore);
            return;
        case TokenKind::Operator:
            separate(t.spaceBefore);
            out_.append(t.text == u"==" ? QStringLiteral("=") : t.text);
            return;
        default:
            separate(t.spaceBefore);
            out_.append(t.text);
        }
    }

    void cast(const Token& param, bool withTime, bool space)
    {
        separate(space);
        out_.append(QStringLiteral("CAST("));
        parameter(param, false);
        out_.append(withTime ? QStringLiteral(" AS timestamp)") : QStringLiteral(" AS date)"));
    }

    void noEscape() { out_.append(QStringLiteral(" ESCAPE ''")); }

    QString text() && { return std::move(out_); }

private:
    // A '$' right after a name would become part of it.
    void parameter(const Token& t, bool space)
    {
        const qsizetype index = parameters_.indexOf(t.text.toUpper());
        separate(space || endsTight());
        out_.append(u'$').append(QString::number(index + 1));
    }

    bool endsTight() const
    {
        if (out_.isEmpty())
            return false;
        const QChar last = out_.back();
        return last.isLetterOrNumber() || last == u'_' || last == u'$' || last == u'&' || last == u'\'';
    }

    void separate(bool space)
    {
        if (space && !out_.isEmpty())
            out_.append(u' ');
    }

    const QStringList& parameters_;
    QString out_;
};

QString write(const Tokens& t, const QStringList& parameters)
{
    std::vector<bool> escapeBefore(t.size() + 1, false);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"LIKE"))
            continue;
        const std::size_t end = patternEnd(t, i);
        if (end >= t.size() || !t[end].isWord(u"ESCAPE"))
            escapeBefore[end] = true;
    }
    Writer writer(parameters);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (escapeBefore[i])
            writer.noEscape();
        if (isDateWrapper(t, i)) {
            writer.cast(t[i + 2], t[i].isWord(u"DATETIME"), t[i].spaceBefore);
            i += 3;
            continue;
        }
        writer.token(t[i]);
    }
    if (escapeBefore[t.size()])
        writer.noEscape();
    return std::move(writer).text();
}

// The table an INSERT INTO, UPDATE [ONLY] or DELETE FROM names, without its schema.
QString changedTableOf(const Tokens& t)
{
    std::size_t i = 1;
    if (t.front().isWord(u"INSERT") || t.front().isWord(u"DELETE")) {
        if (i >= t.size() || !(t[i].isWord(u"INTO") || t[i].isWord(u"FROM")))
            return QString();
        ++i;
    }
    if (i < t.size() && t[i].isWord(u"ONLY"))
        ++i;
    QString name;
    while (i < t.size() && t[i].kind == TokenKind::Word) {
        name = t[i].text;
        if (i + 1 < t.size() && t[i + 1].kind == TokenKind::Dot)
            i += 2;
        else
            break;
    }
    return name;
}

void classify(const Tokens& t, PostgresStatement& statement)
{
    const auto firstWord = std::find_if(t.begin(), t.end(), [](const Token& x) { return x.kind == TokenKind::Word; });
    statement.firstWord = firstWord == t.end() ? QString() : firstWord->text.toUpper();
    statement.writes = std::any_of(t.begin(), t.end(), [](const Token& x) { return isIn(x, writingWords()); });
    const QString& first = statement.firstWord;
    if (first == u"SELECT" || first == u"WITH" || first == u"VALUES") {
        statement.kind = statement.writes ? StatementKind::Other : StatementKind::Query;
    } else if (t.front().kind == TokenKind::Word && (first == u"INSERT" || first == u"UPDATE" || first == u"DELETE")) {
        statement.changedTable = changedTableOf(t);
        statement.kind = statement.changedTable.isEmpty() ? StatementKind::Other : StatementKind::Change;
    }
}

[[noreturn]] void refuseOther(const PostgresStatement& statement)
{
    static const QSet<QString> structure = upperSet({"ALTER", "ANALYZE", "CLUSTER", "COMMENT", "CREATE", "DROP", "GRANT",
                                                     "IMPORT", "REFRESH", "REINDEX", "REVOKE", "SECURITY", "TRUNCATE",
                                                     "VACUUM"});
    static const QSet<QString> transactions = upperSet({"ABORT", "BEGIN", "COMMIT", "END", "PREPARE", "RELEASE",
                                                        "ROLLBACK", "SAVEPOINT", "START"});
    const QString& first = statement.firstWord;
    if (structure.contains(first))
        refuse(QStringLiteral("no se permite cambiar la estructura de la base de datos."));
    if (transactions.contains(first))
        refuse(QStringLiteral("no se permite controlar transacciones."));
    if (first == u"ATTACH" || first == u"DETACH")
        refuse(QStringLiteral("no se permite adjuntar ni separar bases de datos."));
    if (first == u"PRAGMA")
        refuse(QStringLiteral("no se permite PRAGMA."));
    refuse(QStringLiteral("solo se admiten consultas SELECT y sentencias INSERT, UPDATE o DELETE de una tabla; "
                          "no se permite %1.")
               .arg(first.isEmpty() ? QStringLiteral("esta sentencia") : first));
}

} // namespace

PostgresStatement translateToPostgres(QStringView suiteSql, const dialect::DialectOptions& options, Reach reach)
{
    const dialect::Translation translation = dialect::translateToSqlite(suiteSql, options);
    const Tokens tokens = dialect::tokenize(translation.sql);
    PostgresStatement statement;
    classify(tokens, statement);
    // Anything else is refused by what it is (requireReading, requireChange).
    if (statement.kind != StatementKind::Other) {
        checkFunctions(tokens);
        checkTables(tokens, reach);
    }
    statement.parameters = translation.parameters;
    statement.sql = write(tokens, translation.parameters);
    return statement;
}

void requireReading(const PostgresStatement& statement)
{
    if (statement.kind == StatementKind::Query)
        return;
    if (statement.kind == StatementKind::Change || statement.writes)
        refuse(QStringLiteral("una consulta de lectura no puede modificar datos."));
    refuseOther(statement);
}

void requireChange(const PostgresStatement& statement, const QStringList& writableTables)
{
    if (statement.kind == StatementKind::Query)
        refuse(QStringLiteral("la sentencia no modifica datos; use una consulta de lectura."));
    if (statement.kind != StatementKind::Change)
        refuseOther(statement);
    if (!writableTables.contains(statement.changedTable, Qt::CaseInsensitive))
        refuse(QStringLiteral("no se permite modificar la tabla %1.").arg(statement.changedTable));
}

} // namespace server::postgres
