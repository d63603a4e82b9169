/*
 * Turns an element tree into a SOAP envelope and a received envelope back into a tree.
 * writeEnvelope wraps the tree in Envelope and Body and lets writeElement walk down it;
 * readEnvelope gives the bytes to a SafeReader used once, whose body() passes over headers and
 * returns the first element of the Body, or raises the fault found there. The reader's methods
 * share one stream position, so each relies on where the last one stopped: element starts on a
 * start tag and returns on the matching end tag.
 */
#include "SoapEnvelope.h"

#include "platform/soap/SoapErrors.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace platform::soap {
namespace {

// Far deeper than any type of the services; a bound keeps a hostile nesting from
// exhausting the stack.
constexpr int kMaxDepth = 64;

const QString envelopeNamespace = QString::fromLatin1(kEnvelopeNamespace);
const QString instanceNamespace = QString::fromLatin1(kInstanceNamespace);

// The nil mark wins over children, and children win over text, so the text of an element that has
// children is not written.
void writeElement(QXmlStreamWriter& writer, const SoapElement& element)
{
    writer.writeStartElement(element.ns, element.name);
    if (element.nil) {
        writer.writeAttribute(instanceNamespace, QStringLiteral("nil"), QStringLiteral("true"));
    } else if (element.children.empty()) {
        writer.writeCharacters(element.text);
    } else {
        for (const SoapElement& child : element.children)
            writeElement(writer, child);
    }
    writer.writeEndElement();
}

class SafeReader {
public:
    SafeReader(const QByteArray& response, qsizetype maxValueCharacters)
        : reader_(response), maxValueCharacters_(maxValueCharacters)
    {
    }

    SoapElement body()
    {
        enterElement(envelopeNamespace, QStringLiteral("Envelope"));
        while (nextStartElement()) {
            if (reader_.namespaceUri() == envelopeNamespace && reader_.name() == QLatin1String("Body")) {
                if (!nextStartElement())
                    fail(QStringLiteral("el cuerpo de la respuesta está vacío"));
                // The body's first element counts as depth 1. Whatever follows it in the document
                // is not read.
                SoapElement first = element(1);
                if (first.ns == envelopeNamespace && first.name == QLatin1String("Fault"))
                    throwFault(first);
                return first;
            }
            element(1); // a header: read to its end and passed over
        }
        fail(QStringLiteral("la respuesta no tiene cuerpo"));
    }

private:
    [[noreturn]] void fail(const QString& why) const
    {
        throw ESoapError(QStringLiteral("Respuesta SOAP no válida: %1.").arg(why));
    }

    // Runs after each readNext, before the token is used, so a DTD is refused before an entity it
    // declares can be expanded into a value.
    void checkToken()
    {
        if (reader_.tokenType() == QXmlStreamReader::DTD)
            fail(QStringLiteral("contiene una declaración de tipo de documento (DTD), que no se admite"));
        if (reader_.tokenType() == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("contiene referencias a entidades, que no se admiten"));
        if (reader_.hasError())
            fail(QStringLiteral("XML mal formado (%1)").arg(reader_.errorString()));
    }

    // Advances to the next start element of the current level; false at its end.
    bool nextStartElement()
    {
        // Text and comments between elements are passed over. An end tag met first belongs to the
        // enclosing element, which therefore has no further children.
        while (!reader_.atEnd()) {
            reader_.readNext();
            checkToken();
            if (reader_.isStartElement())
                return true;
            if (reader_.isEndElement())
                return false;
        }
        checkToken();
        fail(QStringLiteral("el documento termina antes de tiempo"));
    }

    void enterElement(const QString& ns, const QString& name)
    {
        if (!nextStartElement() || reader_.namespaceUri() != ns || reader_.name() != name)
            fail(QStringLiteral("se esperaba el elemento %1").arg(name));
    }

    // Reads the element whose start the reader stands on, to its end.
    SoapElement element(int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("anidamiento excesivo"));
        SoapElement read;
        read.ns = reader_.namespaceUri().toString();
        read.name = reader_.name().toString();
        const QStringView nil = reader_.attributes().value(instanceNamespace, QStringLiteral("nil"));
        // An XML Schema boolean may be written as the word or as the digit.
        read.nil = nil == QLatin1String("true") || nil == QLatin1String("1");
        while (!reader_.atEnd()) {
            reader_.readNext();
            checkToken();
            if (reader_.isStartElement()) {
                // The nested call reads up to the child's own end tag, so the next end tag this
                // loop meets closes the current element.
                read.children.push_back(element(depth + 1));
            } else if (reader_.isCharacters()) {
                // The stream may deliver one value in several pieces, so the limit applies to
                // their sum and is tested before appending: with a limit of 10, pieces of 6 and 4
                // pass, 6 and 5 fail. White space between children counts too.
                if (read.text.size() + reader_.text().size() > maxValueCharacters_)
                    fail(QStringLiteral("un valor supera el tamaño máximo admitido (%1 caracteres)")
                             .arg(maxValueCharacters_));
                read.text += reader_.text();
            } else if (reader_.isEndElement()) {
                return read;
            }
        }
        checkToken();
        fail(QStringLiteral("el documento termina antes de tiempo"));
    }

    [[noreturn]] void throwFault(const SoapElement& fault) const
    {
        // SOAP 1.1 leaves faultcode and faultstring unqualified.
        const SoapElement* code = fault.child(QString(), QStringLiteral("faultcode"));
        const SoapElement* text = fault.child(QString(), QStringLiteral("faultstring"));
        // A missing part becomes an empty string, so an incomplete fault still reaches the caller
        // as ESoapFault.
        throw ESoapFault(code ? code->text.trimmed() : QString(), text ? text->text.trimmed() : QString());
    }

    QXmlStreamReader reader_;
    qsizetype maxValueCharacters_;
};

} // namespace

QByteArray writeEnvelope(const SoapElement& body)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    // Declared before Envelope is opened, so both prefixes are put on the root element and hold
    // for the whole document.
    writer.writeNamespace(envelopeNamespace, QStringLiteral("s"));
    writer.writeNamespace(instanceNamespace, QStringLiteral("i"));
    writer.writeStartElement(envelopeNamespace, QStringLiteral("Envelope"));
    writer.writeStartElement(envelopeNamespace, QStringLiteral("Body"));
    writeElement(writer, body);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}

SoapElement readEnvelope(const QByteArray& response, qsizetype maxValueCharacters)
{
    return SafeReader(response, maxValueCharacters).body();
}

} // namespace platform::soap
