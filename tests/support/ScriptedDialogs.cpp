/*
 * Stands in for the person at the dialogs during a test. Constructing the object installs it as
 * the script of platform::Dialogs, the queueing methods store answers as functions, and answer()
 * takes one from the front for each request. Every stored function carries the kind of request it
 * expects, and answer() compares the two before calling it. A mismatch is reported as a test
 * failure but still gets a default answer, so the code under test runs on. Destruction puts the
 * previous script back.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

using platform::DialogAnswer;
using platform::DialogKind;
using platform::DialogRequest;

namespace test_support {

// The script installed before is remembered, so script objects can be nested as long as they are
// destroyed in reverse order.
ScriptedDialogs::ScriptedDialogs() : previous_(platform::Dialogs::script())
{
    platform::Dialogs::setScript(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    platform::Dialogs::setScript(previous_);
    // Reported without throwing, since this runs in a destructor.
    if (!queued_.empty())
        ADD_FAILURE() << queued_.size() << " queued dialog answer(s) never asked for";
}

void ScriptedDialogs::queue(DialogAnswer answer)
{
    // The answer is wrapped in a function that ignores the request, so that fixed and computed
    // answers share one queue.
    queued_.push_back({Expected::AnyRequest, [answer = std::move(answer)](const DialogRequest&) { return answer; }});
}

namespace {

// The button a person presses to get this result; none for a result no button gives.
std::optional<platform::DialogButton> buttonFor(platform::ModalResult result)
{
    using platform::DialogButton;
    using platform::ModalResult;
    // Without a default branch, a compiler that checks enum switches can point out a result added
    // later.
    switch (result) {
    case ModalResult::None: return std::nullopt;
    case ModalResult::Ok: return DialogButton::Ok;
    case ModalResult::Cancel: return DialogButton::Cancel;
    case ModalResult::Abort: return DialogButton::Abort;
    case ModalResult::Retry: return DialogButton::Retry;
    case ModalResult::Ignore: return DialogButton::Ignore;
    case ModalResult::Yes: return DialogButton::Yes;
    case ModalResult::No: return DialogButton::No;
    case ModalResult::All: return DialogButton::All;
    }
    return std::nullopt;
}

} // namespace

void ScriptedDialogs::answerWith(platform::ModalResult result)
{
    // The button is checked when the box appears, not when the answer is queued, because the
    // offered buttons are known only from the request.
    queued_.push_back({Expected::MessageBox, [result](const DialogRequest& request) {
                           DialogAnswer answer;
                           const std::optional<platform::DialogButton> button = buttonFor(result);
                           // A person can only press what the box shows; a script that
                           // answers otherwise hides a wrong button set.
                           if (!button || !request.buttons.testFlag(*button)) {
                               std::ostringstream shown;
                               platform::PrintTo(result, &shown);
                               ADD_FAILURE() << "the scripted answer " << shown.str()
                                             << " is not a button of the message box \""
                                             << request.caption.toStdString() << "\": \""
                                             << request.text.toStdString() << '"';
                               // The failure is recorded and the code under test still gets an
                               // answer, so it can finish instead of hanging or stopping halfway.
                               return defaultAnswer(request);
                           }
                           answer.result = result;
                           return answer;
                       }});
}

void ScriptedDialogs::answerFile(QString fileName)
{
    queued_.push_back({Expected::FileDialog, [fileName = std::move(fileName)](const DialogRequest&) {
                           DialogAnswer answer;
                           answer.fileName = fileName;
                           return answer;
                       }});
}

// fill runs while the dialog request is being answered, so it works on the live dialog, and its
// return value becomes the dialog result. It may dereference request.dialog because answer() calls
// it only for an Exec request.
void ScriptedDialogs::answerExec(std::function<int(QDialog&)> fill)
{
    queued_.push_back({Expected::Exec, [fill = std::move(fill)](const DialogRequest& request) {
                           DialogAnswer answer;
                           answer.execResult = fill(*request.dialog);
                           return answer;
                       }});
}

DialogAnswer ScriptedDialogs::answer(const DialogRequest& request)
{
    // Recorded before anything is decided, so requests() also shows the requests that got a
    // default answer.
    requests_.push_back(request);
    if (queued_.empty())
        return defaultAnswer(request);
    // The entry is moved out and removed before it is called. If fill opens another dialog, that
    // nested request then finds the next answer at the front and not this one again.
    const Queued next = std::move(queued_.front());
    queued_.pop_front();
    bool fits = true;
    switch (next.expected) {
    case Expected::AnyRequest: break;
    case Expected::MessageBox: fits = request.kind == DialogKind::MessageBox; break;
    case Expected::FileDialog: fits = request.kind == DialogKind::FileSave || request.kind == DialogKind::FileOpen; break;
    case Expected::Exec: fits = request.kind == DialogKind::Exec; break;
    }
    // The unfitting answer is used up all the same. With a file answer and then an Ok queued, a
    // message box that comes first fails the test and takes the default, and the next request
    // meets the Ok.
    if (!fits) {
        ADD_FAILURE() << "the queued answer does not fit the request " << platform::dialogKindName(request.kind).toStdString()
                      << " \"" << request.caption.toStdString() << "\": \"" << request.text.toStdString() << '"';
        return defaultAnswer(request);
    }
    return next.answer(request);
}

} // namespace test_support

namespace platform {

// It stands in the namespace of the enum because GoogleTest finds PrintTo through the type of its
// argument. A value outside the enumerators is printed as its number.
void PrintTo(ModalResult result, std::ostream* out)
{
    switch (result) {
    case ModalResult::None: *out << "None"; return;
    case ModalResult::Ok: *out << "Ok"; return;
    case ModalResult::Cancel: *out << "Cancel"; return;
    case ModalResult::Abort: *out << "Abort"; return;
    case ModalResult::Retry: *out << "Retry"; return;
    case ModalResult::Ignore: *out << "Ignore"; return;
    case ModalResult::Yes: *out << "Yes"; return;
    case ModalResult::No: *out << "No"; return;
    case ModalResult::All: *out << "All"; return;
    }
    *out << "ModalResult(" << static_cast<int>(result) << ')';
}

void PrintTo(DialogKind kind, std::ostream* out)
{
    *out << dialogKindName(kind).toStdString();
}

} // namespace platform
