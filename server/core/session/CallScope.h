#pragma once
// The call a thread is serving, as far as a long statement needs to know it: whether the
// client that made it gave up, or the server is stopping. The front end that takes calls
// opens a scope around each; the backends ask while a statement runs and stop it. Without
// a scope nothing is ever cancelled.

#include <functional>

namespace server {

class CallScope {
public:
    explicit CallScope(std::function<bool()> cancelled);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // Whether the call of this thread's innermost scope is cancelled.
    static bool cancelled();

private:
    std::function<bool()> cancelled_;
    CallScope* outer_;
};

} // namespace server
