// Numbers as FIT.SVG writes them. Every number is edited by the record
// editing routines (fixed_ties_away of recio/numtext.h for d decimals), so the
// text is the same on every platform, and no text is ever "nan", "inf" or a
// negative zero.
//
// Texts are built with the ASCII '-'; visible() turns it into the minus sign
// U+2212 for what a reader sees, while attributes and <metadata> keep the
// ASCII sign for scripts.
#pragma once

#include <cstdint>
#include <string>

// A decimal integer.
std::string int_text(int32_t v);

// A coordinate in the page: two decimals, finite, within +-100000.
std::string coord(double x);

// A number for scripts: up to 16 significant digits, the shortest plain
// text (1e-07 style beyond 1e-6 and 1e15); "n/a" when not finite.
std::string full_number(double x);

// A number for people with d decimals; from 1e12 on in the form
// 1.2345e+13 (four decimals of the mantissa); "n/a" when not finite.
std::string shown(double x, int d);

// Like shown, with the zeros after the point dropped: 1205.5, 8.
std::string trimmed(double x, int d);

// The text with each ASCII '-' replaced by the minus sign U+2212, but for
// an option's "--" (as in "--model rod"), kept for the reader to type.
std::string visible(const std::string& text);

// The number of characters (code points) of a UTF-8 text.
int text_chars(const std::string& text);
