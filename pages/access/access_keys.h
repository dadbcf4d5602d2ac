#pragma once
// The keys of the rows and working copies of the access pages.

#include <cstdint>

namespace quillon::pages {

enum TAccessKey : int32_t {
  kCommentKey = 6,
  // A rule's flag word as loaded.
  kLoadedWordKey = 7,
  // The pattern, or the name of its file of patterns.
  kPatternKey = 21,
  kErrorTextKey = 29,
  // Weight indexes (0..3 are +1..+4, 4..7 are -1..-4).
  kLocalKey = 32,
  kRelayKey = 33,
  // Address rules: which address the rule tests, as the flag word's bits 29 to 31 (integer) and
  // as three letters (text).
  kTestKey = 34,
  kSmtpKey = 35,
  kPop3Key = 36,
  kImapKey = 37,
  // IP and host rules: the pattern is an IP address.
  kIsIpKey = 38,
  kPatternFlagsKey = 65,
};

}  // namespace quillon::pages
