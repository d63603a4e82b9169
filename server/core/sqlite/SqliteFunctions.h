#pragma once
// The text functions the suite's SQL relies on, registered on a SQLite connection in
// place of SQLite's own ASCII-only ones: UPPER and LOWER over every Unicode letter, and
// a case-sensitive LIKE (with or without ESCAPE) whose % and _ count characters. One
// LIKE over a long text is long work that SQLite's progress handler does not see, so the
// match asks `stopped` now and then and fails the statement as interrupted when it says so;
// its pattern is bounded by the connection's SQLITE_LIMIT_LIKE_PATTERN_LENGTH.

#include <QStringView>

#include <functional>

struct sqlite3;

namespace server::sqlite_functions {

// Raises platform::EDatabaseError when SQLite refuses a registration.
void registerSuiteFunctions(sqlite3* db, std::function<bool()> stopped);

// The LIKE match itself, for the registration and its tests. escape is 0 for none. Gives
// up (false) as soon as `stopped`, when given, says so.
bool likeMatches(QStringView pattern, QStringView text, char32_t escape, const std::function<bool()>& stopped = {});

} // namespace server::sqlite_functions
