#include "report/svgmarks.h"

#include <iterator>

#include "state/state.h"

namespace {

// Classes 10 to 14: the screen's light green, light cyan, light red, light
// magenta and yellow, each darkened.
constexpr const char* fills[] = {"#1a8a1a", "#138a8a", "#d42a2a", "#b02ab0",
                                 "#8a7a00"};
constexpr char no_class_fill[] = "#555555";
constexpr char outline[] =
    "stroke=\"#202020\" stroke-width=\"1\" stroke-linejoin=\"round\"";

// Outlines reach at most 7 units from the centre; the stroke adds half a
// unit and its joins are round.
constexpr const char* shapes[] = {
    "<path d=\"M-2.5,-6.5H2.5V-2.5H6.5V2.5H2.5V6.5H-2.5V2.5H-6.5V-2.5H-2.5Z\"",
    "<circle r=\"6\"",
    "<path d=\"M-5.5,-5.5H5.5V5.5H-5.5Z\"",
    "<path d=\"M0,-7L6.5,5.5L-6.5,5.5Z\"",
    "<path d=\"M0,-7L7,0L0,7L-7,0Z\"",
};

// One fill and one shape for each diameter class.
constexpr std::size_t classes = std::size_t(last_class - first_class + 1);
static_assert(std::size(fills) == classes);
static_assert(std::size(shapes) == classes);

bool known(int32_t cls) { return cls >= first_class && cls <= last_class; }

}  // namespace

std::string class_fill(int32_t cls) {
  return known(cls) ? fills[cls - first_class] : no_class_fill;
}

std::string class_shape(int32_t cls, const std::string& extra) {
  const char* shape = known(cls) ? shapes[cls - first_class] : shapes[0];
  std::string s = shape;
  if (!extra.empty()) s += " " + extra;
  return s + " fill=\"" + class_fill(cls) + "\" " + outline + "/>";
}
