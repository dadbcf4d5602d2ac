#pragma once
// Compiling a script held in memory, and the form in which a user's filter is stored.

#include <string>
#include <string_view>

namespace quillon::sieve {

struct TSieveCompileResult {
  bool ok = false;
  // The byte code, when ok.
  std::string code;
  // The error, when not ok.
  std::string message;
  int line = 0;
  int column = 0;

  // "line:column message", as the error is reported to the administrator.
  std::string ErrorText() const;
};

TSieveCompileResult CompileSieve(std::string_view script);

// The user record stores the filter as these two bytes followed by the byte code.
inline constexpr char kStoredFilterPrefix[] = {'\x00', '\x01'};
std::string StoredSieveFilter(std::string_view code);

}  // namespace quillon::sieve
