/*
 * Remembers a variable's earlier state, applies the wanted one and restores the first on
 * destruction. Objects for the same variable must end in reverse order of creation.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace test_support {

// Sets (or unsets, with nullopt) one environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : name_(name), previous_(qgetenv(name)), hadPrevious_(qEnvironmentVariableIsSet(name))
    {
        set(value);
    }
    ~ScopedEnvironment()
    {
        // A variable set to empty text is not the same as an unset one, and previous_ alone cannot
        // tell them apart.
        if (hadPrevious_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name_;
    QByteArray previous_;
    bool hadPrevious_;
};

} // namespace test_support
