// The seed inputs of a fuzz target (tests/fuzz/corpus/<target>), for the unit
// tests to replay against the references: each file's name and bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/scratch_dir.h"

namespace ref {

inline std::vector<std::pair<std::string, std::string>> fuzz_seeds(
    const std::string& target) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::filesystem::path dir =
      std::filesystem::path(ELEMFIT_SOURCE_DIR) / "tests/fuzz/corpus" / target;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.emplace_back(e.path().filename().string(), scratch_dir::read(e.path()));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ref
