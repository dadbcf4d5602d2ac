#pragma once
// Fixture files: inputs and expected outputs kept beside the tests (a folder's tests/data).

#include <string>

namespace quillon::testing {

// The whole of folder/name. Throws std::runtime_error naming the file when it cannot be read, so
// that a lost fixture fails its test instead of reading as empty.
std::string ReadFixture(const std::string& folder, const std::string& name);

}  // namespace quillon::testing
