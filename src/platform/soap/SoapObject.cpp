/*
 * Converts between SoapObject members and SoapElement children. writeMembers and readMembers each
 * hand a visitor to the object's members(), which calls back once per listed member; Writer adds
 * child elements and Reader looks them up. Object members recurse through the same two functions,
 * so a nested type's members use that type's own namespace. Values that cannot be converted end in
 * invalidValue, which throws ESoapError.
 */
#include "SoapObject.h"

#include "platform/soap/SoapErrors.h"

#include <limits>

namespace platform::soap {
namespace {

[[noreturn]] void invalidValue(const SoapElement& element, const QString& kind)
{
    throw ESoapError(QStringLiteral("Respuesta SOAP no válida: el elemento %1 no contiene %2.")
                         .arg(element.name, kind));
}

// Parses as 64 bits first and then checks the range of the target type, so 2147483648 is refused
// for a qint32 instead of wrapping to a negative number. Empty text fails the parse and is refused
// too.
template <class Integer>
Integer integerFrom(const SoapElement& element)
{
    bool ok = false;
    const qlonglong value = element.text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        invalidValue(element, QStringLiteral("un entero válido"));
    return static_cast<Integer>(value);
}

class Writer final : public MemberVisitor {
public:
    Writer(const QString& ns, SoapElement& into) : ns_(ns), into_(into) {}

    void visit(const QString& name, Member<qint32>& member) override
    {
        if (SoapElement* element = start(name, member))
            element->text = QString::number(member.value());
    }
    void visit(const QString& name, Member<qint64>& member) override
    {
        if (SoapElement* element = start(name, member))
            element->text = QString::number(member.value());
    }
    void visit(const QString& name, Member<QString>& member) override
    {
        if (SoapElement* element = start(name, member))
            element->text = member.value();
    }
    void visit(const QString& name, Member<QByteArray>& member) override
    {
        if (SoapElement* element = start(name, member))
            element->text = base64Text(member.value());
    }
    void visit(const QString& name, EnumerationMember& member) override
    {
        // An index outside the name list yields empty text here, because QStringList::value
        // answers a default instead of asserting.
        if (SoapElement* element = start(name, member))
            element->text = member.names().value(member.index());
    }
    void visit(const QString& name, ObjectMemberBase& member) override
    {
        if (SoapElement* element = start(name, member))
            writeMembers(*member.object(), *element);
    }

private:
    // The member's element, or nullptr when it has nothing more to say than its presence.
    SoapElement* start(const QString& name, const MemberState& member)
    {
        if (!member.assigned())
            return nullptr;
        // An unassigned member adds no element at all, while a nil one adds an element marked nil
        // and without content. The element takes the namespace of the type that lists the member.
        SoapElement& element = into_.add(ns_, name);
        element.nil = member.nil();
        return member.nil() ? nullptr : &element;
    }

    const QString& ns_;
    SoapElement& into_;
};

class Reader final : public MemberVisitor {
public:
    Reader(const QString& ns, const SoapElement& from) : ns_(ns), from_(from) {}

    void visit(const QString& name, Member<qint32>& member) override
    {
        if (const SoapElement* element = find(name, member))
            member.set(integerFrom<qint32>(*element));
    }
    void visit(const QString& name, Member<qint64>& member) override
    {
        if (const SoapElement* element = find(name, member))
            member.set(integerFrom<qint64>(*element));
    }
    void visit(const QString& name, Member<QString>& member) override
    {
        if (const SoapElement* element = find(name, member))
            member.set(element->text);
    }
    void visit(const QString& name, Member<QByteArray>& member) override
    {
        if (const SoapElement* element = find(name, member))
            member.set(bytesFromBase64(*element));
    }
    void visit(const QString& name, EnumerationMember& member) override
    {
        if (const SoapElement* element = find(name, member)) {
            // The match is exact apart from surrounding blanks, and the position in the list
            // becomes the enumeration's value, so the names must stand in the order of the
            // enumerators.
            const auto index = member.names().indexOf(element->text.trimmed());
            if (index < 0)
                invalidValue(*element, QStringLiteral("un valor conocido de la enumeración"));
            member.setIndex(static_cast<int>(index));
        }
    }
    void visit(const QString& name, ObjectMemberBase& member) override
    {
        // The new object replaces a previous one before its members are read, so nothing of the
        // old object survives.
        if (const SoapElement* element = find(name, member))
            readMembers(member.create(), *element);
    }

private:
    // The member's element when it carries a value; a nil element assigns nil.
    const SoapElement* find(const QString& name, MemberState& member)
    {
        // The lookup goes by namespace and name, so the order of the response's elements does not
        // matter here. An absent element leaves the member as it was, neither assigned nor nil.
        const SoapElement* element = from_.child(ns_, name);
        if (element && element->nil) {
            member.setNil();
            return nullptr;
        }
        return element;
    }

    const QString& ns_;
    const SoapElement& from_;
};

} // namespace

void writeMembers(SoapObject& object, SoapElement& into)
{
    // The visitor keeps only a reference to the namespace, so this local must outlive the walk.
    const QString ns = object.typeNamespace();
    Writer writer(ns, into);
    object.members(writer);
}

void readMembers(SoapObject& object, const SoapElement& from)
{
    const QString ns = object.typeNamespace();
    Reader reader(ns, from);
    object.members(reader);
}

QString base64Text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray bytesFromBase64(const SoapElement& element)
{
    // Surrounding blanks are dropped, then the first invalid character fails the whole value
    // instead of being skipped, so damaged data never comes back as shortened bytes.
    auto decoded = QByteArray::fromBase64Encoding(element.text.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        invalidValue(element, QStringLiteral("base64 válido"));
    return std::move(decoded.decoded);
}

} // namespace platform::soap
