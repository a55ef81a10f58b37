#include "fit/fit.h"
#include "fit/state.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/infield.h"
#include "recio/stop.h"
#include "recio/units.h"

namespace {

constexpr int element_unit = 33;

[[noreturn]] void refuse(const char* message) {
  con_write(free_record().text(message));
  normal_stop(exit_refused);
}

// Reads one (I2,3F10.3) record into ielno and row n of elem. Anything but ok
// ends the table.
rd read_element(int32_t& ielno, int n) {
  std::string line;
  if (!read_line(element_unit, line)) return rd::eof;
  in_record rec(line);
  rd r = rec.iw(2, ielno);
  for (int c = 1; c <= 3 && r == rd::ok; ++c) r = rec.fwd(10, 3, fs.elem(n, c));
  return r;
}

}  // namespace

void loadel() {
  traced t("loadel");
  open_unit(element_unit, "ELEMENT.DAT");
  fs.nel = 0;
  int32_t icls = 10;
  for (int i = 1; i <= 32; ++i) fs.dcls(i) = 0;
  for (;;) {
    fs.nel = fs.nel + 1;
    // The count is raised before each read: a tenth record without a
    // terminator already stops the run.
    if (fs.nel > 10) refuse("Too many elements in ELEMENT.DAT!");
    int32_t ielno = 0;
    if (read_element(ielno, fs.nel) != rd::ok) break;
    if (ielno == 0) break;
    int32_t kdia = gint(fs.elem(fs.nel, col_diameter) + 0.5, "rounding the diameter");
    if (kdia < 1 || kdia > 32) {
      refuse("Element diameter out of range in ELEMENT.DAT!");
    }
    if (fs.dcls(kdia) == 0) {
      fs.dcls(kdia) = icls;
      icls = icls + 1;
      if (icls > 15) refuse("TOO MANY ELEMENT DIAMETERS");
    }
    if (ielno != fs.nel) refuse("Elements not in correct order in ELEMENT.DAT!");
  }
  close_unit(element_unit);
  fs.nel = fs.nel - 1;
}
