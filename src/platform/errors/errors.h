#pragma once
// The toolkit's exception classes. The module raises them with the suite's fixed
// Spanish messages; the application error handler picks its kind letter by class,
// so every class answers its toolkit name.

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    // detail: what the user may open below the message (a server's own words, the
    // statement that failed); the message must stand on its own.
    Exception(QString message, QString detail);

    const QString& message() const noexcept { return message_; }
    const QString& detail() const noexcept { return detail_; }
    // The toolkit's class name ("Exception", "EConvertError", ...).
    virtual QString className() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return utf8_.constData(); }
    // The database engine's own code for the failure: SQLite's extended result code
    // ("2067"), PostgreSQL's SQLSTATE ("23505"); empty for an error the engine did not
    // raise. Virtual, so that it is read right from an error of a library loaded at run time.
    virtual QString nativeCode() const { return {}; }

private:
    QString message_;
    QString detail_;
    QByteArray utf8_;
};

#define PLATFORM_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                                   \
    public:                                                                      \
        using Base::Base;                                                        \
        QString className() const override { return QStringLiteral(#Name); }    \
    };

PLATFORM_DECLARE_EXCEPTION(EAbort, Exception)
PLATFORM_DECLARE_EXCEPTION(EConvertError, Exception)
// A failure of the data: a server's refusal, a closed dataset, the engine's own error
// (with its code, which tells a unique key from a lost connection without reading text).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    EDatabaseError(QString message, QString detail, QString nativeCode);
    QString className() const override { return QStringLiteral("EDatabaseError"); }
    QString nativeCode() const override { return nativeCode_; }

private:
    QString nativeCode_;
};
PLATFORM_DECLARE_EXCEPTION(EInOutError, Exception)
PLATFORM_DECLARE_EXCEPTION(EListError, Exception)
PLATFORM_DECLARE_EXCEPTION(EVariantError, Exception)
PLATFORM_DECLARE_EXCEPTION(EOleError, Exception)
PLATFORM_DECLARE_EXCEPTION(EOutOfMemory, Exception)
// As in the toolkit, running out of system resources is a kind of running out of memory;
// handlers that care test for it first.
PLATFORM_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory)

#undef PLATFORM_DECLARE_EXCEPTION

// Raises an error of the same class and message as `error`, made by this code. An error
// that comes out of a library loaded at run time lives on that library's code (its class
// and what it answers); a copy of one's own may outlive the library.
[[noreturn]] void raiseOwnCopy(const Exception& error);

} // namespace platform
