#pragma once
// Tokens of the suite's SQL dialect. The dialect differs from standard SQL in two ways
// that matter to a tokenizer: text in double quotes is a string constant (not a quoted
// identifier), and "*=" is an operator of its own (the old-style outer join). Blanks and
// comments are not kept as tokens; a token only remembers whether something separated it
// from the one before, so that a rebuilt text keeps the writer's spacing.

#include <QSet>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

namespace server::dialect {

enum class TokenKind {
    Word,         // keyword or identifier, as written
    String,       // '...'; text holds the value, doubled quotes undone
    QuotedString, // "..."; a string constant of the dialect; text holds the value
    Number,       // as written
    Param,        // :NAME; text holds NAME
    Operator,     // = <> != < > <= >= == *= =* + - * / % || & | ~ << >>
    LParen,
    RParen,
    Comma,
    Dot,
    Semicolon,
};

// Upper-cased keywords, for Token::isOneOf.
using WordSet = QSet<QString>;
WordSet wordSet(std::initializer_list<const char*> upperWords);

struct Token {
    TokenKind kind = TokenKind::Word;
    QString text;
    bool spaceBefore = false;

    bool isWord(QStringView upperWord) const;          // keyword test, any case
    bool isOneOf(const WordSet& words) const;          // likewise, for a set of keywords
    bool isOperator(QStringView op) const { return kind == TokenKind::Operator && text == op; }
    bool isStringConstant() const { return kind == TokenKind::String || kind == TokenKind::QuotedString; }
    bool isComparison() const; // = == <> != < > <= >=
};

// Raises platform::EDatabaseError for an unterminated string or comment and for a
// character the dialect does not use ([, `, ?, @, #, ...), so that nothing the
// translator does not understand reaches the database.
std::vector<Token> tokenize(QStringView sql);

} // namespace server::dialect
