// varsel-documentos: calls one operation of a document service and prints its result
// or its fault. No form of the module calls these services; administrators check a
// service with this.

#include "DocumentCall.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return documentos::run(application.arguments().mid(1), std::cout, std::cerr);
}
