#pragma once
// Answers the module's dialogs in a test. It answers for as long as it lives, in the
// order the answers were queued; a request with nothing queued gets what a person
// pressing Enter would get. An answer still queued at the end fails the test: the
// dialog it was meant for never came.

#include "platform/app/Dialogs.h"

#include <QString>

#include <deque>
#include <functional>
#include <iosfwd>
#include <vector>

namespace test_support {

class ScriptedDialogs : public platform::DialogScript {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // For the next request, whatever its kind.
    void queue(platform::DialogAnswer answer);
    // The next request must be a message box that offers this button; it is answered with it.
    void answerWith(platform::ModalResult result);
    // The next request must be a file dialog; it chooses this file.
    void answerFile(QString fileName);
    // The next request must be a modal dialog: fill fills its controls and returns its result.
    void answerExec(std::function<int(QDialog&)> fill);

    // Every request so far, in order.
    const std::vector<platform::DialogRequest>& requests() const { return requests_; }

    platform::DialogAnswer answer(const platform::DialogRequest& request) override;

private:
    enum class Expected { AnyRequest, MessageBox, FileDialog, Exec };
    struct Queued {
        Expected expected;
        std::function<platform::DialogAnswer(const platform::DialogRequest&)> answer;
    };

    std::deque<Queued> queued_;
    std::vector<platform::DialogRequest> requests_;
    platform::DialogScript* previous_;
};

} // namespace test_support

namespace platform {
// Names instead of bytes in failure messages.
void PrintTo(ModalResult result, std::ostream* out);
void PrintTo(DialogKind kind, std::ostream* out);
} // namespace platform
