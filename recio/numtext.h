// Numbers as text, each function named for its rounding. What a person
// reads (FIT.SVG, the notes, --cut) takes the F-editing rule; what a script
// reads back (FIT.JSON) takes the shortest form that round-trips.
#pragma once

#include <string>

// x with d decimals by the F-editing rule (recio/edit.h): the exact decimal
// value of the double is rounded once, ties away from zero (0.125 to two
// decimals is 0.13, -0.125 is -0.13), at the d-th decimal or at the 16th
// significant digit, whichever comes first; later positions show 0. No
// blanks, no point without decimals, and "0" rather than "-0" (or "-0.00")
// when the rounded value is zero. nan and inf come out as text.
std::string fixed_ties_away(double x, int d);

// A number in a column of d decimals: fixed_ties_away below 1e15 in
// magnitude; from there on, where the decimals would only show digits that
// no input has, and for nan and inf, shortest_round_trip.
std::string fixed_ties_away_or_shortest(double x, int d);

// x to the given significant digits, fixed or scientific as printf's %g
// chooses (std::to_chars' general format): the exact decimal value of the
// double rounded once, ties to even. For short figures in a sentence (a
// step's size, a sweep's resolution), never for a column.
std::string general_ties_even(double x, int digits);

// The fewest digits that read back as the same double, in fixed or
// scientific notation, whichever is shorter (recio/numconv.h).
std::string shortest_round_trip(double x);

// A number of FIT.JSON: shortest_round_trip, with ".0" after a whole number
// so that it reads back as a floating-point value; "null" when not finite.
std::string json_round_trip(double x);
