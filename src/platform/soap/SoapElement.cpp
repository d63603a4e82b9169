/*
 * Grows and searches an element tree by qualified name.
 */
#include "SoapElement.h"

namespace platform::soap {

// The reference holds only until the next add on the same element, since a growing vector may move
// its children.
SoapElement& SoapElement::add(const QString& childNamespace, const QString& childName)
{
    SoapElement& added = children.emplace_back();
    added.ns = childNamespace;
    added.name = childName;
    return added;
}

const SoapElement* SoapElement::child(const QString& childNamespace, const QString& childName) const
{
    for (const SoapElement& candidate : children) {
        if (candidate.ns == childNamespace && candidate.name == childName)
            return &candidate;
    }
    return nullptr;
}

} // namespace platform::soap
