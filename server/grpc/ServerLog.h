#pragma once
// The server's log: one line per event on standard error, with the time. Callers write
// what happened and to whom (method, peer, user code, session number), never a
// credential, a token or the values of a call.

#include <QString>

namespace appserver {

void logLine(const QString& text);

} // namespace appserver
