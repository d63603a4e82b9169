/*
 * Keeps a per-thread chain of cancellation checks: each scope saves the one it replaces, and its
 * destructor puts that one back.
 */
#include "session/CallScope.h"

namespace server {

namespace {

thread_local CallScope* current = nullptr;

} // namespace

CallScope::CallScope(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)), outer_(current)
{
    current = this;
}

CallScope::~CallScope() { current = outer_; }

bool CallScope::cancelled() { return current != nullptr && current->cancelled_ && current->cancelled_(); }

} // namespace server
