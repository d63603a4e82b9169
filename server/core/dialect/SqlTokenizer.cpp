/*
 * Cuts the text of one SQL statement into tokens in a single pass from left to right. Each turn of
 * the loop in tokenize looks at the character at i and either moves i past what it recognised or
 * throws EDatabaseError, so the loop ends and no character but blanks and comments is dropped. The
 * order of the branches matters: comments come before the operators - and /, and numbers before
 * the single dot. The flag space carries a blank or comment over to the next token.
 */
#include "dialect/SqlTokenizer.h"

#include "platform/errors/errors.h"

#include <algorithm>
#include <array>

namespace server::dialect {

bool Token::isWord(QStringView upperWord) const
{
    // The kind is tested first, so a constant 'FROM' or a parameter :FROM does not pass for a
    // keyword.
    return kind == TokenKind::Word && text.size() == upperWord.size()
        && QStringView(text).compare(upperWord, Qt::CaseInsensitive) == 0;
}

WordSet wordSet(std::initializer_list<const char*> upperWords)
{
    WordSet set;
    for (const char* w : upperWords)
        set.insert(QString::fromLatin1(w));
    return set;
}

bool Token::isOneOf(const WordSet& words) const
{
    // The text is upper-cased for the search, so the words of the set must be in upper case;
    // wordSet adds them as given.
    return kind == TokenKind::Word && words.contains(text.toUpper());
}

bool Token::isComparison() const
{
    if (kind != TokenKind::Operator)
        return false;
    // *= and =* are left out, so code that looks for comparisons does not touch an outer join.
    static const std::array<QStringView, 8> comparisons = {u"=", u"==", u"<>", u"!=", u"<", u">", u"<=", u">="};
    return std::find(comparisons.begin(), comparisons.end(), QStringView(text)) != comparisons.end();
}

namespace {

bool isWordStart(QChar c) { return c == u'_' || c.isLetter(); }
// Combining marks belong to the letter before them: an upper-cased name (ǰ is J and a
// combining caron) must read as the same name again.
bool isWordPart(QChar c) { return c == u'_' || c.isLetterOrNumber() || c.isMark(); }
// ASCII digits alone make a number. A digit of another script may stand inside a name, but at the
// start of a token it is refused.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

[[noreturn]] void refuse(const QString& message) { throw platform::EDatabaseError(message); }

} // namespace

std::vector<Token> tokenize(QStringView sql)
{
    std::vector<Token> tokens;
    tokens.reserve(static_cast<std::size_t>(sql.size() / 4 + 4));
    const qsizetype n = sql.size();
    qsizetype i = 0;
    bool space = false;
    // Uses up the pending space flag: in "a .b" the dot gets spaceBefore, the b does not.
    auto push = [&](TokenKind kind, QString text) {
        tokens.push_back(Token{kind, std::move(text), space});
        space = false;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace() || c == QChar(0)) {
            space = true;
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // Stops on the line end, which the next turn takes as a blank, or at the end of the
            // text.
            while (i < n && sql[i] != u'\n' && sql[i] != u'\r')
                ++i;
            space = true;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(u"*/", i + 2);
            if (close < 0)
                refuse(QStringLiteral("Comentario sin cerrar en la sentencia SQL."));
            i = close + 2;
            space = true;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            QString value;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    refuse(c == u'\''
                               ? QStringLiteral("Texto entre comillas sin cerrar en la sentencia SQL.")
                               : QStringLiteral("Texto entre comillas dobles sin cerrar en la sentencia SQL."));
                if (sql[j] == c) {
                    // A doubled quote stands for one: 'it''s' gives it's. The other kind of quote
                    // is an ordinary character here.
                    if (j + 1 < n && sql[j + 1] == c) {
                        value.append(c);
                        j += 2;
                        continue;
                    }
                    break;
                }
                value.append(sql[j]);
                ++j;
            }
            push(c == u'\'' ? TokenKind::String : TokenKind::QuotedString, std::move(value));
            i = j + 1;
            continue;
        }
        // A dot right behind a name or a closing parenthesis separates names, so "a.5" gives a, a
        // dot and 5, while "a .5" gives a and the number .5.
        const bool afterName = !tokens.empty() && !space
            && (tokens.back().kind == TokenKind::Word || tokens.back().kind == TokenKind::RParen);
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(sql[i + 1]) && !afterName)) {
            qsizetype j = i;
            while (j < n && isDigit(sql[j]))
                ++j;
            if (j < n && sql[j] == u'.') {
                ++j;
                while (j < n && isDigit(sql[j]))
                    ++j;
            }
            if (j < n && (sql[j] == u'e' || sql[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (sql[k] == u'+' || sql[k] == u'-'))
                    ++k;
                // The exponent counts when a digit follows, as in 1e5 or 2E-3. Otherwise j stays
                // on the e, and the test below refuses the number.
                if (k < n && isDigit(sql[k])) {
                    while (k < n && isDigit(sql[k]))
                        ++k;
                    j = k;
                }
            }
            if (j < n && isWordPart(sql[j]))
                refuse(QStringLiteral("Número mal escrito en la sentencia SQL: %1")
                           .arg(sql.mid(i, j - i + 1).toString()));
            push(TokenKind::Number, sql.mid(i, j - i).toString());
            i = j;
            continue;
        }
        if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(sql[j]))
                ++j;
            push(TokenKind::Word, sql.mid(i, j - i).toString());
            i = j;
            continue;
        }
        if (c == u':') {
            if (i + 1 < n && isWordStart(sql[i + 1])) {
                qsizetype j = i + 2;
                while (j < n && isWordPart(sql[j]))
                    ++j;
                // Drops the colon: for :P1 at i = 0, j ends at 3 and mid(1, 2) is P1.
                push(TokenKind::Param, sql.mid(i + 1, j - i - 1).toString());
                i = j;
                continue;
            }
            refuse(QStringLiteral("Parámetro sin nombre en la sentencia SQL."));
        }
        switch (c.unicode()) {
        case u'(': push(TokenKind::LParen, QStringLiteral("(")); ++i; continue;
        case u')': push(TokenKind::RParen, QStringLiteral(")")); ++i; continue;
        case u',': push(TokenKind::Comma, QStringLiteral(",")); ++i; continue;
        case u'.': push(TokenKind::Dot, QStringLiteral(".")); ++i; continue;
        case u';': push(TokenKind::Semicolon, QStringLiteral(";")); ++i; continue;
        default: break;
        }
        // Tried before the single characters, or <= would come out as < and =.
        static const char16_t* const twoCharOperators[] = {u"<>", u"!=", u"<=", u">=", u"==", u"*=",
                                                           u"=*", u"||", u"<<", u">>"};
        // Needed because a continue inside the inner loop would not reach the outer one.
        bool matched = false;
        if (i + 1 < n) {
            for (const char16_t* op : twoCharOperators) {
                if (sql[i] == QChar(op[0]) && sql[i + 1] == QChar(op[1])) {
                    push(TokenKind::Operator, QString::fromUtf16(op, 2));
                    i += 2;
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        if (QStringView(u"=<>+-*/%&|~").contains(c)) {
            push(TokenKind::Operator, QString(c));
            ++i;
            continue;
        }
        refuse(QStringLiteral("Carácter no admitido en la sentencia SQL: %1").arg(c));
    }
    return tokens;
}

} // namespace server::dialect
