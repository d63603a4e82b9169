#pragma once
// One XML element of a SOAP body as it travels: qualified name, text or children, and
// the nil mark. Requests are built as these trees and responses are read into them, so
// the envelope code knows nothing of the services' types.

#include <QString>

#include <vector>

namespace platform::soap {

struct SoapElement {
    QString ns;
    QString name;
    QString text;
    bool nil = false;
    std::vector<SoapElement> children;

    SoapElement& add(const QString& childNamespace, const QString& childName);
    // The first child of that qualified name, or nullptr.
    const SoapElement* child(const QString& childNamespace, const QString& childName) const;
};

} // namespace platform::soap
