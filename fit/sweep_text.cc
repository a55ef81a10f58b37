#include "fit/sweep_text.h"

#include "recio/numconv.h"

std::string sweep_mhz_text(double mhz) {
  char buf[512];
  const auto r = format_fixed(buf, buf + sizeof buf, mhz, 3);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

std::string sweep_step_text(double x) {
  char buf[512];
  const auto r = format_general(buf, buf + sizeof buf, x, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}
