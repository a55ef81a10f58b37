// The output editors on arbitrary doubles, integers and widths: Fw.d, Iw,
// the free-form integer and real, and the splitting of long free-form
// records. Every field is held against the slow reference in
// tests/reference/edit.h, and must be exactly w characters.
//
// Input: the bits of a double, an integer, then bytes choosing w and d.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recio/edit.h"
#include "recio/record.h"
#include "tests/reference/edit.h"

namespace {

void check(bool ok, const char* what, double x, int w, int d,
           std::string_view got, std::string_view want) {
  if (ok) return;
  std::fprintf(stderr,
               "fuzz_edit: %s: x=%a (%.17g) w=%d d=%d\n  got  [%.*s]\n"
               "  want [%.*s]\n",
               what, x, x, w, d, int(got.size()), got.data(), int(want.size()),
               want.data());
  std::abort();
}

template <class T>
T take(const uint8_t*& p, std::size_t& left) {
  T v{};
  const std::size_t n = left < sizeof v ? left : sizeof v;
  std::memcpy(&v, p, n);
  p += n;
  left -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const uint8_t* p = bytes;
  std::size_t left = size;
  const double x = take<double>(p, left);
  const int32_t iv = take<int32_t>(p, left);
  const uint8_t shape = take<uint8_t>(p, left);
  const uint16_t w16 = take<uint16_t>(p, left);
  const uint16_t d16 = take<uint16_t>(p, left);
  // Mostly the narrow fields records use; sometimes very wide ones.
  int w, d;
  if (shape & 1) {
    w = int(w16 % 1400) - 2;
    d = int(d16 % 1060);
  } else {
    w = int(w16 % 48) - 2;
    d = int(d16 % 24);
  }

  std::string got = edit_fwd(x, w, d);
  check(got.size() == std::size_t(w < 0 ? 0 : w), "Fw.d width", x, w, d, got,
        "");
  std::string want = ref::edit_fwd(x, w, d);
  check(got == want, "Fw.d", x, w, d, got, want);

  got = edit_iw(iv, w);
  want = ref::edit_iw(iv, w);
  check(got == want, "Iw", double(iv), w, 0, got, want);

  got = free_real(x);
  want = ref::free_real(x);
  check(got == want, "free-form real", x, 25, 16, got, want);
  got = free_int(iv);
  want = ref::edit_iw(iv, 12);
  check(got == want, "free-form integer", double(iv), 12, 0, got, want);

  // A long free-form record breaks before an item that would pass column
  // 1024; text is split at the limit. Nothing is lost or added.
  free_record rec;
  std::string all;
  const std::string text(std::size_t(d16 % 1500), 'T');
  for (int i = 0; i < (shape >> 1) % 64; ++i) {
    switch (i % 3) {
      case 0:
        rec.text(text);
        all += text;
        break;
      case 1:
        rec.item(iv);
        all += ref::edit_iw(iv, 12);
        break;
      default:
        rec.item(x);
        all += ref::free_real(x);
        break;
    }
  }
  std::string joined;
  for (const std::string& r : rec.records()) {
    check(r.size() <= record_len, "record longer than the limit", x, w, d, r,
          "");
    joined += r;
  }
  check(joined == all, "free-form record", x, w, d, joined, all);
  return 0;
}
