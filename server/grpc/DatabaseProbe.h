#pragma once
// Whether the database answers the server: one of the server's own statements on the
// table every login reads, so that a database that is up but refuses the server counts
// as not answering too.

#include "session/Backend.h"

#include <QString>

namespace appserver {

// Empty when the database answered, else why it did not.
QString databaseProblem(server::Backend& backend);

} // namespace appserver
