#include "recio/parnew.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recio/wholefile.h"
#include "tests/scratch_dir.h"

namespace {

// What the run saves is what --cut reads: the record's framing and every
// parameter's bits, the signs and the odd values too.
TEST(Parnew, SavedRecordReadsBack) {
  scratch_dir dir;
  double p[parnew_count] = {0.1317037353538738, 0.0547, -0.0, 1e-300, -2.5};
  p[parnew_count - 1] = 12345.678;
  parnew_save(26, p);
  std::string bytes, why;
  ASSERT_EQ(read_whole_file(parnew_file, parnew_bytes, bytes, why),
            whole_file::read)
      << why;
  ASSERT_EQ(bytes.size(), 168u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xa0\0\0\0", 4));
  EXPECT_EQ(bytes.substr(164), std::string("\xa0\0\0\0", 4));
  double back[parnew_count];
  EXPECT_EQ(parnew_read(bytes, back), "");
  EXPECT_EQ(std::memcmp(back, p, sizeof p), 0);
}

// A file longer than the limit comes back with one byte more, so that the
// reader can tell it is too long; a missing file is missing.
TEST(Parnew, WholeFileReadStopsPastTheLimit) {
  scratch_dir dir;
  std::string bytes, why;
  EXPECT_EQ(read_whole_file(parnew_file, parnew_bytes, bytes, why),
            whole_file::missing);
  scratch_dir::write(parnew_file, std::string(10000, 'x'));
  ASSERT_EQ(read_whole_file(parnew_file, parnew_bytes, bytes, why),
            whole_file::read);
  EXPECT_EQ(bytes.size(), parnew_bytes + 1);
  double p[parnew_count];
  EXPECT_EQ(parnew_read(bytes, p), "PARNEW.DAT is longer than 168 bytes");
}

}  // namespace
