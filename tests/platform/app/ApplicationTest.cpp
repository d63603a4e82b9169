/*
 * Checks how the application object reports errors, hints, modal levels and quit requests. An
 * error goes to the assigned handler; without one, or when the handler itself throws, it ends in
 * an error box, and an abort is dropped in silence. The guarded calls and guarded signal
 * connections feed the same path, so nothing thrown in them reaches the event loop. There is one
 * application object for the whole program, so the fixture resets it after each test, and scripted
 * dialogs record the boxes instead of showing them.
 */
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/GuardedConnect.h"
#include "platform/errors/errors.h"
#include "support/ScriptedDialogs.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;
using test_support::ScriptedDialogs;

namespace {

// An exception_ptr can only be looked into by throwing it again. Anything that is not a toolkit
// exception gives "?", and the pointer must not be null, since rethrowing a null one is undefined.
QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& exception) {
        return exception.message();
    } catch (...) {
        return QStringLiteral("?");
    }
}

// The application object lives as long as the test program; every test leaves it as it
// found it.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { application.setTitle(QStringLiteral("Listados de personal")); }
    // The handlers set by the tests refer to locals of the test, so leaving one assigned would let
    // a later test call into variables that no longer exist.
    void TearDown() override
    {
        application.setOnException({});
        application.setOnHint({});
        application.setHint({});
        application.setTitle({});
        application.resetQuitRequest();
    }

    Application& application = Application::instance();
};

TEST_F(ApplicationTest, ExceptionHandlerReceivesTheErrorAndNothingIsShown)
{
    ScriptedDialogs dialogs;
    std::vector<QString> handled;
    application.setOnException([&](const std::exception_ptr& error) { handled.push_back(messageOf(error)); });

    application.handleException(std::make_exception_ptr(EDatabaseError("Tabla bloqueada")));

    EXPECT_EQ(handled, std::vector<QString>{"Tabla bloqueada"});
    EXPECT_TRUE(dialogs.requests().empty());
}

// A signal for the guarded connections: two arguments, of which a handler may take fewer.
class Emitter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed(int row, const QString& text);
};

TEST_F(ApplicationTest, AGuardedHandlerTakesTheArgumentsItWantsAndItsErrorReachesTheHandlerNotTheEventLoop)
{
    ScriptedDialogs dialogs;
    std::vector<QString> handled;
    application.setOnException([&](const std::exception_ptr& error) { handled.push_back(messageOf(error)); });
    Emitter emitter;
    std::vector<QString> heard;
    connectGuarded(&emitter, &Emitter::changed, &emitter, [&](int row, const QString& text) {
        heard.push_back(QString::number(row) + u' ' + text);
    });
    // Throws for row 2 only. The handlers around it must still run for that same signal, so one
    // failing listener does not silence the others.
    connectGuarded(&emitter, &Emitter::changed, &emitter, [&](int row) {
        if (row == 2)
            throw EDatabaseError(QStringLiteral("Fila %1 bloqueada").arg(row));
    });
    int counted = 0;
    // The lambda keeps its own counter. Reaching 2 proves that the connection calls one stored
    // handler each time; a fresh copy per signal would leave it at 1.
    connectGuarded(&emitter, &Emitter::changed, &emitter, [&counted, calls = 0]() mutable { counted = ++calls; });

    Q_EMIT emitter.changed(1, QStringLiteral("uno"));
    Q_EMIT emitter.changed(2, QStringLiteral("dos"));

    EXPECT_EQ(heard, (std::vector<QString>{"1 uno", "2 dos"}));
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(handled, std::vector<QString>{"Fila 2 bloqueada"});
    EXPECT_TRUE(dialogs.requests().empty());
}

// Each assignment replaces the one before, so the expected record has one entry per event and no
// "first" or "hint1". After unhooking, the second error falls back to the box and the second hint
// goes unheard.
TEST_F(ApplicationTest, LastAssignedHandlerWinsAndAnEmptyOneUnhooks)
{
    ScriptedDialogs dialogs;
    std::string calls;
    application.setOnException([&](const std::exception_ptr&) { calls += "first "; });
    application.setOnException([&](const std::exception_ptr&) { calls += "second "; });
    application.setOnHint([&] { calls += "hint1 "; });
    application.setOnHint([&] { calls += "hint2 "; });

    application.handleException(std::make_exception_ptr(Exception("uno")));
    application.setHint(QStringLiteral("Fecha de inicio"));
    application.setOnException({});
    application.setOnHint({});
    application.handleException(std::make_exception_ptr(Exception("dos")));
    application.setHint(QStringLiteral("Fecha de fin"));

    EXPECT_EQ(calls, "second hint2 ");
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, QString("dos"));
}

TEST_F(ApplicationTest, WithoutHandlerTheErrorMessageIsShownInAnErrorBoxCaptionedWithTheTitle)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString expectedText;
    };
    const std::vector<Case> cases = {
        {"toolkit exception", std::make_exception_ptr(EConvertError("'31/02/2024' no es una fecha válida")),
         "'31/02/2024' no es una fecha válida"},
        {"standard exception", std::make_exception_ptr(std::runtime_error("Disco lleno en c:\\Varsel")),
         "Disco lleno en c:\\Varsel"},
        {"anything else", std::make_exception_ptr(42), "Error desconocido"},
        {"no error object", nullptr, "Error desconocido"},
    };
    // A new script for each case starts with an empty log, so the count of one belongs to this
    // case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        application.handleException(c.error);
        ASSERT_EQ(dialogs.requests().size(), 1u);
        const DialogRequest& shown = dialogs.requests()[0];
        EXPECT_EQ(shown.kind, DialogKind::MessageBox);
        EXPECT_EQ(shown.text, c.expectedText);
        EXPECT_EQ(shown.caption, QString("Listados de personal"));
        EXPECT_TRUE(shown.icon == DialogIcon::Error);
        EXPECT_TRUE(shown.buttons == DialogButton::Ok);
    }
}

// The box then says why the error could not be reported (an error library that cannot be
// loaded, for one).
TEST_F(ApplicationTest, HandlerThatThrowsFallsBackToTheErrorBoxWithTheHandlersError)
{
    ScriptedDialogs dialogs;
    // Throws a different error from the one it was given, so the text in the box tells which of
    // the two was shown.
    application.setOnException([](const std::exception_ptr&) {
        throw EInOutError(QStringLiteral("No se ha sido posible cargar la librería de Errores: VLuError.dll."));
    });

    application.handleException(std::make_exception_ptr(EInOutError("No se puede abrir el fichero")));

    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("No se ha sido posible cargar la librería de Errores: VLuError.dll."));
}

// The toolkit's Abort() leaves an event handler quietly; an error box would be a fault.
TEST_F(ApplicationTest, AbortIsSilentWithAndWithoutHandler)
{
    ScriptedDialogs dialogs;
    application.handleException(std::make_exception_ptr(EAbort("Operación cancelada")));
    bool handlerCalled = false;
    // Assigned only for the second abort, so silence is checked first without a handler and then
    // with one.
    application.setOnException([&](const std::exception_ptr&) { handlerCalled = true; });
    application.handleException(std::make_exception_ptr(EAbort("Operación cancelada")));

    EXPECT_FALSE(handlerCalled);
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(ApplicationTest, HandleExceptionSurvivesAFailingErrorBox)
{
    // Replaces the dialogs by a script that throws, so the last resort for showing an error fails
    // as well; handleException still has to return normally.
    struct FailingScript : DialogScript {
        DialogAnswer answer(const DialogRequest&) override { throw std::runtime_error("sin pantalla"); }
    } failing;
    Dialogs::setScript(&failing);

    application.handleException(std::make_exception_ptr(Exception("original")));

    // Must be cleared before the script object goes out of scope, since the dialogs hold a pointer
    // to it.
    Dialogs::setScript(nullptr);
    EXPECT_EQ(application.modalLevel(), 0);
}

TEST_F(ApplicationTest, GuardedHandsEveryKindOfErrorToTheHandlerAndLetsNothingOut)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
    };
    const std::vector<Case> cases = {
        {"toolkit exception", [] { throw EListError("Índice fuera de rango"); }},
        {"standard exception", [] { throw std::logic_error("lógica"); }},
        {"a plain value", [] { throw std::string("texto"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int handled = 0;
        application.setOnException([&](const std::exception_ptr& error) {
            ++handled;
            EXPECT_TRUE(error);
        });
        application.guarded(c.raise);
        EXPECT_FALSE(application.guardedCall(c.raise));
        // Two, because guarded and guardedCall each ran the failing function once; guardedCall
        // also reports the failure by returning false.
        EXPECT_EQ(handled, 2);

        ScriptedDialogs dialogs;
        // Throwing a plain int from the handler is the worst case: it is no exception class, yet
        // it must end in a single box and not escape from guarded.
        application.setOnException([](const std::exception_ptr&) { throw 1; });
        application.guarded(c.raise);
        EXPECT_EQ(dialogs.requests().size(), 1u);
    }
    EXPECT_TRUE(application.guardedCall([] {}));
}

TEST_F(ApplicationTest, HintHandlerRunsOnlyWhenTheHintChanges)
{
    int calls = 0;
    application.setOnHint([&] { ++calls; });

    application.setHint(QStringLiteral("Código de empresa"));
    application.setHint(QStringLiteral("Código de empresa"));
    EXPECT_EQ(calls, 1);
    // Clearing the hint is a change too, so the handler runs and can empty the place where the
    // hint was shown. Setting the same text twice counted once.
    application.setHint(QString());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(application.hint(), QString());
}

TEST_F(ApplicationTest, NestedModalLevelsSignalEachBeginAndEnd)
{
    std::string events;
    // The level is read inside the slots, which fixes the order: it is raised before modalBegin
    // and lowered before modalEnd. Two nested levels therefore give begin1 begin2 end1 end0, and
    // the extra endModal adds no signal and never takes the level below zero.
    const auto begin = QObject::connect(&application, &Application::modalBegin, [&] {
        events += "begin" + std::to_string(application.modalLevel()) + ' ';
    });
    const auto end = QObject::connect(&application, &Application::modalEnd, [&] {
        events += "end" + std::to_string(application.modalLevel()) + ' ';
    });

    application.beginModal();
    application.beginModal();
    application.endModal();
    application.endModal();
    application.endModal(); // unbalanced: ignored

    QObject::disconnect(begin);
    QObject::disconnect(end);
    EXPECT_EQ(events, "begin1 begin2 end1 end0 ");
    EXPECT_EQ(application.modalLevel(), 0);
}

// The host's event loop must serve the request once control returns to it; a quit
// carried out on the spot, before any loop runs, would be lost.
TEST_F(ApplicationTest, RequestedQuitIsServedByTheRunningEventLoop)
{
    // Asked for before any event loop runs, so the request has to be remembered until exec starts.
    application.requestQuit();
    EXPECT_TRUE(application.quitRequested());

    bool guardFired = false;
    QTimer guard;
    // Safety net: if the quit were lost, the loop would run for ever. After ten seconds this timer
    // ends it with code 1, so the test fails instead of hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    const int exitCode = QCoreApplication::exec();

    EXPECT_FALSE(guardFired);
    EXPECT_EQ(exitCode, 0);
    // The request stays set after the loop has ended and has to be withdrawn explicitly.
    application.resetQuitRequest();
    EXPECT_FALSE(application.quitRequested());
}

} // namespace

#include "ApplicationTest.moc"
