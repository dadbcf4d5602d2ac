#pragma once
// Reads GOST 34.311 known-answer files: "sbox.K = 16 entries" for K = 1..8 and
// `hash MESSAGE = 64 hex digits`, where MESSAGE is "text" or x"hex bytes", optionally followed by
// "* N" (the message repeated N times). Blank lines and lines starting with # are skipped.

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/reference_data.h"

namespace quillon::testing {

struct KnownHash {
  std::string line;  // the line as written, for failure messages
  std::vector<uint8_t> message;
  std::string hex;  // lower case
};

struct KnownAnswerFile {
  std::array<uint8_t, 128> sbox{};
  std::vector<KnownHash> hashes;
};

inline KnownAnswerFile ReadKnownAnswers(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  KnownAnswerFile file;
  int rows = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("sbox.", 0) == 0) {
      const int row = line[5] - '1';
      if (row < 0 || row > 7 || line.find('=') == std::string::npos) {
        throw std::runtime_error("bad row: " + line);
      }
      std::istringstream entries(line.substr(line.find('=') + 1));
      for (int i = 0; i < 16; ++i) {
        int entry = -1;
        entries >> entry;
        if (entry < 0 || entry > 15) throw std::runtime_error("bad entry: " + line);
        file.sbox[16 * row + i] = static_cast<uint8_t>(entry);
      }
      ++rows;
    } else if (line.rfind("hash ", 0) == 0) {
      const size_t open = line.find('"');
      const size_t close = line.rfind('"');
      const size_t equals = line.rfind(" = ");
      if (open == std::string::npos || close <= open || equals < close) {
        throw std::runtime_error("bad hash line: " + line);
      }
      const std::string quoted = line.substr(open + 1, close - open - 1);
      const bool hex = line.compare(5, open - 5, "x") == 0;
      const std::vector<uint8_t> unit =
          hex ? BytesOfHex(quoted) : std::vector<uint8_t>(quoted.begin(), quoted.end());
      size_t repeat = 1;
      const size_t star = line.find('*', close);
      if (star != std::string::npos && star < equals) {
        repeat = std::stoul(line.substr(star + 1, equals - star - 1));
      }
      KnownHash known{line, {}, line.substr(equals + 3)};
      for (size_t i = 0; i < repeat; ++i) {
        known.message.insert(known.message.end(), unit.begin(), unit.end());
      }
      if (known.hex.size() != 64) throw std::runtime_error("bad digest: " + line);
      file.hashes.push_back(std::move(known));
    }
  }
  if (rows != 8 || file.hashes.empty()) throw std::runtime_error("incomplete file " + path);
  return file;
}

// The known-answer files: the published examples first, then further answers for the test table
// and for other tables.
inline std::vector<std::string> KnownAnswerPaths() {
  return {ReferencePath("gost34311.txt"), ReferencePath("gost34311_test_params.txt"),
          ReferencePath("gost34311_more.txt")};
}

}  // namespace quillon::testing
