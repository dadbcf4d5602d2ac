#pragma once
// The local connection parameters that a running server writes into its folder for a console on
// the same machine: address, control port, user name and password. The password is a secret:
// it goes nowhere but the logon.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

// The file, relative to the current folder (the server's folder).
inline constexpr char kLocalConnParamsFile[] = "SrvConnParams";

struct TLocalConnParams {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;

  // Overwrites the password's bytes before the memory is given back.
  ~TLocalConnParams();
};

// The file's layout: 4 bytes IPv4 address (first byte first; 0 stands for 127.0.0.1), 2 bytes
// port, 2 bytes user name length and the name, 2 bytes password length and the password; all
// little-endian. Bytes after the password are ignored. False when a field is short.
bool ParseLocalConnParams(const uint8_t* data, size_t size, TLocalConnParams& params);

// The full path of the file (kLocalConnParamsFile in the current folder unless another is
// named), as the error texts name it.
std::string LocalConnParamsPath(const std::string& file_name = kLocalConnParamsFile);

// Reads the file (kLocalConnParamsFile in the current folder unless another is named). False
// with the error text, which names the file's full path and nothing of its contents.
bool ReadLocalConnParams(TLocalConnParams& params, std::string& error,
                         const std::string& file_name = kLocalConnParamsFile);

}  // namespace quillon
