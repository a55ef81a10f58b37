// The marks of FIT.SVG's diameter classes: each class has a shape of its own
// as well as a colour, so the classes tell apart in grey print and for
// readers who do not see the colours. The colours are darker shades of the
// screen's class colours, dark enough on white (a contrast of at least 3:1)
// to read as text does.
#pragma once

#include <cstdint>
#include <string>

// The fill of a class (the screen's colour index, 10 to 14); dark grey for
// any other value.
std::string class_fill(int32_t cls);

// The shape of a class centred on the origin, as one SVG element with the
// class's fill and a dark outline: plus, circle, square, triangle and
// diamond for classes 10 to 14, a plus for any other. Every shape with its
// outline fits in 16 x 16 units. extra goes into the element's attributes.
std::string class_shape(int32_t cls, const std::string& extra = "");
