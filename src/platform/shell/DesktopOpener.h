#pragma once
// Hands a file to the desktop's program for its kind, as a double click in the file
// manager would, and tells whether a program took it.

#include <QString>

#include <chrono>

namespace platform::shell {

// How long an opener may take to answer. One still running by then is taken to be
// running the program itself, in the foreground, and so to have found one.
inline constexpr std::chrono::milliseconds kOpenerAnswerTime{5000};

// The opener is the program $VARSEL_OPENER names (a command line: the program and its
// first arguments; the file comes last), else the desktop's xdg-open. Its exit status
// decides: zero means a program has the file. False when no opener starts, when it fails,
// and, without $VARSEL_OPENER, on a platform with no screen to show the file on.
bool openWithDesktop(const QString& fileName, std::chrono::milliseconds answerTime = kOpenerAnswerTime);

// Whether there is an opener to try at all: $VARSEL_OPENER, or a desktop on a screen.
bool hasDesktopOpener();

} // namespace platform::shell
