/*
 * Turns a token list back into SQL text for SQLite or PostgreSQL. One shared loop walks the tokens
 * and leaves the spelling of each to the engine's writer, which appends to a common output string.
 * The PostgreSQL writer first scans the whole list, numbering the parameters and marking where a
 * LIKE pattern ends, because the output is then written in a single forward pass.
 */
#include "dialect/EngineText.h"

namespace server::dialect {

using Tokens = std::vector<Token>;

namespace {

// Doubles each inner single quote, so it's becomes 'it''s'.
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

// The spelling both engines share; an engine's writer changes what differs.
class TextWriter {
public:
    explicit TextWriter(const Tokens& tokens) : tokens_(tokens) {}
    virtual ~TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Moves the output out at the end, so a writer serves for one call.
    QString write()
    {
        out_.reserve(static_cast<qsizetype>(tokens_.size()) * 6);
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            before(i);
            // Continuing from the last token written skips the rest of a group; before() is not
            // called for those skipped tokens.
            i = token(i);
        }
        before(tokens_.size());
        return std::move(out_);
    }

protected:
    // Writes the token at i, or the tokens that start there and go together; answers the
    // last one written.
    virtual std::size_t token(std::size_t i) = 0;
    // Called before the token at i is written, and once at the end with the token count.
    virtual void before(std::size_t) {}

    void separate(bool space)
    {
        if (space && !out_.isEmpty())
            out_.append(u' ');
    }

    const Tokens& tokens_;
    QString out_;
};

class SqliteWriter final : public TextWriter {
public:
    using TextWriter::TextWriter;

private:
    std::size_t token(std::size_t i) override
    {
        const Token& t = tokens_[i];
        // Without a blank, the constants 'a' and 'b' side by side would become 'a''b', a single
        // string holding a quote.
        const bool afterConstant = i > 0 && t.isStringConstant() && tokens_[i - 1].isStringConstant();
        separate(t.spaceBefore || afterConstant);
        switch (t.kind) {
        case TokenKind::String:
        case TokenKind::QuotedString: out_.append(quotedLiteral(t.text)); break;
        // SQLite tells parameter names apart by case; upper case makes :id and :Id one parameter,
        // spelled as parameterNames lists it.
        case TokenKind::Param: out_.append(u':').append(t.text.toUpper()); break;
        default: out_.append(t.text); break;
        }
        return i;
    }
};

// Where the pattern of a LIKE ends, at its own depth.
const WordSet& operandEnds()
{
    // ESCAPE is among these words so that the PostgreSQL writer can see that a pattern already has
    // its own clause.
    static const WordSet words = wordSet(
        {"AND", "AS", "ASC", "BETWEEN", "COLLATE", "CROSS", "DESC", "ELSE", "END", "ESCAPE", "EXCEPT", "FETCH", "FOR",
         "FROM", "FULL", "GLOB", "GROUP", "HAVING", "ILIKE", "IN", "INNER", "INTERSECT", "IS", "ISNULL", "JOIN",
         "LEFT", "LIKE", "LIMIT", "NATURAL", "NOT", "NOTNULL", "NULLS", "OFFSET", "ON", "OR", "ORDER", "RETURNING",
         "RIGHT", "THEN", "UNION", "USING", "WHEN", "WHERE", "WINDOW"});
    return words;
}

bool startsOperand(const Token& t)
{
    return t.kind == TokenKind::Word || t.kind == TokenKind::String || t.kind == TokenKind::QuotedString
        || t.kind == TokenKind::Number || t.kind == TokenKind::Param || t.kind == TokenKind::LParen;
}

// Index of the token before which the pattern of the LIKE at i ends.
std::size_t patternEnd(const Tokens& t, std::size_t like)
{
    // expectOperand tells whether the pattern still needs an operand. In LIKE 'x' || b AND c, it
    // turns false after 'x', true after ||, and false after b; AND then ends the pattern, and its
    // index is returned.
    int depth = 0;
    int caseDepth = 0;
    bool expectOperand = true;
    std::size_t k = like + 1;
    for (; k < t.size(); ++k) {
        const Token& tok = t[k];
        // Inside parentheses only the nesting counts, so commas and keywords there do not end the
        // pattern.
        if (depth > 0) {
            if (tok.kind == TokenKind::LParen)
                ++depth;
            else if (tok.kind == TokenKind::RParen && --depth == 0)
                expectOperand = false;
            continue;
        }
        // At depth 0 a closing parenthesis belongs to a group opened before the LIKE.
        if (tok.kind == TokenKind::RParen || tok.kind == TokenKind::Comma || tok.kind == TokenKind::Semicolon)
            break;
        // Up to the matching END, words such as WHEN and THEN are part of the CASE and must not
        // end the pattern.
        if (caseDepth > 0) {
            if (tok.isWord(u"CASE"))
                ++caseDepth;
            else if (tok.isWord(u"END") && --caseDepth == 0)
                expectOperand = false;
            else if (tok.kind == TokenKind::LParen)
                ++depth;
            continue;
        }
        if (tok.isComparison() || tok.isOneOf(operandEnds()))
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
            // Staying true lets the "(" of UPPER(x) through the alias check above.
            expectOperand = continues;
        }
    }
    // Equals the token count when the pattern runs to the end of the statement.
    return k;
}

class PostgresWriter final : public TextWriter {
public:
    // The extra slot in escapeBefore_ stands for the end of the text, where a final LIKE pattern
    // gets its clause.
    explicit PostgresWriter(const Tokens& tokens)
        : TextWriter(tokens), parameters_(parameterNames(tokens)), escapeBefore_(tokens.size() + 1, false)
    {
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!tokens[i].isWord(u"LIKE"))
                continue;
            const std::size_t end = patternEnd(tokens, i);
            // PostgreSQL takes a backslash in a pattern as an escape by default, while SQLite has
            // no default escape. An empty ESCAPE turns it off, unless the statement names its own.
            if (end >= tokens.size() || !tokens[end].isWord(u"ESCAPE"))
                escapeBefore_[end] = true;
        }
    }

private:
    void before(std::size_t i) override
    {
        if (escapeBefore_[i])
            out_.append(QStringLiteral(" ESCAPE ''"));
    }

    std::size_t token(std::size_t i) override
    {
        const Token& t = tokens_[i];
        // Four tokens are written as one cast: DATE(:d) becomes CAST($1 AS date), with the
        // parameter's type stated. The index returned is that of the closing parenthesis.
        if (isDateOfParameter(tokens_, i)) {
            separate(t.spaceBefore);
            out_.append(QStringLiteral("CAST("));
            parameter(tokens_[i + 2], false);
            out_.append(t.isWord(u"DATETIME") ? QStringLiteral(" AS timestamp)") : QStringLiteral(" AS date)"));
            return i + 3;
        }
        switch (t.kind) {
        case TokenKind::String:
        case TokenKind::QuotedString:
            // A blank keeps a letter or '&' before the quote from making it a prefix.
            separate(t.spaceBefore || endsTight());
            out_.append(quotedLiteral(t.text));
            break;
        case TokenKind::Param: parameter(t, t.spaceBefore); break;
        case TokenKind::Operator:
            separate(t.spaceBefore);
            // PostgreSQL has no built-in == comparison.
            out_.append(t.text == u"==" ? QStringLiteral("=") : t.text);
            break;
        default:
            separate(t.spaceBefore);
            out_.append(t.text);
            break;
        }
        return i;
    }

    // A '$' right after a name would become part of it.
    void parameter(const Token& t, bool space)
    {
        // The name is always found, since the list was built from these same tokens in upper case.
        // Positions count from 0 and placeholders from 1, so the first name is $1.
        const qsizetype index = parameters_.indexOf(t.text.toUpper());
        separate(space || endsTight());
        out_.append(u'$').append(QString::number(index + 1));
    }

    bool endsTight() const
    {
        if (out_.isEmpty())
            return false;
        const QChar last = out_.back();
        // The quote is included so that two adjacent constants, or one after an added ESCAPE '',
        // do not merge.
        return last.isLetterOrNumber() || last == u'_' || last == u'$' || last == u'&' || last == u'\'';
    }

    const QStringList parameters_;
    std::vector<bool> escapeBefore_;
};

} // namespace

// Names come in order of first appearance, without repeats: :b, :a, :B gives B, A. That order
// fixes the PostgreSQL numbers, here $1 and $2, so values must be bound in it.
QStringList parameterNames(const Tokens& tokens)
{
    QStringList names;
    for (const Token& tok : tokens) {
        if (tok.kind != TokenKind::Param)
            continue;
        const QString name = tok.text.toUpper();
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Matches exactly one parameter between the parentheses; DATE(:d, 1) fails on the comma. The
// length test comes first because the others read up to three tokens ahead.
bool isDateOfParameter(const Tokens& t, std::size_t i)
{
    return i + 3 < t.size() && (t[i].isWord(u"DATE") || t[i].isWord(u"DATETIME")) && t[i + 1].kind == TokenKind::LParen
        && t[i + 2].kind == TokenKind::Param && t[i + 3].kind == TokenKind::RParen;
}

QString engineText(const Tokens& tokens, Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return SqliteWriter(tokens).write();
    case Engine::Postgres: break;
    }
    return PostgresWriter(tokens).write();
}

} // namespace server::dialect
