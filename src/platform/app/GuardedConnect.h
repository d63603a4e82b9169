#pragma once
// Connecting a handler to a signal through the application's error path. An exception
// must not cross Qt's event loop, so whatever the handler raises goes to the application's
// exception handler (Application::handleException) instead; every handler of the module is
// connected this way. Qt's own slots, which raise nothing, may be connected directly.

#include "platform/app/Application.h"

#include <QObject>

#include <utility>

namespace platform {
namespace guarded_detail {

// The handler wrapped in a lambda of the same parameters, so that Qt sees the arguments the
// handler takes and passes it no more than those.
template <class Handler, class Call>
struct Wrap;

template <class Handler, class Class, class Result, class... Arguments>
struct Wrap<Handler, Result (Class::*)(Arguments...) const> {
    static auto around(Handler handler)
    {
        return [handler = std::move(handler)](Arguments... arguments) {
            Application::instance().guarded([&] { handler(std::forward<Arguments>(arguments)...); });
        };
    }
};

template <class Handler, class Class, class Result, class... Arguments>
struct Wrap<Handler, Result (Class::*)(Arguments...)> {
    static auto around(Handler handler)
    {
        return [handler = std::move(handler)](Arguments... arguments) mutable {
            Application::instance().guarded([&] { handler(std::forward<Arguments>(arguments)...); });
        };
    }
};

} // namespace guarded_detail

// QObject::connect(sender, signal, context, handler), the handler guarded. The handler is
// a lambda (or another function object with one call operator).
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    using Call = decltype(&Handler::operator());
    return QObject::connect(sender, signal, context,
                            guarded_detail::Wrap<Handler, Call>::around(std::move(handler)));
}

} // namespace platform
