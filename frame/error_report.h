#pragma once
// How an error report reaches the operator: on the screen, broken between
// words so that no word is split at the right edge, and once more on standard
// error as one line after the terminal is restored, since giving the screen
// back takes the report away with it.

#include <string>
#include <string_view>
#include <vector>

#include "frame/session.h"

namespace kx {

// Lines of at most width characters: each break replaces a blank; a word
// longer than a line is cut at the width. "" gives one empty line.
// width must be at least 1. Pure; throws nothing.
std::vector<std::string> wrap_words(std::string_view text, size_t width);

// The line for standard error: "KXPL: " and the report, control characters
// shown as ^X so that it stays one line and cannot steer the terminal.
// Pure; throws nothing.
std::string stderr_line(std::string_view report);

// Prints report from column 0 (the callers end the line first), broken
// between words at the screen's width (line ends between the parts, none
// after the last), and
// asks the runtime to write it to stderr when the run ends.
// Touches only p.con (print position, screen shadow) and p.rt. Throws
// RuntimeError only when the terminal cannot be written.
void show_error_report(Session& p, const std::string& report);

}  // namespace kx
