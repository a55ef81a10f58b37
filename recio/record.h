// The length of a record: the longest console or file line that is kept
// when read, the width to which an input record is padded with blanks, and
// the point at which free-form output starts a new record.
#pragma once

#include <cstddef>

inline constexpr std::size_t record_len = 1024;
