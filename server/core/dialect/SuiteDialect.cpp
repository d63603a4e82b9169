/*
 * Translates one statement of the suite's SQL for the chosen engine by rewriting its list of
 * tokens. translate drops a final semicolon, checks the parentheses and then runs two passes:
 * rewriteOuterJoins turns *= conditions into LEFT JOIN, and DateRewriter turns date texts in the
 * session's format into ISO dates in the comparisons it recognises. Column kinds come from
 * options.columnKind, asked through ColumnResolver with the tables that collectTableRefs found.
 * The passes count on balanced parentheses, so the check has to come first. What does not fit a
 * pattern is either left as written or refused with EDatabaseError.
 */
#include "dialect/SuiteDialect.h"

#include "dialect/SqlTokenizer.h"

#include "platform/errors/errors.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <array>
#include <map>

namespace server::dialect {

namespace {

// Parentheses within parentheses a statement may nest: far more than any report writes,
// few enough that no walk over them runs out of stack.
constexpr int kMaxNesting = 200;

using Tokens = std::vector<Token>;

[[noreturn]] void refuse(const QString& message) { throw platform::EDatabaseError(message); }

// Words that are never a table, an alias or a column, so that the scans below do not
// take "WHERE" for an alias or "NULL" for a column.
const QSet<QString>& reservedWords()
{
    // Built on the first call and shared from then on. The words must stay in upper case, since
    // isReserved looks them up with upper-cased text.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char16_t* w : {u"ALL", u"AND", u"AS", u"ASC", u"BETWEEN", u"BY", u"CASE", u"CAST", u"COLLATE", u"CROSS", u"CURRENT_DATE", u"CURRENT_TIME", u"CURRENT_TIMESTAMP", u"DESC", u"DISTINCT", u"ELSE", u"END", u"ESCAPE", u"EXCEPT", u"EXISTS", u"FALSE", u"FROM", u"FULL", u"GLOB", u"GROUP", u"HAVING", u"IN", u"INNER", u"INTERSECT", u"IS", u"ISNULL", u"JOIN", u"LEFT", u"LIKE", u"LIMIT", u"NATURAL", u"NOT", u"NOTNULL", u"NULL", u"OFFSET", u"ON", u"OR", u"ORDER", u"OUTER", u"REGEXP", u"RIGHT", u"SELECT", u"THEN", u"TRUE", u"UNION", u"USING", u"VALUES", u"WHEN", u"WHERE", u"WINDOW", u"WITH", u"INSERT", u"UPDATE", u"DELETE", u"SET", u"INTO"})
            set.insert(QString::fromUtf16(w));
        return set;
    }();
    return words;
}

bool isReserved(const Token& t) { return t.kind == TokenKind::Word && reservedWords().contains(t.text.toUpper()); }
// The name of a function passes as well, so code that looks for a column also checks for an
// opening parenthesis behind the name.
bool isName(const Token& t) { return t.kind == TokenKind::Word && !isReserved(t); }

bool isAnyWord(const Token& t, std::initializer_list<QStringView> words)
{
    if (t.kind != TokenKind::Word)
        return false;
    return std::any_of(words.begin(), words.end(), [&](QStringView w) { return t.isWord(w); });
}

// The operator to use once the two sides of a comparison change places: 5 < x becomes x > 5.
// Equality and inequality read the same both ways and come back as they are.
QString mirrored(const QString& op)
{
    if (op == u"<") return QStringLiteral(">");
    if (op == u">") return QStringLiteral("<");
    if (op == u"<=") return QStringLiteral(">=");
    if (op == u">=") return QStringLiteral("<=");
    return op;
}

Token word(const QString& text, bool space = true) { return Token{TokenKind::Word, text, space}; }
Token op(const QString& text, bool space = true) { return Token{TokenKind::Operator, text, space}; }
Token lparen(bool space = true) { return Token{TokenKind::LParen, QStringLiteral("("), space}; }
Token rparen() { return Token{TokenKind::RParen, QStringLiteral(")"), false}; }
// The value goes in without quotes, as the tokenizer stores the text of a String token.
Token literal(const QString& value) { return Token{TokenKind::String, value, true}; }

// Copies the tokens [b, e) of in to the end of out. forceSpace puts a blank before the first of
// them, for a piece that lands behind a token it did not follow in the source, such as a table
// behind JOIN. An empty range adds nothing.
void append(Tokens& out, const Tokens& in, std::size_t b, std::size_t e, bool forceSpace)
{
    for (std::size_t i = b; i < e; ++i) {
        out.push_back(in[i]);
        if (i == b && forceSpace)
            out.back().spaceBefore = true;
    }
}

// ---------------------------------------------------------------------------------------
// Tables and aliases named in FROM and JOIN clauses, at any depth.

struct TableRef {
    // The last name alone: for s.t this is t, without the schema.
    QString table; // empty for a subquery in FROM
    QString alias; // empty when none is given
};

// Walks the tokens once with a state of its own for each open parenthesis, so the FROM list of a
// subquery does not disturb the one around it. FROM (SELECT x FROM b) s, c AS k gives b without an
// alias, s without a table, and c with the alias k. The result is one flat list that does not tell
// at which depth a name was found.
std::vector<TableRef> collectTableRefs(const Tokens& t)
{
    enum State { None, ExpectItem, AfterItem, AfterSubquery };
    std::vector<TableRef> refs;
    std::vector<State> stack{None};
    // What the enclosing level was doing when each parenthesis opened. It is pushed and popped
    // together with stack and has one entry fewer.
    std::vector<State> saved;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind == TokenKind::LParen) {
            saved.push_back(stack.back());
            stack.push_back(None);
            continue;
        }
        if (tok.kind == TokenKind::RParen) {
            if (stack.size() > 1) {
                stack.pop_back();
                const State parent = saved.back();
                saved.pop_back();
                // A parenthesis opened where a table was expected held a subquery, so an alias may
                // follow. One opened elsewhere, as in ON (a.x = b.x), leaves the state as it was.
                stack.back() = parent == ExpectItem ? AfterSubquery : parent;
            }
            continue;
        }
        State& s = stack.back();
        if (tok.isWord(u"FROM") || tok.isWord(u"JOIN")) {
            s = ExpectItem;
            continue;
        }
        if (s == ExpectItem && isName(tok)) {
            TableRef ref{tok.text, {}};
            // For schema.table the second name is the table, and i moves on to it so that the
            // search for an alias starts behind it.
            if (i + 2 < t.size() && t[i + 1].kind == TokenKind::Dot && isName(t[i + 2])) {
                ref.table = t[i + 2].text;
                i += 2;
            }
            std::size_t j = i + 1;
            if (j < t.size() && t[j].isWord(u"AS"))
                ++j;
            // A name directly followed by an opening parenthesis is not taken for an alias.
            if (j < t.size() && isName(t[j]) && !(j + 1 < t.size() && t[j + 1].kind == TokenKind::LParen)) {
                ref.alias = t[j].text;
                i = j;
            }
            refs.push_back(ref);
            s = AfterItem;
            continue;
        }
        // The alias is optional. When the token is something else, such as a comma or WHERE, the
        // state is already AfterItem and the test below handles that same token.
        if (s == AfterSubquery) {
            std::size_t j = i;
            if (t[j].isWord(u"AS"))
                ++j;
            s = AfterItem;
            if (j < t.size() && isName(t[j])) {
                refs.push_back(TableRef{{}, t[j].text});
                i = j;
                continue;
            }
        }
        // The words of an ON condition pass by without effect, while a comma at this level
        // announces the next table.
        if (s == AfterItem) {
            if (tok.kind == TokenKind::Comma)
                s = ExpectItem;
            else if (isAnyWord(tok, {u"WHERE", u"GROUP", u"ORDER", u"HAVING", u"LIMIT", u"UNION",
                                     u"EXCEPT", u"INTERSECT", u"WINDOW", u"SET"}))
                s = None;
        }
    }
    return refs;
}

// Tells which kind of column a name stands for, from the tables of the whole statement. It keeps a
// reference to the lookup function, so the options that hold it must outlive the resolver. tables_
// has each table once, whatever its case, so a table joined to itself is asked once.
class ColumnResolver {
public:
    ColumnResolver(std::vector<TableRef> refs, const ColumnKindLookup& lookup)
        : refs_(std::move(refs)), lookup_(lookup)
    {
        for (const TableRef& r : refs_) {
            if (!r.table.isEmpty() && !tables_.contains(r.table, Qt::CaseInsensitive))
                tables_.append(r.table);
        }
    }

    // The first matching alias wins, and a qualifier that is no alias is taken for a table name.
    // The alias of a subquery gives an empty text, which kind answers with Unknown.
    QString tableOf(const QString& qualifier) const
    {
        for (const TableRef& r : refs_)
            if (!r.alias.isEmpty() && r.alias.compare(qualifier, Qt::CaseInsensitive) == 0)
                return r.table;
        return qualifier;
    }

    ColumnKind kind(const QString& qualifier, const QString& column) const
    {
        if (!lookup_)
            return ColumnKind::Unknown;
        if (!qualifier.isEmpty()) {
            const QString table = tableOf(qualifier);
            return table.isEmpty() ? ColumnKind::Unknown : lookup_(table, column);
        }
        // An unqualified column is looked up in the tables one by one. Those that do not know it
        // do not count, and two that agree, say both on Date, still give Date.
        ColumnKind found = ColumnKind::Unknown;
        for (const QString& table : tables_) {
            const ColumnKind k = lookup_(table, column);
            if (k == ColumnKind::Unknown)
                continue;
            if (found != ColumnKind::Unknown && found != k)
                return ColumnKind::Unknown; // ambiguous; the database will say so
            found = k;
        }
        return found;
    }

private:
    std::vector<TableRef> refs_;
    QStringList tables_;
    const ColumnKindLookup& lookup_;
};

// ---------------------------------------------------------------------------------------
// Expression structure helpers.

// Index of the parenthesis that closes the one at open, or npos.
std::size_t closingParen(const Tokens& t, std::size_t open, std::size_t end)
{
    // t[open] must be the opening parenthesis: depth becomes 1 there, and the match is where it
    // falls back to 0. A parenthesis that closes at end or beyond it gives npos.
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
        if (t[i].kind == TokenKind::LParen)
            ++depth;
        else if (t[i].kind == TokenKind::RParen && --depth == 0)
            return i;
    }
    return std::string::npos;
}

using Range = std::pair<std::size_t, std::size_t>;

// The pieces of the top-level AND chain of [b, e); the AND of a BETWEEN and those inside
// CASE do not split. A range with a top-level OR is one piece.
std::vector<Range> andChain(const Tokens& t, std::size_t b, std::size_t e)
{
    // OR binds more weakly than AND, so cutting a = 1 AND b = 2 OR c = 3 at its AND would change
    // the meaning. This first pass looks for such an OR before a cut is made.
    int depth = 0;
    int caseDepth = 0;
    for (std::size_t i = b; i < e; ++i) {
        const Token& tok = t[i];
        if (tok.kind == TokenKind::LParen) ++depth;
        else if (tok.kind == TokenKind::RParen) --depth;
        else if (depth == 0 && tok.isWord(u"CASE")) ++caseDepth;
        else if (depth == 0 && tok.isWord(u"END")) --caseDepth;
        else if (depth == 0 && caseDepth == 0 && tok.isWord(u"OR")) {
            return {{b, e}};
        }
    }
    std::vector<Range> pieces;
    depth = 0;
    caseDepth = 0;
    // Counts the BETWEENs whose own AND is still to come. In x BETWEEN 1 AND 5 AND y = 2 the first
    // AND brings it back to 0 and the second one cuts, which gives x BETWEEN 1 AND 5 and y = 2.
    int pendingBetween = 0;
    std::size_t start = b;
    for (std::size_t i = b; i < e; ++i) {
        const Token& tok = t[i];
        if (tok.kind == TokenKind::LParen) ++depth;
        else if (tok.kind == TokenKind::RParen) --depth;
        else if (depth != 0) continue;
        else if (tok.isWord(u"CASE")) ++caseDepth;
        else if (tok.isWord(u"END")) --caseDepth;
        else if (caseDepth == 0 && tok.isWord(u"BETWEEN")) ++pendingBetween;
        else if (caseDepth == 0 && tok.isWord(u"AND")) {
            if (pendingBetween > 0) {
                --pendingBetween;
                continue;
            }
            pieces.emplace_back(start, i);
            start = i + 1;
        }
    }
    // The last piece has no AND behind it to close it. It is empty when the range is empty or ends
    // in AND, and splitConjuncts refuses an empty piece.
    pieces.emplace_back(start, e);
    return pieces;
}

// The conditions of the AND chain of [b, e), in the order of the text; a condition wholly
// in parentheses is split again. The nesting comes from the client, so it is walked with a
// list of its own, not on the stack.
void splitConjuncts(const Tokens& t, std::size_t b, std::size_t e, std::vector<Range>& out)
{
    struct Pending {
        Range range;
        bool split; // a chain still to split, or a condition to hand out
    };
    std::vector<Pending> pending{{{b, e}, true}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (!next.split) {
            out.push_back(next.range);
            continue;
        }
        const std::vector<Range> pieces = andChain(t, next.range.first, next.range.second);
        // Pushed from last to first, because the list is emptied from its end: a AND (b AND c) AND
        // d comes out as a, b, c, d.
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            const auto [pb, pe] = *piece;
            if (pb >= pe)
                refuse(QStringLiteral("Condición vacía en la cláusula WHERE."));
            // The opening parenthesis must close at the very last token. That tells (a = b) from
            // (a) = (b), which also begins and ends with a parenthesis but not with a pair.
            if (t[pb].kind == TokenKind::LParen && closingParen(t, pb, pe) == pe - 1)
                pending.push_back({{pb + 1, pe - 1}, true});
            else
                pending.push_back({*piece, false});
        }
    }
}

// ---------------------------------------------------------------------------------------
// The *= outer join.

struct FromItem {
    // A half-open range, kept so that the item can be copied as it was written, with its schema
    // and its AS.
    std::size_t b = 0, e = 0; // tokens of the item
    QString table;
    QString name; // the alias, or the table name without one
};

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

const QString outerJoinHint = QStringLiteral(" Escriba la consulta con LEFT JOIN.");

// Rewrites one SELECT, the tokens [b, e), which must hold a *=. It finds the clauses, reads the
// FROM list, sorts the WHERE conditions by the tables they touch and writes the joins. Spacing
// aside, FROM a, b WHERE a.x *= b.x AND b.k = 1 AND a.n > 2 becomes FROM a LEFT JOIN b ON a.x =
// b.x AND (b.k = 1) WHERE a.n > 2. Joins or subqueries in that FROM list and subqueries in WHERE
// are refused.
Tokens rewriteOuterJoinArm(const Tokens& t, std::size_t b, std::size_t e, const DialectOptions& options)
{
    // Clause boundaries at the arm's own depth.
    std::size_t from = std::string::npos, where = std::string::npos, whereEnd = e;
    // Words inside parentheses are skipped, so the FROM of a subquery in the select list is not
    // taken for the arm's own. whereEnd equal to e also means that no later clause has been found
    // yet; the first one found sets it.
    int depth = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (t[i].kind == TokenKind::LParen) { ++depth; continue; }
        if (t[i].kind == TokenKind::RParen) { --depth; continue; }
        if (depth != 0)
            continue;
        if (from == std::string::npos && t[i].isWord(u"FROM"))
            from = i;
        else if (from != std::string::npos && where == std::string::npos && t[i].isWord(u"WHERE"))
            where = i;
        else if (where != std::string::npos && whereEnd == e
                 && isAnyWord(t[i], {u"GROUP", u"ORDER", u"HAVING", u"LIMIT", u"WINDOW"}))
            whereEnd = i;
    }
    if (from == std::string::npos || where == std::string::npos)
        refuse(QStringLiteral("El operador *= solo se admite entre condiciones de la cláusula WHERE.") + outerJoinHint);
    // Unlike the scan above, this one looks inside parentheses too. It catches a *= in a nested
    // query or in the select list, and a SELECT at any depth of WHERE, whose names could belong to
    // another FROM list.
    for (std::size_t i = b; i < e; ++i) {
        if (t[i].isOperator(u"*=") && (i < where || i >= whereEnd))
            refuse(QStringLiteral("El operador *= solo se admite entre condiciones de la cláusula WHERE.") + outerJoinHint);
        if (i > where && i < whereEnd && t[i].isWord(u"SELECT"))
            refuse(QStringLiteral("El operador *= no se admite junto con subconsultas en la cláusula WHERE.") + outerJoinHint);
    }

    // FROM: a plain list of tables with optional aliases.
    std::vector<FromItem> items;
    {
        std::size_t start = from + 1;
        // i goes up to and including where, so that WHERE ends the last item as a comma ends the
        // others.
        for (std::size_t i = from + 1; i <= where; ++i) {
            if (i < where && t[i].kind != TokenKind::Comma)
                continue;
            FromItem item{start, i, {}, {}};
            std::size_t k = start;
            const std::size_t n = i - start;
            bool ok = n >= 1 && isName(t[k]);
            if (ok) {
                item.table = t[k].text;
                ++k;
                if (k < i && t[k].kind == TokenKind::Dot) {
                    ok = k + 1 < i && isName(t[k + 1]);
                    if (ok) item.table = t[k + 1].text;
                    k += 2;
                }
                item.name = item.table;
                if (ok && k < i && t[k].isWord(u"AS"))
                    ++k;
                if (ok && k < i) {
                    // The alias has to be the last token of the item, which turns down words left
                    // over, as in b LEFT JOIN c.
                    ok = isName(t[k]) && k + 1 == i;
                    if (ok) item.name = t[k].text;
                } else if (ok && k > i) {
                    ok = false;
                }
            }
            if (!ok)
                refuse(QStringLiteral("El operador *= solo se admite con una lista simple de tablas en la cláusula FROM.") + outerJoinHint);
            items.push_back(item);
            start = i + 1;
        }
    }
    // The index of the item a qualifier means, or -1. An item with an alias answers to the alias
    // alone: with FROM T a, the qualifier T finds nothing.
    auto itemNamed = [&](const QString& qualifier) -> int {
        for (std::size_t k = 0; k < items.size(); ++k)
            if (sameName(items[k].name, qualifier))
                return static_cast<int>(k);
        for (std::size_t k = 0; k < items.size(); ++k)
            if (sameName(items[k].table, qualifier) && sameName(items[k].name, items[k].table))
                return static_cast<int>(k);
        return -1;
    };

    std::vector<Range> conjuncts;
    splitConjuncts(t, where + 1, whereEnd, conjuncts);

    const int none = -1;
    // An inner item has a single outer item, but an outer one may serve several inner ones and be
    // inner itself, as b is in a.x *= b.x AND b.y *= c.y.
    std::vector<int> outerOf(items.size(), none);                // inner item -> its outer item
    std::vector<std::vector<Range>> joinPredicates(items.size()); // the *= conditions
    std::vector<std::vector<Range>> joinFilters(items.size());    // inner-only conditions
    std::vector<Range> remaining;
    std::vector<std::vector<int>> references(conjuncts.size());

    // The *= conditions are all recorded before the others are sorted, since a filter such as b.k
    // = 1 may be written ahead of the *= that makes b an inner table.
    for (std::size_t c = 0; c < conjuncts.size(); ++c) {
        const auto [cb, ce] = conjuncts[c];
        const auto stars = std::count_if(t.begin() + static_cast<std::ptrdiff_t>(cb), t.begin() + static_cast<std::ptrdiff_t>(ce),
                                         [](const Token& x) { return x.isOperator(u"*="); });
        if (stars == 0)
            continue;
        // Seven tokens: alias, dot, column, *=, alias, dot, column. The length is tested before
        // the tokens are read, so the indexes up to cb + 6 stay inside the condition.
        const bool shape = stars == 1 && ce - cb == 7 && isName(t[cb]) && t[cb + 1].kind == TokenKind::Dot
            && isName(t[cb + 2]) && t[cb + 3].isOperator(u"*=") && isName(t[cb + 4])
            && t[cb + 5].kind == TokenKind::Dot && isName(t[cb + 6]);
        if (!shape)
            refuse(QStringLiteral("El operador *= solo se admite entre dos columnas calificadas (alias.columna *= alias.columna).") + outerJoinHint);
        const int outer = itemNamed(t[cb].text);
        const int inner = itemNamed(t[cb + 4].text);
        if (outer < 0 || inner < 0)
            refuse(QStringLiteral("El alias %1 de la combinación externa no está en la cláusula FROM.")
                       .arg(outer < 0 ? t[cb].text : t[cb + 4].text));
        if (outer == inner)
            refuse(QStringLiteral("La combinación externa *= une la tabla %1 consigo misma.").arg(t[cb].text) + outerJoinHint);
        const auto innerIndex = static_cast<std::size_t>(inner);
        // Several *= conditions between the same two tables are accepted and end up in one ON,
        // joined with AND.
        if (outerOf[innerIndex] != none && outerOf[innerIndex] != outer)
            refuse(QStringLiteral("La tabla %1 es interna de dos combinaciones externas distintas.").arg(items[innerIndex].name) + outerJoinHint);
        outerOf[innerIndex] = outer;
        joinPredicates[innerIndex].push_back(conjuncts[c]);
        references[c] = {-2}; // marks a join predicate
    }

    for (std::size_t c = 0; c < conjuncts.size(); ++c) {
        if (!references[c].empty())
            continue;
        const auto [cb, ce] = conjuncts[c];
        std::vector<int> refs;
        auto note = [&](int item) {
            if (std::find(refs.begin(), refs.end(), item) == refs.end())
                refs.push_back(item);
        };
        // Gathers in refs the items this condition touches, each once. Function names and names
        // behind a dot are passed over, since they are no columns to look up.
        for (std::size_t i = cb; i < ce; ++i) {
            const Token& tok = t[i];
            // The next word is a type, as in CAST(a.x AS INTEGER), or a collation, and would
            // otherwise be looked up as a column.
            if (tok.isWord(u"AS") || tok.isWord(u"COLLATE")) { ++i; continue; }
            if (!isName(tok) || (i > cb && t[i - 1].kind == TokenKind::Dot))
                continue;
            if (i + 1 < ce && t[i + 1].kind == TokenKind::LParen)
                continue; // a function
            if (i + 2 < ce && t[i + 1].kind == TokenKind::Dot) {
                const int item = itemNamed(tok.text);
                if (item < 0)
                    refuse(QStringLiteral("El alias %1 no está en la cláusula FROM.").arg(tok.text));
                note(item);
                // Skips the dot and the column; the step of the loop then moves on to the token
                // behind them.
                i += 2;
                continue;
            }
            // The items whose table knows the unqualified column. More than one is tolerated while
            // none of them is inner, because the choice then has no effect on where the condition
            // goes. Without a columnKind function the list stays empty and the column is refused.
            std::vector<int> holders;
            if (options.columnKind)
                for (std::size_t k = 0; k < items.size(); ++k)
                    if (options.columnKind(items[k].table, tok.text) != ColumnKind::Unknown)
                        holders.push_back(static_cast<int>(k));
            const bool touchesInner = std::any_of(holders.begin(), holders.end(),
                                                  [&](int k) { return outerOf[static_cast<std::size_t>(k)] != none; });
            if (holders.empty() || (holders.size() > 1 && touchesInner))
                refuse(QStringLiteral("No se puede saber a qué tabla pertenece la columna %1 en una consulta con *=; califíquela con su alias.")
                           .arg(tok.text));
            note(holders.front());
        }
        references[c] = refs;
        std::vector<int> inners;
        for (int r : refs)
            if (outerOf[static_cast<std::size_t>(r)] != none)
                inners.push_back(r);
        if (inners.empty()) {
            remaining.push_back(conjuncts[c]);
        } else if (refs.size() == 1) {
            // A condition on the inner table alone moves into ON. Left in WHERE, b.k = 1 would not
            // hold for the row of nulls that LEFT JOIN supplies when an outer row has no match,
            // and that outer row would be lost.
            joinFilters[static_cast<std::size_t>(inners.front())].push_back(conjuncts[c]);
        } else {
            refuse(QStringLiteral("Una condición combina la tabla interna %1 de una combinación externa con otras tablas.")
                       .arg(items[static_cast<std::size_t>(inners.front())].name) + outerJoinHint);
        }
    }

    Tokens out;
    out.reserve(t.size() + 16);
    append(out, t, b, from + 1, false);
    std::vector<bool> placed(items.size(), false);
    bool first = true;
    // The tables that are not inner go first, in the order written, so that the joins below have
    // an outer table to start from.
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (outerOf[k] != none)
            continue;
        if (!first)
            out.push_back(Token{TokenKind::Comma, QStringLiteral(","), false});
        append(out, t, items[k].b, items[k].e, true);
        placed[k] = true;
        first = false;
    }
    // Each pass places the inner tables whose outer table is already written, because ON can refer
    // to it only then. With FROM c, b, a and a.x *= b.x AND b.y *= c.y, the first pass places b
    // and the second c. A pass that places nothing while tables are still waiting has met a cycle,
    // such as a.x *= b.x AND b.y *= a.y.
    for (;;) {
        bool progress = false;
        bool pending = false;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (placed[k])
                continue;
            pending = true;
            if (!placed[static_cast<std::size_t>(outerOf[k])])
                continue;
            out.push_back(word(QStringLiteral("LEFT")));
            out.push_back(word(QStringLiteral("JOIN")));
            append(out, t, items[k].b, items[k].e, true);
            out.push_back(word(QStringLiteral("ON")));
            bool firstCondition = true;
            for (const auto& [pb, pe] : joinPredicates[k]) {
                if (!firstCondition)
                    out.push_back(word(QStringLiteral("AND")));
                for (std::size_t i = pb; i < pe; ++i) {
                    Token tok = t[i];
                    if (tok.isOperator(u"*=")) {
                        tok.text = QStringLiteral("=");
                        tok.spaceBefore = true;
                    }
                    if (i == pb)
                        tok.spaceBefore = true;
                    out.push_back(tok);
                }
                // t[pe - 4] is the operator of the seven tokens, and out[out.size() - 3] the alias
                // behind it. For a.x*=b.x, written without blanks, the = has just been given one
                // in front, and this adds the one behind: a.x = b.x.
                if (t[pe - 4].spaceBefore == false)
                    out[out.size() - 3].spaceBefore = true;
                firstCondition = false;
            }
            for (const auto& [fb, fe] : joinFilters[k]) {
                // There is always a condition before this AND, since an inner item has at least
                // one *=. The parentheses keep a filter that contains OR as one operand of it.
                out.push_back(word(QStringLiteral("AND")));
                out.push_back(lparen());
                append(out, t, fb, fe, false);
                out.push_back(rparen());
            }
            placed[k] = true;
            progress = true;
        }
        if (!pending)
            break;
        if (!progress)
            refuse(QStringLiteral("Las combinaciones externas *= forman un ciclo entre tablas.") + outerJoinHint);
    }
    if (!remaining.empty()) {
        out.push_back(word(QStringLiteral("WHERE")));
        for (std::size_t r = 0; r < remaining.size(); ++r) {
            if (r > 0)
                out.push_back(word(QStringLiteral("AND")));
            append(out, t, remaining[r].first, remaining[r].second, true);
        }
    }
    // GROUP BY, ORDER BY and whatever else starts at whereEnd follow as written. Without such a
    // clause the range is empty.
    append(out, t, whereEnd, e, true);
    return out;
}

// Cuts a compound SELECT at its UNION, EXCEPT and INTERSECT and rewrites the arms that contain *=.
// A =* is refused even when there is no *=, and a statement with neither comes back unchanged.
Tokens rewriteOuterJoins(const Tokens& t, const DialectOptions& options)
{
    const bool any = std::any_of(t.begin(), t.end(), [](const Token& x) { return x.isOperator(u"*="); });
    if (std::any_of(t.begin(), t.end(), [](const Token& x) { return x.isOperator(u"=*"); }))
        refuse(QStringLiteral("El operador =* no se admite; escriba la combinación externa con *= (la tabla de la izquierda conserva sus filas) o con LEFT JOIN."));
    if (!any)
        return t;
    // The arms of a compound SELECT, each rewritten on its own.
    Tokens out;
    out.reserve(t.size() + 16);
    std::size_t start = 0;
    int depth = 0;
    auto flush = [&](std::size_t end) {
        const bool armHasStar = std::any_of(t.begin() + static_cast<std::ptrdiff_t>(start), t.begin() + static_cast<std::ptrdiff_t>(end),
                                            [](const Token& x) { return x.isOperator(u"*="); });
        if (!armHasStar) {
            append(out, t, start, end, false);
            return;
        }
        // Turns down INSERT ... SELECT, a leading WITH and an arm wholly in parentheses when they
        // contain *=, since their first token is not SELECT.
        if (start >= end || !t[start].isWord(u"SELECT"))
            refuse(QStringLiteral("El operador *= solo se admite en una consulta SELECT, fuera de subconsultas.") + outerJoinHint);
        Tokens arm = rewriteOuterJoinArm(t, start, end, options);
        if (!arm.empty())
            arm.front().spaceBefore = t[start].spaceBefore;
        out.insert(out.end(), arm.begin(), arm.end());
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Set operators inside parentheses belong to a nested query and do not end an arm.
        if (t[i].kind == TokenKind::LParen) ++depth;
        else if (t[i].kind == TokenKind::RParen) --depth;
        else if (depth == 0 && isAnyWord(t[i], {u"UNION", u"EXCEPT", u"INTERSECT"})) {
            flush(i);
            out.push_back(t[i]);
            start = i + 1;
            if (start < t.size() && t[start].isWord(u"ALL")) {
                out.push_back(t[start]);
                ++start;
            }
            // start is the first token of the next arm, and the ++i of the loop brings i back to
            // it.
            i = start - 1;
        }
    }
    // The last arm, or the whole statement when it has a single one, has no set operator behind it
    // to trigger the copy.
    flush(t.size());
    return out;
}

// ---------------------------------------------------------------------------------------
// Date texts in the session's format.

struct DateTextFormat {
    std::array<char, 3> order{}; // 'd', 'm', 'y' in the order the format writes them
    QChar separator;
};

// Takes the order of day, month and year from the first appearance of each letter, in either case:
// dd/MM/yyyy gives d, m, y. A format that lacks one of the three is refused.
DateTextFormat dateTextFormat(const DialectOptions& options)
{
    DateTextFormat f;
    int found = 0;
    QChar firstSeparator;
    for (QChar c : options.shortDateFormat) {
        const QChar lower = c.toLower();
        if (lower == u'd' || lower == u'm' || lower == u'y') {
            const char letter = static_cast<char>(lower.unicode());
            if (std::find(f.order.begin(), f.order.begin() + found, letter) == f.order.begin() + found) {
                if (found == 3)
                    break;
                f.order[static_cast<std::size_t>(found++)] = letter;
            }
        } else if (firstSeparator.isNull() && !c.isLetterOrNumber() && !c.isSpace() && c != u'\'' && c != u'"') {
            firstSeparator = c;
        }
    }
    if (found != 3)
        refuse(QStringLiteral("El formato de fecha de la sesión no es válido: %1").arg(options.shortDateFormat));
    // The separator given in the options wins, then the first mark found in the format, then a
    // slash.
    f.separator = !options.dateSeparator.isNull() ? options.dateSeparator
                                                  : (firstSeparator.isNull() ? QChar(u'/') : firstSeparator);
    return f;
}

// NotADate leaves the text to be compared as ordinary text. Invalid has the shape of a date but
// names no day of the calendar, and dateOf refuses it.
enum class DateText { NotADate, Invalid, Valid };

// With the order d, m, y and a slash, 29/02/2024 is Valid, 31/02/2024 is Invalid, and 2024-02-29
// is NotADate because it does not split into three parts. Blanks around the text are ignored. date
// is left untouched for NotADate.
DateText parseDateText(const QString& text, const DateTextFormat& f, QDate& date)
{
    const QStringView trimmed = QStringView(text).trimmed();
    const auto parts = trimmed.split(f.separator);
    if (parts.size() != 3)
        return DateText::NotADate;
    int day = 0, month = 0, year = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const QStringView part = parts[static_cast<qsizetype>(k)];
        // One to four ASCII digits; the limit also keeps toInt far from overflowing.
        if (part.isEmpty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return DateText::NotADate;
        const int value = part.toInt();
        switch (f.order[k]) {
        case 'd':
            if (part.size() > 2) return DateText::NotADate;
            day = value;
            break;
        case 'm':
            if (part.size() > 2) return DateText::NotADate;
            month = value;
            break;
        default:
            if (part.size() == 2) {
                // Two digits mean a year among the hundred that begin 50 years before the current
                // one. In 2020 these are 1970 to 2069: 85 gives 1900 + 85 = 1985, while 69 gives
                // 1969, which lies before 1970 and becomes 2069. The same text can therefore mean
                // another year as the clock moves on.
                const int windowStart = QDate::currentDate().year() - 50;
                year = windowStart - windowStart % 100 + value;
                if (year < windowStart)
                    year += 100;
            } else if (part.size() == 4) {
                year = value;
            } else {
                return DateText::NotADate;
            }
        }
    }
    date = QDate(year, month, day);
    return date.isValid() && year >= 1 ? DateText::Valid : DateText::Invalid;
}

QString iso(const QDate& d) { return d.toString(u"yyyy-MM-dd"); }

// Copies the tokens of t_ to out_ and, on the way, replaces comparisons of a date column with a
// date text or a parameter. A comparison is recognised as a whole and replaced in one go, and what
// fits no pattern is copied unchanged. out_ is handed over at the end, so an object serves for one
// run.
class DateRewriter {
public:
    DateRewriter(const Tokens& t, const ColumnResolver& columns, const DateTextFormat& format)
        : t_(t), columns_(columns), format_(format)
    {
    }

    Tokens run()
    {
        out_.reserve(t_.size() + 8);
        for (std::size_t i = 0; i < t_.size();) {
            // tryAt returns i for no match and must then have added nothing to out_, or the tokens
            // would appear twice. Otherwise it has written the replacement and returns the index
            // behind the part replaced.
            const std::size_t next = tryAt(i);
            if (next == i)
                out_.push_back(t_[i++]);
            else
                i = next;
        }
        return std::move(out_);
    }

private:
    struct ColumnRef {
        std::size_t b = 0, e = 0;
        ColumnKind kind = ColumnKind::Unknown;
        QString name;
    };

    // Whether a comparison may begin at i, judged by the token before it. In x || D = '15/03/2024'
    // the column belongs to a larger expression, and replacing the part from D on would tear that
    // apart.
    bool prevOk(std::size_t i) const
    {
        if (i == 0)
            return true;
        const Token& p = t_[i - 1];
        return p.kind == TokenKind::LParen || p.kind == TokenKind::Comma
            || isAnyWord(p, {u"AND", u"OR", u"NOT", u"WHERE", u"ON", u"HAVING", u"WHEN", u"THEN", u"ELSE", u"SELECT"});
    }

    // The counterpart of prevOk: whether the comparison is over when j is the token behind it. The
    // end of the statement counts as over; an operator such as || does not.
    bool nextOk(std::size_t j) const
    {
        if (j >= t_.size())
            return true;
        const Token& n = t_[j];
        return n.kind == TokenKind::RParen || n.kind == TokenKind::Comma || n.kind == TokenKind::Semicolon
            || isAnyWord(n, {u"AND", u"OR", u"THEN", u"ELSE", u"END", u"WHEN", u"ORDER", u"GROUP", u"HAVING",
                             u"LIMIT", u"UNION", u"EXCEPT", u"INTERSECT", u"WINDOW", u"AS"});
    }

    // Recognises name or qualifier.name at i, but neither a function call nor the second half of a
    // qualified name. On success ref covers the tokens [b, e), and its kind may still be Unknown,
    // so the callers test it with isDateKind.
    bool columnAt(std::size_t i, ColumnRef& ref) const
    {
        if (i >= t_.size() || !isName(t_[i]) || (i > 0 && t_[i - 1].kind == TokenKind::Dot))
            return false;
        if (i + 1 < t_.size() && t_[i + 1].kind == TokenKind::LParen)
            return false;
        if (i + 2 < t_.size() && t_[i + 1].kind == TokenKind::Dot) {
            if (!isName(t_[i + 2]) || (i + 3 < t_.size() && t_[i + 3].kind == TokenKind::LParen))
                return false;
            ref = {i, i + 3, columns_.kind(t_[i].text, t_[i + 2].text), t_[i].text + u'.' + t_[i + 2].text};
            return true;
        }
        ref = {i, i + 1, columns_.kind(QString(), t_[i].text), t_[i].text};
        return true;
    }

    static bool isDateKind(ColumnKind k) { return k == ColumnKind::Date || k == ColumnKind::DateTime; }

    // The date a literal token stands for; refuses an impossible date.
    bool dateOf(const Token& tok, const ColumnRef& col, QDate& date) const
    {
        if (!tok.isStringConstant())
            return false;
        const DateText r = parseDateText(tok.text, format_, date);
        if (r == DateText::Invalid)
            refuse(QStringLiteral("La fecha '%1' comparada con la columna %2 no es una fecha válida.").arg(tok.text, col.name));
        return r == DateText::Valid;
    }

    void emitColumn(const ColumnRef& col, bool space = true)
    {
        const std::size_t first = out_.size();
        append(out_, t_, col.b, col.e, false);
        // The blank the column had in the source need not suit its new place, for instance behind
        // an opening parenthesis, so the caller chooses it.
        out_[first].spaceBefore = space;
    }

    // Builds date(:P) or datetime(:P) without blanks, the two forms that EngineText.h describes
    // for reading a parameter as a date column stores its values.
    void emitWrappedParam(const Token& param, ColumnKind kind)
    {
        out_.push_back(word(kind == ColumnKind::DateTime ? QStringLiteral("datetime") : QStringLiteral("date")));
        out_.push_back(lparen(false));
        Token p = param;
        p.spaceBefore = false;
        out_.push_back(p);
        out_.push_back(rparen());
    }

    // One side of a comparison with a date column, not being a literal date.
    void emitOperand(const Token& tok, ColumnKind kind)
    {
        if (tok.kind == TokenKind::Param)
            emitWrappedParam(tok, kind);
        else {
            out_.push_back(tok);
            out_.back().spaceBefore = true;
        }
    }

    // Writes the comparison of col with a date. A Date column is compared with the ISO text as it
    // is. A DateTime column also holds a time, so the date stands for its whole day, up to but not
    // including the next one. For 15/03/2024, = gives (F >= '2024-03-15' AND F < '2024-03-16'), <=
    // gives F < '2024-03-16' and > gives F >= '2024-03-16'.
    void emitCompare(const ColumnRef& col, const QString& oper, const QDate& date)
    {
        const QString day = iso(date);
        const QString nextDay = iso(date.addDays(1));
        if (col.kind == ColumnKind::Date) {
            emitColumn(col);
            out_.push_back(op(oper));
            out_.push_back(literal(day));
            return;
        }
        auto simple = [&](const QString& o, const QString& value, bool space = true) {
            emitColumn(col, space);
            out_.push_back(op(o));
            out_.push_back(literal(value));
        };
        // Both cases write two comparisons, and the parentheses hold them together beside a NOT or
        // an AND outside. Inequality takes what lies on either side of the day: F < day OR F >=
        // nextDay.
        if (oper == u"=" || oper == u"==" || oper == u"<>" || oper == u"!=") {
            const bool equal = oper == u"=" || oper == u"==";
            out_.push_back(lparen());
            simple(equal ? QStringLiteral(">=") : QStringLiteral("<"), day, false);
            out_.push_back(word(equal ? QStringLiteral("AND") : QStringLiteral("OR")));
            simple(equal ? QStringLiteral("<") : QStringLiteral(">="), nextDay);
            out_.push_back(rparen());
        } else if (oper == u"<") {
            simple(oper, day);
        } else if (oper == u"<=") {
            simple(QStringLiteral("<"), nextDay);
        } else if (oper == u">") {
            simple(QStringLiteral(">="), nextDay);
        } else {
            // What is left is >=, which starts with the day itself.
            simple(QStringLiteral(">="), day);
        }
    }

    bool isSimpleOperand(const Token& tok) const
    {
        // One token each, so the callers can step over operands by fixed counts. A negative number
        // is two tokens and does not pass.
        return tok.isStringConstant() || tok.kind == TokenKind::Param || tok.kind == TokenKind::Number;
    }

    std::size_t tryAt(std::size_t i)
    {
        if (!prevOk(i))
            return i;
        ColumnRef col;
        if (columnAt(i, col) && isDateKind(col.kind))
            return tryColumnFirst(col);
        // literal-or-param op column
        const Token& first = t_[i];
        // The constant or parameter stands on the left, so the comparison is turned round:
        // '15/03/2024' <= F is written as F >= '2024-03-15'. nextOk makes sure that the column is
        // the whole right side.
        if ((first.isStringConstant() || first.kind == TokenKind::Param) && i + 1 < t_.size() && t_[i + 1].isComparison()
            && columnAt(i + 2, col) && isDateKind(col.kind) && nextOk(col.e)) {
            const QString oper = mirrored(t_[i + 1].text);
            const std::size_t outStart = out_.size();
            QDate date;
            if (dateOf(first, col, date)) {
                emitCompare(col, oper, date);
            } else if (first.kind == TokenKind::Param) {
                emitColumn(col);
                out_.push_back(op(oper));
                emitWrappedParam(first, col.kind);
            } else {
                // A text that is no date. Nothing has been written to out_ yet, so this can still
                // be reported as no match.
                return i;
            }
            // The replacement begins with the column or a parenthesis, and takes over the blank of
            // the token whose place it takes.
            out_[outStart].spaceBefore = first.spaceBefore;
            return col.e;
        }
        return i;
    }

    // Handles a column followed by a comparison, by [NOT] BETWEEN or by [NOT] IN. col.b is the
    // index tryAt was called with, so returning it means no match.
    std::size_t tryColumnFirst(const ColumnRef& col)
    {
        const std::size_t j = col.e;
        if (j >= t_.size())
            return col.b;
        const std::size_t outStart = out_.size();
        std::size_t end = col.b;
        if (t_[j].isComparison() && j + 1 < t_.size()) {
            const Token& operand = t_[j + 1];
            QDate date;
            const bool isDate = dateOf(operand, col, date);
            // Something follows the operand, as in F = '15/03/2024' || x. A date text is refused
            // here, because it would otherwise go out in the session's format; other operands are
            // left as written.
            if (!nextOk(j + 2)) {
                if (isDate)
                    refuse(QStringLiteral("No se puede interpretar la comparación de la columna %1 con la fecha '%2'.")
                               .arg(col.name, operand.text));
                return col.b;
            }
            if (isDate)
                emitCompare(col, t_[j].text, date);
            else if (operand.kind == TokenKind::Param) {
                emitColumn(col);
                out_.push_back(t_[j]);
                emitWrappedParam(operand, col.kind);
            } else
                return col.b;
            end = j + 2;
        } else {
            std::size_t k = j;
            const bool negated = t_[k].isWord(u"NOT");
            if (negated)
                ++k;
            if (k < t_.size() && t_[k].isWord(u"BETWEEN"))
                end = rewriteBetween(col, negated, k + 1);
            else if (k + 1 < t_.size() && t_[k].isWord(u"IN") && t_[k + 1].kind == TokenKind::LParen)
                end = rewriteIn(col, negated, k + 1);
        }
        if (end != col.b && outStart < out_.size())
            out_[outStart].spaceBefore = t_[col.b].spaceBefore;
        return end;
    }

    std::size_t rewriteBetween(const ColumnRef& col, bool negated, std::size_t x)
    {
        // x is the token behind BETWEEN. With limits of one token each, the pattern is limit, AND,
        // limit, and ends before x + 3. The bounds test comes first because the rest reads up to x
        // + 2.
        if (x + 2 >= t_.size() || !isSimpleOperand(t_[x]) || !t_[x + 1].isWord(u"AND") || !isSimpleOperand(t_[x + 2])
            || !nextOk(x + 3))
            return col.b;
        const Token& low = t_[x];
        const Token& high = t_[x + 2];
        QDate lowDate, highDate;
        const bool lowIsDate = dateOf(low, col, lowDate);
        const bool highIsDate = dateOf(high, col, highDate);
        if (!lowIsDate && !highIsDate && low.kind != TokenKind::Param && high.kind != TokenKind::Param)
            return col.b;
        // NOT stands before the parenthesis, so that it denies both limits together.
        if (negated)
            out_.push_back(word(QStringLiteral("NOT")));
        out_.push_back(lparen());
        emitColumn(col, false);
        out_.push_back(op(QStringLiteral(">=")));
        if (lowIsDate)
            out_.push_back(literal(iso(lowDate)));
        else
            emitOperand(low, col.kind);
        out_.push_back(word(QStringLiteral("AND")));
        emitColumn(col);
        // BETWEEN includes its upper limit, and for a DateTime column that is the whole last day:
        // an upper limit of 29/02/2024 becomes F < '2024-03-01'. A parameter is an instant and
        // keeps <=.
        if (highIsDate && col.kind == ColumnKind::DateTime) {
            out_.push_back(op(QStringLiteral("<")));
            out_.push_back(literal(iso(highDate.addDays(1))));
        } else {
            out_.push_back(op(QStringLiteral("<=")));
            if (highIsDate)
                out_.push_back(literal(iso(highDate)));
            else
                emitOperand(high, col.kind);
        }
        out_.push_back(rparen());
        return x + 3;
    }

    std::size_t rewriteIn(const ColumnRef& col, bool negated, std::size_t open)
    {
        const std::size_t close = closingParen(t_, open, t_.size());
        if (close == std::string::npos || !nextOk(close + 1))
            return col.b;
        std::vector<const Token*> items;
        for (std::size_t k = open + 1; k < close; k += 2) {
            if (!isSimpleOperand(t_[k]) || (k + 1 < close && t_[k + 1].kind != TokenKind::Comma))
                return col.b; // a subquery or expressions: left as written
            items.push_back(&t_[k]);
        }
        if (items.empty())
            return col.b;
        std::vector<QDate> dates(items.size());
        bool anyChange = false;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const bool isDate = dateOf(*items[k], col, dates[k]);
            if (!isDate)
                dates[k] = QDate();
            // A list of numbers and texts that are no dates needs no translation and stays as
            // written.
            anyChange = anyChange || isDate || items[k]->kind == TokenKind::Param;
        }
        if (!anyChange)
            return col.b;
        if (col.kind == ColumnKind::DateTime) {
            // Item by item, as "=" compares them: a date text means its whole day, a
            // parameter the instant it holds.
            if (negated)
                out_.push_back(word(QStringLiteral("NOT")));
            // With a day-first format, F IN ('01/02/2024', :P) becomes ((F >= '2024-02-01' AND F <
            // '2024-02-02') OR F = datetime(:P)), spacing aside. The outer parentheses hold the
            // ORs together and give a NOT a single operand.
            out_.push_back(lparen());
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (k > 0)
                    out_.push_back(word(QStringLiteral("OR")));
                if (dates[k].isValid()) {
                    emitCompare(col, QStringLiteral("="), dates[k]);
                } else {
                    emitColumn(col);
                    out_.push_back(op(QStringLiteral("=")));
                    emitOperand(*items[k], col.kind);
                }
            }
            out_.push_back(rparen());
            return close + 1;
        }
        // A Date column has no time to allow for, so the list keeps its form and its items alone
        // change: F IN ('2024-02-01', date(:P)).
        emitColumn(col);
        if (negated)
            out_.push_back(word(QStringLiteral("NOT")));
        out_.push_back(word(QStringLiteral("IN")));
        out_.push_back(lparen());
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k > 0)
                out_.push_back(Token{TokenKind::Comma, QStringLiteral(","), false});
            if (dates[k].isValid())
                out_.push_back(literal(iso(dates[k])));
            else if (items[k]->kind == TokenKind::Param)
                emitWrappedParam(*items[k], ColumnKind::Date);
            else {
                out_.push_back(*items[k]);
                out_.back().spaceBefore = true;
            }
            if (k == 0)
                out_.back().spaceBefore = false;
        }
        out_.push_back(rparen());
        return close + 1;
    }

    // References, so the tokens passed in must stay as they are until run has returned; translate
    // assigns the result to the same variable after that.
    const Tokens& t_;
    const ColumnResolver& columns_;
    const DateTextFormat& format_;
    Tokens out_;
};

} // namespace

Translation translate(QStringView suiteSql, Engine engine, const DialectOptions& options)
{
    Tokens tokens = tokenize(suiteSql);
    // One semicolon is allowed, as the last token, and is dropped. Text behind the first one is
    // refused, so a second statement does not get through.
    const auto semicolon = std::find_if(tokens.begin(), tokens.end(),
                                        [](const Token& x) { return x.kind == TokenKind::Semicolon; });
    if (semicolon != tokens.end()) {
        if (semicolon + 1 != tokens.end())
            refuse(QStringLiteral("Solo se admite una sentencia SQL por consulta; sobra el texto después del punto y coma."));
        tokens.erase(semicolon);
    }
    if (tokens.empty())
        refuse(QStringLiteral("La sentencia SQL está vacía."));
    // A depth of 200 is accepted and 201 refused. A closing parenthesis too many leaves the loop
    // with depth at -1, so that )( is refused and does not balance out to 0 at the end.
    int depth = 0;
    for (const Token& tok : tokens) {
        if (tok.kind == TokenKind::LParen && ++depth > kMaxNesting)
            refuse(QStringLiteral("La sentencia SQL anida demasiados paréntesis (el máximo es %1).").arg(kMaxNesting));
        else if (tok.kind == TokenKind::RParen && --depth < 0)
            break;
    }
    if (depth != 0)
        refuse(QStringLiteral("Los paréntesis de la sentencia SQL no están balanceados."));

    // Joins go first, so that collectTableRefs reads the FROM clause as it will be sent. The date
    // pass still reaches a filter that moved into ON, since prevOk accepts ON, AND and an opening
    // parenthesis.
    tokens = rewriteOuterJoins(tokens, options);

    // Read for every statement, so an unusable session format is refused even when the statement
    // has no date in it.
    const DateTextFormat format = dateTextFormat(options);
    const ColumnResolver columns(collectTableRefs(tokens), options.columnKind);
    tokens = DateRewriter(tokens, columns, format).run();

    Translation result;
    // Taken after the rewrites, which can move conditions or turn them round and so change the
    // order in which parameters first appear. The names and the text must come from the same
    // tokens, because PostgreSQL binds by that order. tokens is moved away last, once both have
    // read it.
    result.parameters = parameterNames(tokens);
    result.sql = engineText(tokens, engine);
    result.tokens = std::move(tokens);
    return result;
}

} // namespace server::dialect
