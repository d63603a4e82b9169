#pragma once
// The message of the error an action raises, for tests that check what the user is told.

#include <QString>

#include <functional>

namespace test_support {

// The message of the platform::Exception the action raised (its class name into
// *className when asked), or "(no error)" when it raised none.
QString failureOf(const std::function<void()>& action, QString* className = nullptr);

inline const QString kNoError = QStringLiteral("(no error)");

} // namespace test_support
