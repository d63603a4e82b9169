#pragma once
// varsel-appserver --check: what an administrator runs before a restart. Checks the
// settings as the server would start with them and its database (reached, schema, the
// roles' privileges, the row security), without listening; prints one line per finding.

#include "grpc/ServerSettings.h"

#include <cstdio>

namespace appserver {

// True when the server would start and serve with these settings; the findings go to out.
bool checkServer(const ServerSettings& settings, std::FILE* out);

} // namespace appserver
