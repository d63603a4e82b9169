/*
 * Calls one SOAP operation from the command line and prints the reply as an indented tree. run()
 * finds the operation among the registered interfaces, RequestBuilder gathers the NAME=VALUE
 * arguments into one slot per parameter and then writes the request, and MemberAssigner sets
 * members inside object parameters by following a dotted path. What the user typed wrong is thrown
 * as UsageError from wherever it is noticed and caught in run(), which keeps it apart from a call
 * that failed.
 */
#include "DocumentCall.h"

#include "notes/SServiceManagerRegistration.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/SoapService.h"

#include <QFile>

#include <limits>

#include <memory>

namespace documentos {
namespace {

using platform::soap::SoapElement;
using platform::soap::SoapInterface;
using platform::soap::SoapOperation;
using platform::soap::SoapParameter;

const char* const kUsage =
    "Uso: varsel-documentos DIRECCION OPERACION [NOMBRE=VALOR...]\n"
    "  OPERACION: el nombre de una operación, o INTERFAZ.OPERACION cuando ambas la tienen\n"
    "  VALOR: un texto o un número; nil para enviar nil; @ARCHIVO para el contenido de un archivo\n"
    "  Los miembros de un objeto se nombran con puntos: P_KEY_FILE.EMPRESA=3\n";

// Wrong use of the command, as opposed to a failed call.
class UsageError : public platform::Exception {
public:
    using Exception::Exception;
};

// Values longer than this are summarised, so that a file does not flood the terminal.
constexpr qsizetype kLongestPrintedValue = 200;

// Text goes out as UTF-8. After an @ the rest is a file name, and the file's bytes are taken
// unchanged; a file that cannot be opened counts as wrong use.
QByteArray bytesValue(const QString& value)
{
    if (!value.startsWith(QLatin1Char('@')))
        return value.toUtf8();
    QFile file(value.mid(1));
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("No se pudo leer el archivo %1.").arg(value.mid(1)));
    return file.readAll();
}

// Parses at 64 bits first and then checks the range of the target type, so nothing is cut off
// silently: 3000000000 is a valid qlonglong but above 2147483647, so it is refused for a qint32.
// Text that is empty or not a number is refused too.
template <class Integer>
Integer integerValue(const QString& name, const QString& value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<Integer>::min() || number > std::numeric_limits<Integer>::max())
        throw UsageError(QStringLiteral("%1 debe ser un número entero: %2").arg(name, value));
    return static_cast<Integer>(number);
}

// The comparison is exact and case matters: NIL is ordinary text. The word nil itself therefore
// cannot be sent as a text value.
bool isNil(const QString& value)
{
    return value == QLatin1String("nil");
}

// Assigns the member a dotted path names, creating the objects on the way.
class MemberAssigner final : public platform::soap::MemberVisitor {
public:
    MemberAssigner(QStringList path, QString value) : path_(std::move(path)), value_(std::move(value)) {}

    // members() shows every member to the visit() overload for its type, and the one whose name
    // fits sets found_. If none did, the path names something the object does not have. An
    // assigner is used for one assignment, as found_ is not reset.
    void assign(platform::soap::SoapObject& object)
    {
        object.members(*this);
        if (!found_)
            throw UsageError(QStringLiteral("%1 no tiene el miembro %2.").arg(object.typeName(), path_.front()));
    }

    void visit(const QString& name, platform::soap::Member<qint32>& member) override
    {
        if (matches(name, member))
            member.set(integerValue<qint32>(name, value_));
    }
    void visit(const QString& name, platform::soap::Member<qint64>& member) override
    {
        if (matches(name, member))
            member.set(integerValue<qint64>(name, value_));
    }
    // The text is taken as typed; a leading @ has a meaning only for byte members.
    void visit(const QString& name, platform::soap::Member<QString>& member) override
    {
        if (matches(name, member))
            member.set(value_);
    }
    void visit(const QString& name, platform::soap::Member<QByteArray>& member) override
    {
        if (matches(name, member))
            member.set(bytesValue(value_));
    }
    // The value must be one of the names the member lists, spelled the same; its position in that
    // list is what gets stored. On a mismatch the error shows the names allowed.
    void visit(const QString& name, platform::soap::EnumerationMember& member) override
    {
        if (!matches(name, member))
            return;
        const auto index = member.names().indexOf(value_);
        if (index < 0)
            throw UsageError(QStringLiteral("%1 admite: %2").arg(name, member.names().join(QStringLiteral(", "))));
        member.setIndex(static_cast<int>(index));
    }
    // Goes one level down for each step of the path. For CLAVE.EMPRESA=3 the member CLAVE is found
    // here, and a new assigner with the path EMPRESA sets the 3 inside it. A path that ends at the
    // object itself can only make it nil.
    void visit(const QString& name, platform::soap::ObjectMemberBase& member) override
    {
        if (name != path_.front())
            return;
        found_ = true;
        if (path_.size() == 1) {
            if (!isNil(value_))
                throw UsageError(QStringLiteral("%1 es un objeto: asigne sus miembros (%1.MIEMBRO=VALOR) o nil.")
                                     .arg(name));
            member.setNil();
            return;
        }
        // An object made by an earlier assignment is used again, so that several arguments can
        // fill members of the same one.
        platform::soap::SoapObject& inner = member.object() ? *member.object() : member.create();
        MemberAssigner(path_.mid(1), value_).assign(inner);
    }

private:
    // True when `name` is the last step of the path and the value is not nil; nil is
    // assigned here.
    bool matches(const QString& name, platform::soap::MemberState& member)
    {
        if (name != path_.front())
            return false;
        // Set before the checks that follow, so that a nil or a path that is too long is not also
        // reported as an unknown member.
        found_ = true;
        // Steps are left over, but a plain member has nothing inside to go on to.
        if (path_.size() != 1)
            throw UsageError(QStringLiteral("%1 no es un objeto.").arg(name));
        if (isNil(value_)) {
            member.setNil();
            return false;
        }
        return true;
    }

    QStringList path_;
    QString value_;
    bool found_ = false;
};

// Without an interface name all registered interfaces are searched, and an operation found in two
// of them is refused, not settled by order. The pointers returned are never null, as not finding
// one throws.
std::pair<const SoapInterface*, const SoapOperation*> findOperation(const QString& requested)
{
    // Splits at the last dot: "A.B" gives interface A and operation B, while "B" gives an empty
    // interface name, which matches all.
    const QString interfaceName = requested.section(QLatin1Char('.'), 0, -2);
    const QString operationName = requested.section(QLatin1Char('.'), -1);
    std::pair<const SoapInterface*, const SoapOperation*> found{nullptr, nullptr};
    for (const QString& name : platform::soap::registeredInterfaces()) {
        if (!interfaceName.isEmpty() && name != interfaceName)
            continue;
        const SoapInterface* service = platform::soap::findInterface(name);
        if (const SoapOperation* operation = service->operation(operationName)) {
            if (found.first)
                throw UsageError(QStringLiteral("La operación %1 está en %2 y en %3: escriba INTERFAZ.%1.")
                                     .arg(operationName, found.first->name, name));
            found = {service, operation};
        }
    }
    if (!found.first)
        throw UsageError(QStringLiteral("No hay ninguna operación %1.").arg(requested));
    return found;
}

// Collects all assignments before writing anything, so that members of one object may be given in
// any order and between other arguments. It holds references to the client and the operation,
// which must outlive it.
class RequestBuilder {
public:
    RequestBuilder(const platform::soap::SoapClient& client, const SoapOperation& operation)
        : client_(client), operation_(operation)
    {
    }

    SoapElement build(const QStringList& assignments)
    {
        for (const QString& assignment : assignments) {
            // Only the first equals sign divides, so NOTA=a=b gives the value a=b. An argument
            // without one, or with nothing before it, is refused; an empty value is accepted.
            const auto equals = assignment.indexOf(QLatin1Char('='));
            if (equals <= 0)
                throw UsageError(QStringLiteral("Se esperaba NOMBRE=VALOR: %1").arg(assignment));
            assign(assignment.left(equals).split(QLatin1Char('.')), assignment.mid(equals + 1));
        }
        SoapElement request = client_.request(operation_.name);
        // The parameters are written in the order the operation declares them, whatever their
        // order on the command line.
        for (std::size_t i = 0; i < operation_.parameters.size(); ++i)
            write(operation_.parameters[i], values_[i], request);
        return request;
    }

private:
    // What was given for one parameter: text for a plain value or nil, an object once one of its
    // members was assigned.
    struct Value {
        bool given = false;
        QString text;
        std::unique_ptr<platform::soap::SoapObject> object;
    };

    void assign(const QStringList& path, const QString& value)
    {
        // The envelope operations take the envelope's members directly.
        const bool envelope = operation_.form == platform::soap::RequestForm::WholeEnvelope;
        // For a whole-envelope operation EMPRESA=3 goes to its first parameter with the full path
        // kept as the member. Otherwise P_KEY_FILE.EMPRESA=3 picks the parameter P_KEY_FILE and
        // leaves EMPRESA as the member.
        const QString name = envelope ? operation_.parameters.front().name : path.front();
        for (std::size_t i = 0; i < operation_.parameters.size(); ++i) {
            const SoapParameter& parameter = operation_.parameters[i];
            if (parameter.name != name)
                continue;
            Value& slot = values_[i];
            slot.given = true;
            const QStringList members = envelope ? path : path.mid(1);
            // The bare name of an object parameter also ends here; write() later accepts only nil
            // for it.
            if (parameter.kind != platform::soap::ValueKind::Object || members.isEmpty()) {
                slot.text = value;
                return;
            }
            // Made once and then shared by the later assignments to this parameter.
            if (!slot.object)
                slot.object = platform::soap::createObject(parameter.ns + QLatin1Char(':') + parameter.typeName);
            MemberAssigner(members, value).assign(*slot.object);
            return;
        }
        throw UsageError(QStringLiteral("La operación %1 no tiene el parámetro %2.").arg(operation_.name, name));
    }

    void write(const SoapParameter& parameter, const Value& value, SoapElement& request) const
    {
        // The members go straight into the request, with no element for the parameter around them.
        if (operation_.form == platform::soap::RequestForm::WholeEnvelope) {
            if (value.object)
                platform::soap::writeMembers(*value.object, request);
            return;
        }
        // A parameter that was not named is left out altogether, unlike one given as nil, which is
        // sent as an element marked nil.
        if (!value.given)
            return;
        SoapElement& element = request.add(parameter.ns, parameter.name);
        if (value.object) {
            platform::soap::writeMembers(*value.object, element);
        } else if (isNil(value.text)) {
            element.nil = true;
        } else if (parameter.kind == platform::soap::ValueKind::Bytes) {
            // A file named with @ is read only now, so a missing one is noticed when the request
            // is written.
            element.text = platform::soap::base64Text(bytesValue(value.text));
        } else if (parameter.kind == platform::soap::ValueKind::Object) {
            throw UsageError(QStringLiteral("%1 es un objeto: asigne sus miembros (%1.MIEMBRO=VALOR) o nil.")
                                 .arg(parameter.name));
        } else {
            element.text = value.text;
        }
    }

    const platform::soap::SoapClient& client_;
    const SoapOperation& operation_;
    // Sized from operation_, which must stay declared above it. Slot i belongs to parameter i, and
    // the size never changes.
    std::vector<Value> values_ = std::vector<Value>(operation_.parameters.size());
};

// Writes one element per line, two spaces further in for each level, so depth 2 starts after four
// spaces. An element with children shows those and not its own text; a long text shows only its
// length.
void print(const SoapElement& element, int depth, std::ostream& out)
{
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << element.name.toStdString();
    if (element.nil) {
        out << " = nil\n";
    } else if (!element.children.empty()) {
        out << '\n';
        for (const SoapElement& child : element.children)
            print(child, depth + 1, out);
    } else if (element.text.size() > kLongestPrintedValue) {
        out << " = (" << element.text.size() << " caracteres)\n";
    } else {
        out << " = " << element.text.toStdString() << '\n';
    }
}

} // namespace

// Expects the address, the operation and then the assignments, without the program's name. Returns
// 0 for a call that was answered, 1 for wrong use, together with the usage text, and 2 for other
// platform errors.
int run(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() < 2) {
        err << kUsage;
        return 1;
    }
    // Comes before findOperation(), which searches the registered interfaces.
    registerDocumentServices();
    try {
        const auto [service, operation] = findOperation(arguments.at(1));
        const platform::soap::SoapClient client(*service, arguments.at(0));
        const SoapElement request = RequestBuilder(client, *operation).build(arguments.mid(2));
        print(client.call(operation->name, request), 0, out);
        // UsageError derives from platform::Exception, so its handler has to stand first or wrong
        // use would end as 2.
        return 0;
    } catch (const UsageError& error) {
        err << error.message().toStdString() << '\n' << kUsage;
        return 1;
    } catch (const platform::Exception& error) {
        err << error.message().toStdString() << '\n';
        return 2;
    }
}

} // namespace documentos
