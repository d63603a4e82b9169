#pragma once
// The call a thread is serving, as far as a long statement needs to know it: whether the
// client that made it gave up or the server is stopping, the latest the call may go on
// (its client's deadline or the server's longest call), and the memory its answer holds.
// The front end that takes calls opens a scope around each; the backends ask while a
// statement runs and stop it. Without a scope nothing is ever cancelled, no deadline but
// the statement's own applies and answers count against no shared budget.

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace server {

class AnswerMemory;

class CallScope {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallScope(std::function<bool()> cancelled, Clock::time_point deadline = Clock::time_point::max(),
                       AnswerMemory* memory = nullptr);
    // Gives back what the call's answer was charged.
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // Whether the call of this thread's innermost scope is cancelled.
    static bool cancelled();
    // The latest the call of this thread may go on; the far future without a scope.
    static Clock::time_point deadline();
    // Charges the growth of the call's answer to the budget its scope shares with the other
    // calls; raises platform::EDatabaseError when the budget cannot take it.
    static void chargeAnswer(qint64 bytes);
    // What this call's answers were charged so far.
    qint64 answerBytes() const { return charged_; }

private:
    std::function<bool()> cancelled_;
    Clock::time_point deadline_;
    AnswerMemory* memory_;
    qint64 charged_ = 0;
    CallScope* outer_;
};

} // namespace server
