/*
 * Reads a fixture whole, in binary mode so that no line-end translation changes its bytes, and
 * throws naming the path when it cannot be opened.
 */
#include "testsupport/fixture_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillon::testing {

std::string ReadFixture(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the fixture " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quillon::testing
