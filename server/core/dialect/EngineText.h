#pragma once
// The text of a translated statement for the engine that runs it. The translator's
// rewrites work on tokens and are the same for every engine; only the spelling of a few
// tokens differs, and that is all this unit knows about an engine:
//
// * a parameter is :NAME on SQLite and $1, $2, ... on PostgreSQL, numbered in the order of
//   parameterNames (libpq binds by position);
// * date(:P) and datetime(:P), the dialect's way of reading a parameter as a date column
//   stores its values, are SQLite's own functions; PostgreSQL reads them as
//   CAST($n AS date) and CAST($n AS timestamp);
// * == is = on PostgreSQL;
// * a LIKE without ESCAPE gets ESCAPE '' on PostgreSQL, which would otherwise take a
//   backslash in the pattern for an escape character where SQLite takes it as itself;
// * a literal is set apart from what precedes it so that no engine reads two constants as
//   one ('a''b') and, on PostgreSQL, no letter before it becomes a prefix (E, U&, B, X).

#include "dialect/SqlTokenizer.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace server::dialect {

enum class Engine {
    Sqlite,
    Postgres,
};

// Upper-cased names of the named parameters, each once, in order of first appearance.
QStringList parameterNames(const std::vector<Token>& tokens);

// Whether the tokens from i on are date(:P) or datetime(:P).
bool isDateOfParameter(const std::vector<Token>& tokens, std::size_t i);

QString engineText(const std::vector<Token>& tokens, Engine engine);

} // namespace server::dialect
