// Text read from a file, made safe to print: a file's bytes never reach the
// terminal as control sequences or line breaks of their own.
#pragma once

#include <string>
#include <string_view>

// The text with every byte outside printable ASCII (control characters,
// DEL, and the bytes of any other character) replaced by '?'.
std::string printable_text(std::string_view text);
