#pragma once
// Where each server class lives. Class identifiers (braced GUID texts) and program
// identifiers name a class; a registration says which library serves it in-process,
// with which settings, or which network endpoint serves it. Registrations come from
// <suite root>/Registro/clases.ini, one section per class identifier:
//
//   [{6C1E2A4B-8D37-4F0E-9B52-3A7D19E4C6F1}]
//   ProgId=KPsLista.KPsListaDmr
//   Biblioteca=KPsListaSrv.dll
//   Parametros=sqlite:c:\Varsel\Datos\varsel.db
//
// A class served over the network has `Red=host:port` instead of a library (several
// servers on one database: `Red=host1:7450,host2:7450`, tried in that order), and its
// Parametros are the client's network options ("tls=FILE;conexion=S;plazo=S").
//
// A program may add defaults of its own; the file wins over them. Identifiers are matched
// without regard to case, as the system registry matches them.

#include "platform/com/AppServer.h"

#include <QString>

#include <optional>
#include <vector>

namespace platform {

struct ClassRegistration {
    QString classId;
    QString progId;
    QString library;  // a suite library name, for in-process servers
    QString settings; // handed to the server library when it creates the object
    QString endpoint; // host:port of a network server, or a comma list of them
};

class ClassRegistry {
public:
    static ClassRegistry& instance();
    static QString filePath();

    // Kept unless the file registers the same class.
    void addDefault(const ClassRegistration& registration);

    std::optional<ClassRegistration> byClassId(const QString& classId) const;
    std::optional<ClassRegistration> byProgId(const QString& progId) const;

private:
    std::vector<ClassRegistration> registrations() const;

    std::vector<ClassRegistration> defaults_;
};

// The signature of the factory an in-process server library exports under
// kServerFactorySymbol. It returns null and sets *error when the object cannot be made;
// it never throws.
using ServerFactory = AppServer* (*)(const QString& classId, const QString& settings, QString* error);
inline constexpr const char* kServerFactorySymbol = "VarselCreateAppServer";

} // namespace platform
