#pragma once
// Upper and lower case as the suite's keys are compared, on the workstation and in the
// server's SQL alike: every letter is mapped alone to its one upper- or lower-case letter
// (á -> Á, ñ -> Ñ), as PostgreSQL's UPPER and LOWER map them, so a text never changes its
// length (ß stays ß). A key upper-cased on one side then matches the other side's UPPER.

#include <QString>
#include <QStringView>

namespace platform {

QString upperCase(QStringView text);
QString lowerCase(QStringView text);

} // namespace platform
