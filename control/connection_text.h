#pragma once
// The connection text of remote mode: user ":" password "@" host ":" port, each part
// percent-encoded, so that a ":" or "@" inside a value is written "%3A" or "%40".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The environment variable that may hold the password of remote mode, so that it need not be
// written on a command line.
inline constexpr char kPasswordVariable[] = "TELLWIN_PASSWORD";

// "%" and two hexadecimal digits (either case) give the byte of that value; every other character
// stands for itself. Nothing when a "%" is followed by fewer than two characters or by a
// character that is no hexadecimal digit.
std::optional<std::string> PercentDecode(std::string_view text);

struct TRemoteTarget {
  std::string user;
  // Absent when the text had no password part; the caller then asks for it.
  std::optional<std::string> password;
  std::string host;
  uint16_t port = 0;

  TRemoteTarget() = default;
  TRemoteTarget(const TRemoteTarget&) = default;
  TRemoteTarget& operator=(const TRemoteTarget&) = default;
  // Overwrites the password's bytes before the memory is given back.
  ~TRemoteTarget();
};

// The full form as the console's "remote" option reads it: each of user, password and host is
// taken after skipping leading separators, up to its separator (":", "@", ":"), and must not be
// empty; the rest is the port, a decimal number 0 to 65535 once decoded. Nothing when invalid.
std::optional<TRemoteTarget> ParseConnectionString(std::string_view text);

// The full form, or user "@" host ":" port without a password part (the part before the first
// "@" holds no ":"). Nothing when invalid.
std::optional<TRemoteTarget> ParseRemoteTarget(std::string_view text);

}  // namespace quillon
