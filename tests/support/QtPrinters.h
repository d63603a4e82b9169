#pragma once
// Readable failure messages: GoogleTest prints Qt texts as UTF-8 instead of as bytes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
