#pragma once
// A signing test bed in a folder: a fresh DSTU 4145 key in a software token, its self-signed
// certificate and a server.ini whose Ackseal section uses them.

#include <string>

namespace quillon::ackseal {

inline constexpr char kDemoTokenFile[] = "EKeyCr1.tokens";
inline constexpr char kDemoCertificateFile[] = "cert.cer";

struct DemoBedOptions {
  std::string folder;
  // Empty: a fresh random one. Stored scrambled in server.ini, hashed in the token file.
  std::string pin;
  std::string storage_password;
  std::string serial_number = "CR1-DEMO-0001";
  int curve = 257;
  // Not empty: time-stamps from this RFC 3161 service.
  std::string timestamp_url;
};

struct DemoBed {
  std::string token_file;
  std::string certificate_file;
  std::string config_file;
  std::string key_id;
  std::string certificate_serial;
};

// Creates the folder when needed; throws quillon::Error naming the file that cannot be written.
DemoBed WriteDemoBed(const DemoBedOptions& options);

}  // namespace quillon::ackseal
