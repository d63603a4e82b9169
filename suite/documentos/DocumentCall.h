#pragma once
// One call of a document-service operation from the command line: the operation and its
// NAME=VALUE arguments turned into the request, the response printed as indented text.

#include <QString>
#include <QStringList>

#include <ostream>

namespace documentos {

// Runs `varsel-documentos ADDRESS OPERATION [NAME=VALUE...]`; the result goes to `out`,
// errors to `err`. Answers the exit status: 0 done, 1 wrong use, 2 the call failed.
int run(const QStringList& arguments, std::ostream& out, std::ostream& err);

} // namespace documentos
