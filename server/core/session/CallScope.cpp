/*
 * Keeps a per-thread stack of scopes linked through outer_, where the newest answers the static
 * calls, so scopes must end in reverse order on the thread that opened them.
 */
#include "session/CallScope.h"

#include "session/AnswerMemory.h"

namespace server {

namespace {

thread_local CallScope* current = nullptr;

} // namespace

CallScope::CallScope(std::function<bool()> cancelled, Clock::time_point deadline, AnswerMemory* memory)
    : cancelled_(std::move(cancelled)), deadline_(deadline), memory_(memory), outer_(current)
{
    current = this;
}

CallScope::~CallScope()
{
    if (memory_ != nullptr)
        memory_->release(charged_);
    current = outer_;
}

bool CallScope::cancelled() { return current != nullptr && current->cancelled_ && current->cancelled_(); }

CallScope::Clock::time_point CallScope::deadline()
{
    return current != nullptr ? current->deadline_ : Clock::time_point::max();
}

void CallScope::chargeAnswer(qint64 bytes)
{
    if (current == nullptr || current->memory_ == nullptr || bytes <= 0)
        return;
    // Taken before it is counted: a charge the budget refuses must not be given back by the
    // destructor.
    current->memory_->take(bytes);
    current->charged_ += bytes;
}

} // namespace server
