#pragma once
// What one statement of a backend may cost. The statements come from clients who are not
// trusted, and some work of an engine (one LIKE or REPLACE over a huge text) cannot be
// stopped half-way: so the texts a statement can bind, read or make are bounded first, and
// the time limit stops whatever is left. Writes hold the database's write lock while they
// run, so they get a shorter limit of their own.
//
// The helpers raise platform::EDatabaseError with the Spanish refusal.

#include <QString>
#include <QtGlobal>

namespace server {

struct QueryLimits {
    qsizetype maxStatementLength = 64 * 1024;     // characters of the SQL text
    qint64 maxRows = 200000;                      // more rows than this is an error, not a cut
    qint64 maxAnswerBytes = 256LL * 1024 * 1024;  // bytes of the rows' texts and blobs, as held, and the cells themselves
    int maxValueBytes = 1024 * 1024;              // bytes of one text or blob bound, read or made
    int maxPatternLength = 1000;                  // characters of a LIKE pattern
    int maxMilliseconds = 30000;                  // wall time of one reading statement
    int maxWriteMilliseconds = 5000;              // wait for the write lock, then again for the write
    // Connections of one kind (reading, writing, the server's) open to a database server at
    // once; while others wait, each user's calls hold no more than an even share of them.
    int maxConnections = 8;
};

// What a cell of an answer is counted besides its text or bytes: the value itself and, for a
// text, its header and the allocator's share, so that the count is what the rows hold.
constexpr qint64 kCellBytes = 48;

// Refuses a parameter whose text or blob is longer than the limit.
void requireValueSize(const QString& parameter, qint64 bytes, const QueryLimits& limits);
// Adds a row's bytes to its answer's, refusing an answer grown past its limit and charging
// the growth to the call's share of the answers' memory (CallScope).
void addAnswerBytes(qint64* answerBytes, qint64 rowBytes, const QueryLimits& limits);
// The refusal of a write that waited for another one longer than its limit.
[[noreturn]] void refuseBusyWrite(int maxWriteMilliseconds);
// The refusal of a statement stopped because its call was cancelled.
[[noreturn]] void refuseCancelled();

} // namespace server
