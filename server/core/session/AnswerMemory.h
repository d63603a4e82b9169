#pragma once
// What the answers of all calls under way may hold together. Each call's answer is bounded
// on its own (QueryLimits::maxAnswerBytes), but twenty calls each just under their bound
// would still take the machine's memory: every answer's growth is also taken from this
// budget while its rows are read, and given back when its call ends (CallScope).

#include <QtGlobal>

#include <mutex>

namespace server {

class AnswerMemory {
public:
    explicit AnswerMemory(qint64 totalBytes);

    // Takes bytes for an answer; raises platform::EDatabaseError, taking nothing, when the
    // answers under way already hold the budget.
    void take(qint64 bytes);
    void release(qint64 bytes);
    qint64 held() const;

private:
    qint64 totalBytes_;
    mutable std::mutex mutex_;
    qint64 held_ = 0;
};

} // namespace server
