// The suite dialect's tokenizer and its translation into each engine's SQL, on any text.
// Invariants: a text the tokenizer reads is read the same way again once rebuilt; the
// translator refuses only with EDatabaseError, and what it returns for SQLite is one
// statement that the tokenizer reads, with balanced parentheses and exactly the parameters
// it lists; PostgreSQL's translation accepts the same texts, with the same parameters.

#include "FuzzSupport.h"

#include "dialect/SqlTokenizer.h"
#include "dialect/SuiteDialect.h"
#include "platform/errors/errors.h"

#include <vector>

namespace {

using namespace server::dialect;

// A few columns of the module's tables, enough for the date rewrites to take part.
ColumnKind columnKind(const QString& table, const QString& column)
{
    struct Known {
        const char16_t* table;
        const char16_t* column;
        ColumnKind kind;
    };
    static const Known known[] = {
        {u"NM_CONTR", u"FEC_INGR", ColumnKind::DateTime}, {u"NM_CONTR", u"FEC_RETI", ColumnKind::Date},
        {u"NM_CONTR", u"COD_EMPL", ColumnKind::Other},    {u"BI_EMPLE", u"FEC_NACI", ColumnKind::Date},
        {u"BI_EMPLE", u"COD_EMPL", ColumnKind::Other},    {u"BI_EMPLE", u"NOM_EMPL", ColumnKind::Other},
    };
    for (const Known& entry : known) {
        if (table.compare(QStringView(entry.table), Qt::CaseInsensitive) == 0
            && column.compare(QStringView(entry.column), Qt::CaseInsensitive) == 0)
            return entry.kind;
    }
    return ColumnKind::Unknown;
}

// What a token means to SQLite: the dialect's "..." constants are '...' constants there,
// and parameter names do not depend on case.
struct Meaning {
    TokenKind kind;
    QString text;
    friend bool operator==(const Meaning&, const Meaning&) = default;
};

std::vector<Meaning> meanings(const std::vector<Token>& tokens)
{
    std::vector<Meaning> result;
    for (const Token& token : tokens) {
        switch (token.kind) {
        case TokenKind::QuotedString: result.push_back({TokenKind::String, token.text}); break;
        case TokenKind::Param: result.push_back({TokenKind::Param, token.text.toUpper()}); break;
        default: result.push_back({token.kind, token.text}); break;
        }
    }
    return result;
}

void checkRebuiltText(const QString& sql)
{
    std::vector<Token> tokens;
    try {
        tokens = tokenize(sql);
    } catch (const platform::EDatabaseError&) {
        return;
    }
    const QString rebuilt = engineText(tokens, Engine::Sqlite);
    std::vector<Token> again;
    try {
        again = tokenize(rebuilt);
    } catch (const platform::EDatabaseError& error) {
        fuzz::check(false, "a rebuilt text is refused by the tokenizer", rebuilt + u'\n' + error.message());
    }
    fuzz::check(meanings(again) == meanings(tokens), "a rebuilt text reads as other tokens", rebuilt);
}

bool refuses(const QString& sql, Engine engine, const DialectOptions& options)
{
    try {
        translate(sql, engine, options);
    } catch (const platform::EDatabaseError&) {
        return true;
    }
    return false;
}

void checkTranslation(const QString& sql, const DialectOptions& options)
{
    Translation translation;
    Translation postgres;
    try {
        translation = translate(sql, Engine::Sqlite, options);
    } catch (const platform::EDatabaseError&) {
        fuzz::check(refuses(sql, Engine::Postgres, options), "only PostgreSQL's translation accepts the text", sql);
        return;
    }
    try {
        postgres = translate(sql, Engine::Postgres, options);
    } catch (const platform::EDatabaseError& error) {
        fuzz::check(false, "only SQLite's translation accepts the text", sql + u'\n' + error.message());
    }
    fuzz::check(postgres.parameters == translation.parameters, "the engines' translations list other parameters",
                sql + u'\n' + postgres.parameters.join(u','));
    std::vector<Token> tokens;
    try {
        tokens = tokenize(translation.sql);
    } catch (const platform::EDatabaseError& error) {
        fuzz::check(false, "the translation is refused by the tokenizer", translation.sql + u'\n' + error.message());
    }
    fuzz::check(!tokens.empty(), "the translation is empty", sql);
    QStringList parameters;
    int depth = 0;
    for (const Token& token : tokens) {
        fuzz::check(token.kind != TokenKind::Semicolon, "the translation holds more than one statement", translation.sql);
        fuzz::check(token.kind != TokenKind::QuotedString, "the translation keeps a double-quoted constant", translation.sql);
        if (token.kind == TokenKind::LParen)
            ++depth;
        if (token.kind == TokenKind::RParen)
            fuzz::check(--depth >= 0, "the translation closes a parenthesis it never opened", translation.sql);
        if (token.kind == TokenKind::Param && !parameters.contains(token.text.toUpper()))
            parameters << token.text.toUpper();
    }
    fuzz::check(depth == 0, "the translation leaves a parenthesis open", translation.sql);
    fuzz::check(parameters == translation.parameters, "the listed parameters are not those of the translation",
                translation.sql + u'\n' + translation.parameters.join(u','));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString sql = fuzz::text(data, size);
    checkRebuiltText(sql);

    DialectOptions dayFirst;
    dayFirst.columnKind = columnKind;
    checkTranslation(sql, dayFirst);

    DialectOptions yearFirst;
    yearFirst.shortDateFormat = QStringLiteral("yyyy-mm-dd");
    yearFirst.columnKind = columnKind;
    checkTranslation(sql, yearFirst);
    return 0;
}
