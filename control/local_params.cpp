/*
 * Reads the small binary file that describes a local connection and fills a TLocalConnParams from
 * it. ReadLocalConnParams resolves the path with LocalConnParamsPath, reads at most kLargestFile
 * bytes and hands them to ParseLocalConnParams. That parser reads the fixed address and port, then
 * uses TakeText for the two length-prefixed strings. The raw bytes are wiped after parsing, and
 * the destructor wipes the password.
 */
#include "control/local_params.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/secret.h"

namespace quillon {

namespace {

// The largest file the layout can describe.
constexpr size_t kLargestFile = 10 + 2 * 0xFFFF;

// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool TakeText(const uint8_t* data, size_t size, size_t& at, std::string& text) {
  // Subtracting from size instead of adding to at keeps the checks from overflowing; this relies
  // on at <= size, which both calls keep.
  if (size - at < 2) return false;
  size_t length = Load16(data + at);
  at += 2;
  if (size - at < length) return false;
  text.assign(reinterpret_cast<const char*>(data + at), length);
  at += length;
  return true;
}

}  // namespace

std::string LocalConnParamsPath(const std::string& file_name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(file_name, error);
  // When the path cannot be resolved, the name is returned as given.
  return error ? file_name : path.lexically_normal().string();
}

TLocalConnParams::~TLocalConnParams() {
  Wipe(password);
}

bool ParseLocalConnParams(const uint8_t* data, size_t size, TLocalConnParams& params) {
  // Six bytes cover the address and the port; TakeText checks both strings.
  if (size < 6) return false;
  if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
    params.host = "127.0.0.1";
  } else {
    params.host = std::to_string(data[0]) + "." + std::to_string(data[1]) + "." +
                  std::to_string(data[2]) + "." + std::to_string(data[3]);
  }
  params.port = Load16(data + 4);
  size_t at = 6;
  return TakeText(data, size, at, params.user) && TakeText(data, size, at, params.password);
}

bool ReadLocalConnParams(TLocalConnParams& params, std::string& error,
                         const std::string& file_name) {
  const std::string path = LocalConnParamsPath(file_name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Local connection parameters (" + path +
            ") not found (check if server is started and Control protocol enabled).";
    return false;
  }
  // The 10 bytes are 4 for the address, 2 for the port and 2 for each length, plus two strings of
  // at most 0xFFFF bytes. Bytes beyond that are never read, and gcount trims the buffer to what
  // was read, so a 20-byte file leaves 20 bytes.
  std::vector<uint8_t> bytes(kLargestFile);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  bool parsed = ParseLocalConnParams(bytes.data(), bytes.size(), params);
  // Wiped before the result is checked, so the password's bytes are gone on both paths.
  Wipe(bytes);
  if (!parsed) {
    error = "Error reading local connection parameters (" + path + ").";
    return false;
  }
  return true;
}

}  // namespace quillon
