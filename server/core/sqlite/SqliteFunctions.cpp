/*
 * Installs upper, lower and like on one connection as callbacks that read SQLite's values as
 * UTF-16. registerSuiteFunctions binds each callback to a user-data pointer, which is how
 * changeCase knows its direction and like finds its stop check. like validates the arguments and
 * leaves the matching to likeMatches, which touches no SQLite state. Both walk text through
 * nextChar, so a surrogate pair is never split.
 */
#include "sqlite/SqliteFunctions.h"

#include "platform/errors/errors.h"
#include "platform/format/LetterCase.h"

#include <QString>

#include <sqlite3.h>

namespace server::sqlite_functions {

namespace {

// Steps of a LIKE match between two questions whether the statement must stop.
constexpr qsizetype kStepsBetweenChecks = 64 * 1024;

QStringView textOf(sqlite3_value* value)
{
    // The text call comes first because it may convert the value to UTF-16; the byte count then
    // describes that converted buffer.
    const void* data = sqlite3_value_text16(value);
    const int bytes = sqlite3_value_bytes16(value);
    if (data == nullptr)
        return {};
    // Bytes become code units, so 6 bytes give a view of 3. The view borrows SQLite's buffer and
    // must not outlive the callback.
    return QStringView(static_cast<const char16_t*>(data), bytes / 2);
}

void changeCase(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QStringView text = textOf(argv[0]);
    // Only the pointer's presence counts: upper is registered with a tag, lower with null.
    const bool upper = sqlite3_user_data(context) != nullptr;
    const QString result = upper ? platform::upperCase(text) : platform::lowerCase(text);
    // SQLITE_TRANSIENT makes SQLite copy the text, since result is destroyed on return.
    sqlite3_result_text16(context, result.utf16(), static_cast<int>(result.size() * 2), SQLITE_TRANSIENT);
}

// One character at i (a surrogate pair counts as one); advances i.
char32_t nextChar(QStringView s, qsizetype& i)
{
    const char16_t c = s[i].unicode();
    // An unpaired surrogate falls through and counts as a character by itself.
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        const char32_t code = QChar::surrogateToUcs4(c, s[i + 1].unicode());
        i += 2;
        return code;
    }
    ++i;
    return c;
}

void like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    for (int k = 0; k < argc; ++k) {
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    const QStringView pattern = textOf(argv[0]);
    // A limit of -1 reads the current setting without changing it.
    if (pattern.size() > sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "el patrón de LIKE es demasiado largo", -1);
        return;
    }
    char32_t escape = 0;
    if (argc == 3) {
        const QStringView e = textOf(argv[2]);
        qsizetype i = 0;
        // The comma stores the first character in escape, then tests that it was the whole text:
        // "ab" leaves i at 1 of 2 and is refused, while one surrogate pair passes.
        if (e.isEmpty() || (escape = nextChar(e, i), i != e.size())) {
            sqlite3_result_error(context, "la expresión ESCAPE debe ser un solo carácter", -1);
            return;
        }
    }
    const auto& stopped = *static_cast<const std::function<bool()>*>(sqlite3_user_data(context));
    // SQLite passes the pattern first: X LIKE Y arrives as like(Y, X).
    const bool matches = likeMatches(pattern, textOf(argv[1]), escape, stopped);
    // likeMatches returns false both for a mismatch and for a stop, so asking again keeps an
    // abandoned match from passing as a real 0.
    if (stopped()) {
        sqlite3_result_error_code(context, SQLITE_INTERRUPT);
        return;
    }
    sqlite3_result_int(context, matches ? 1 : 0);
}

// SQLite also runs this destructor when the registration itself fails, so the copy is freed then
// too.
void forgetStopCheck(void* stopped)
{
    delete static_cast<std::function<bool()>*>(stopped);
}

} // namespace

bool likeMatches(QStringView pattern, QStringView text, char32_t escape, const std::function<bool()>& stopped)
{
    // Greedy match that backtracks to the last %; the last % is the only one that
    // ever needs to be revisited, so this stays linear times the pattern length.
    qsizetype p = 0, s = 0;
    qsizetype starP = -1, starS = -1;
    qsizetype steps = 0;
    while (s < text.size()) {
        if (stopped && ++steps % kStepsBetweenChecks == 0 && stopped())
            return false;
        if (p < pattern.size()) {
            qsizetype nextP = p;
            char32_t pc = nextChar(pattern, nextP);
            bool literal = false;
            if (escape != 0 && pc == escape) {
                // An escape with nothing after it matches no text.
                if (nextP >= pattern.size())
                    return false;
                pc = nextChar(pattern, nextP);
                literal = true;
            }
            if (!literal && pc == U'%') {
                // The % first stands for zero characters; these two positions are where a later
                // mismatch resumes.
                starP = nextP;
                starS = s;
                p = nextP;
                continue;
            }
            qsizetype nextS = s;
            const char32_t sc = nextChar(text, nextS);
            if ((!literal && pc == U'_') || pc == sc) {
                p = nextP;
                s = nextS;
                continue;
            }
        }
        // With a % behind, it swallows one more character and the rest is retried. For "%ab" on
        // "aab", b fails against the second a, starS goes from 0 to 1, and "ab" then matches.
        if (starP < 0)
            return false;
        nextChar(text, starS);
        s = starS;
        p = starP;
    }
    // The text is used up, so only unescaped % may remain: "ab%" matches "ab", "ab_" does not.
    while (p < pattern.size()) {
        qsizetype nextP = p;
        const char32_t pc = nextChar(pattern, nextP);
        if (pc != U'%' || (escape != 0 && pc == escape))
            return false;
        p = nextP;
    }
    return true;
}

void registerSuiteFunctions(sqlite3* db, std::function<bool()> stopped)
{
    // Static because SQLite keeps its address after this function returns.
    static int upperTag = 1;
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "upper", 1, flags, &upperTag, changeCase, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, changeCase, nullptr, nullptr, nullptr);
    // Two arguments serve plain LIKE, three serve LIKE with ESCAPE.
    for (const int arguments : {2, 3}) {
        // Each registration owns a copy, which SQLite frees with the connection.
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(db, "like", arguments, flags, new std::function<bool()>(stopped), like,
                                            nullptr, nullptr, forgetStopCheck);
    }
    if (rc != SQLITE_OK)
        throw platform::EDatabaseError(QStringLiteral("No se pudieron registrar las funciones de texto en SQLite: %1")
                                           .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace server::sqlite_functions
