#pragma once
// The server's log: one line per event on standard error, with the time. Callers write
// what happened and to whom (method, peer, user code, session number), never a
// credential, a token or the values of a call.
//
// The log's own thread writes the lines, in the order they came. logLine returns once
// its line is written, for the events a reader of the log waits for (logins, sessions,
// start and stop); logSoon only queues its line, so that the calls of a session do not
// wait for the disk: it is written within kLogSoonDelay, or with the next logLine.

#include <QString>

#include <chrono>

namespace appserver {

inline constexpr std::chrono::milliseconds kLogSoonDelay{20};

void logLine(const QString& text);
void logSoon(const QString& text);

} // namespace appserver
