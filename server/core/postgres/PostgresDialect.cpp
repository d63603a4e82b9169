#include "postgres/PostgresDialect.h"

#include "dialect/SqlTokenizer.h"

#include "platform/errors/errors.h"

#include <algorithm>

namespace server::postgres {

using dialect::Token;
using dialect::TokenKind;
using dialect::WordSet;
using dialect::wordSet;
using Tokens = std::vector<Token>;

namespace {

[[noreturn]] void refuse(const QString& reason)
{
    throw platform::EDatabaseError(QStringLiteral("Sentencia rechazada: ") + reason);
}

// Functions a client's statement may call: the text, number, date and aggregate functions
// a report needs, and nothing that reads files, settings, other databases or the clock of
// the server's sessions.
const WordSet& allowedFunctions()
{
    static const WordSet names = wordSet(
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
const WordSet& syntaxWords()
{
    static const WordSet words = wordSet(
        {"ALL", "AND", "ANY", "ARRAY", "AS", "BETWEEN", "BY", "CASE", "CROSS", "DISTINCT", "ELSE", "ESCAPE",
         "EXCEPT", "EXISTS", "FILTER", "FROM", "FULL", "GROUP", "HAVING", "IN", "INNER", "INTERSECT", "IS", "JOIN",
         "LATERAL", "LEFT", "LIKE", "LIMIT", "NATURAL", "NOT", "OFFSET", "ON", "OR", "ORDER", "OUTER", "OVER",
         "PARTITION", "RETURNING", "RIGHT", "ROW", "SELECT", "SET", "SOME", "THEN", "UNION", "USING", "VALUES",
         "WHEN", "WHERE", "WITH", "WITHIN"});
    return words;
}

// Words that write or lock rows wherever they stand; a query that holds one is no query.
const WordSet& writingWords()
{
    static const WordSet words = wordSet({"DELETE", "INSERT", "INTO", "MERGE", "SHARE", "TRUNCATE", "UPDATE"});
    return words;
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
        // date(:P) is the dialect's reading of a parameter, written as a cast.
        if (typeOrColumnList || token.isOneOf(syntaxWords()) || dialect::isDateOfParameter(t, i))
            continue;
        if (!token.isOneOf(allowedFunctions()))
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
    statement.writes = std::any_of(t.begin(), t.end(), [](const Token& x) { return x.isOneOf(writingWords()); });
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
    static const WordSet structure = wordSet({"ALTER", "ANALYZE", "CLUSTER", "COMMENT", "CREATE", "DROP", "GRANT",
                                                     "IMPORT", "REFRESH", "REINDEX", "REVOKE", "SECURITY", "TRUNCATE",
                                                     "VACUUM"});
    static const WordSet transactions = wordSet({"ABORT", "BEGIN", "COMMIT", "END", "PREPARE", "RELEASE",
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
    dialect::Translation translation = dialect::translate(suiteSql, dialect::Engine::Postgres, options);
    const Tokens& tokens = translation.tokens;
    PostgresStatement statement;
    classify(tokens, statement);
    // Anything else is refused by what it is (requireReading, requireChange).
    if (statement.kind != StatementKind::Other) {
        checkFunctions(tokens);
        checkTables(tokens, reach);
    }
    statement.parameters = std::move(translation.parameters);
    statement.sql = std::move(translation.sql);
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
