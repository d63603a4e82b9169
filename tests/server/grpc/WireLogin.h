/*
 * Builds a login request of three arguments: an array of eight items in a fixed order, then two
 * without a value.
 */
#pragma once
// ProgramLogin's request as the module builds it, for calls made without the module.

#include "appserver.pb.h"

#include <QString>

namespace test_support {

inline varsel::appserver::v1::LoginRequest loginRequest(const QString& user, const QString& credential)
{
    varsel::appserver::v1::LoginRequest request;
    varsel::appserver::v1::VariantArray* elements = request.add_arguments()->mutable_array();
    for (const QString& text : {QStringLiteral("KPsLista"), user, credential, QStringLiteral("U")})
        elements->add_items()->set_text(text.toStdString());
    elements->add_items()->set_integer(1);
    for (const QString& text : {QStringLiteral("KPsLista"), QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")})
        elements->add_items()->set_text(text.toStdString());
    // Nothing is set on these two, yet each call adds an element, so the request carries three
    // arguments.
    request.add_arguments();
    request.add_arguments();
    return request;
}

} // namespace test_support
