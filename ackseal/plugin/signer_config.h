#pragma once
// The signer's settings: section Ackseal of server.ini in the plug-in's directory.
//
//   Ackseal_CertFileName                   the directory joined with "cert.cer"
//   Ackseal_TokenPIN, Ackseal_TokenPWD     clear or scrambled (the unscrambled form when that is
//                                          not empty, else the value as it stands)
//   Ackseal_TimestampEnabled               boolean, false
//   Ackseal_TimestampAlgorithm             integer, 0 (1: Authenticode, otherwise RFC 3161)
//   Ackseal_TimestampSrvURL                empty
//   Ackseal_TimestampHttpProxyEnabled      boolean, false
//   Ackseal_TimestampHttpProxyHost         empty, at most 255 characters kept
//   Ackseal_TimestampHttpProxyPort         integer, 8080
//   Ackseal_TimestampHttpProxyAuthentication  boolean, false
//   Ackseal_TimestampHttpProxyUsername     empty, at most 255 characters kept
//   Ackseal_TimestampHttpProxyPassword     scrambled; at most 255 characters kept
//   Ackseal_TimestampHttpProxyLMCompatibilityLevel
//                                          integer, 3: the LAN Manager compatibility level that
//                                          chooses the NTLM responses (ntlm_responses.h)
//
// Integers are decimal, or hexadecimal after "$" or "0x"; anything else gives the default. A
// boolean is an integer, non-zero meaning true.

#include <cstdint>
#include <string>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"

namespace quillon::ackseal {

inline constexpr char kSignerConfigFile[] = "server.ini";
inline constexpr char kSignerConfigSection[] = "Ackseal";
inline constexpr size_t kMaxProxyTextLength = 255;

struct TimestampProxySettings {
  bool enabled = false;
  std::string host;
  int32_t port = 8080;
  bool authentication = false;
  std::string username;
  ByteBuffer password;
  // 0 to 5 as the operating systems define it; 3 sends only version 2 responses, lower levels
  // reach proxies that take only NTLM version 1 or NTLM2 session responses.
  int32_t lm_compatibility_level = 3;
};

struct SignerConfig {
  std::string certificate_file;
  ByteBuffer pin;
  ByteBuffer pwd;
  bool timestamp_enabled = false;
  int32_t timestamp_algorithm = 0;
  std::string timestamp_url;
  TimestampProxySettings proxy;
};

// directory and name joined with one "/" (none added when directory already ends in one).
std::string JoinDirectory(std::string_view directory, std::string_view name);

// Reads server.ini in directory; a missing file gives the defaults. Throws quillon::Error
// "LoadConfig" when the file cannot be read.
SignerConfig LoadSignerConfig(const std::string& directory);

// The settings of INI text, for a file already read; directory gives the default certificate.
SignerConfig ParseSignerConfig(std::string_view text, const std::string& directory);

}  // namespace quillon::ackseal
