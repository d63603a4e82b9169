#pragma once
// The text functions the suite's SQL relies on, registered on a SQLite connection in
// place of SQLite's own ASCII-only ones: UPPER and LOWER over every Unicode letter, and
// a case-sensitive LIKE (with or without ESCAPE) whose % and _ count characters.

#include <QStringView>

struct sqlite3;

namespace server::sqlite_functions {

// Raises platform::EDatabaseError when SQLite refuses a registration.
void registerSuiteFunctions(sqlite3* db);

// The LIKE match itself, for the registration and its tests. escape is 0 for none.
bool likeMatches(QStringView pattern, QStringView text, char32_t escape);

} // namespace server::sqlite_functions
