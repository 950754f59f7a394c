#pragma once

#include <QString>

#include <cstdio>

namespace kx4::cli {

// Writes the text as UTF-8 to stdout or stderr and flushes it, so that lines of
// both streams reach a terminal or a pipe in the order they were written.
void Print(std::FILE* stream, const QString& text);

}  // namespace kx4::cli
