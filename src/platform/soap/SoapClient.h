#pragma once
// A client bound to one service address: it checks that the operation may go to that
// address, sends the request element and answers the response element.

#include "platform/soap/SoapElement.h"
#include "platform/soap/SoapService.h"
#include "platform/soap/SoapSettings.h"

namespace platform::soap {

class SoapClient {
public:
    SoapClient(const SoapInterface& service, QString address, SoapSettings settings = {});

    const SoapInterface& service() const { return service_; }
    // The empty request element of an operation, ready for its parameters.
    SoapElement request(const QString& operationName) const;
    SoapElement call(const QString& operationName, const SoapElement& request) const;
    // The result element of a wrapped operation's response, or nullptr when absent.
    const SoapElement* result(const QString& operationName, const SoapElement& response) const;

private:
    const SoapOperation& operation(const QString& operationName) const;

    const SoapInterface& service_;
    QString address_;
    SoapSettings settings_;
};

} // namespace platform::soap
