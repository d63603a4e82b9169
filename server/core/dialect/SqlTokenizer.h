#pragma once
// Tokens of the suite's SQL dialect. The dialect differs from standard SQL in two ways
// that matter to a tokenizer: text in double quotes is a string constant (not a quoted
// identifier), and "*=" is an operator of its own (the old-style outer join). Blanks and
// comments are not kept as tokens; a token only remembers whether something separated it
// from the one before, so that a rebuilt text keeps the writer's spacing.

#include <QString>
#include <QStringView>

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

struct Token {
    TokenKind kind = TokenKind::Word;
    QString text;
    bool spaceBefore = false;

    bool isWord(QStringView upperWord) const;          // keyword test, any case
    bool isOperator(QStringView op) const { return kind == TokenKind::Operator && text == op; }
    bool isStringConstant() const { return kind == TokenKind::String || kind == TokenKind::QuotedString; }
};

// Raises platform::EDatabaseError for an unterminated string or comment and for a
// character the dialect does not use ([, `, ?, @, #, ...), so that nothing the
// translator does not understand reaches the database.
std::vector<Token> tokenize(QStringView sql);

// The token as SQLite reads it: both kinds of string constant become '...' literals and
// parameter names are upper-cased (the suite matches them without regard to case).
QString sqliteText(const Token& token);
QString joinTokens(const std::vector<Token>& tokens);

} // namespace server::dialect
