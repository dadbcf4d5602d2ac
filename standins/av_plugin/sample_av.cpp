// The sample anti-virus plug-in. It detects the EICAR anti-virus test string; a cure cuts the
// string out, and content that holds nothing else cannot be cured.
//
// Two environment variables, read at every call, steer it:
// QUILLON_SAMPLE_AV_MODES  the checks it offers, a comma list of "file", "memory", "stream"
//                          (its stream functions, of which the console uses the wide forms);
//                          all of them when unset.
// QUILLON_SAMPLE_AV_FAULT  one way to fail: "throw" (check and cure functions raise an error),
//                          "fail" (they return -3), "incurable" (detections cannot be cured),
//                          "empty-cure" (a cure reports success and gives nothing back),
//                          "not-ready" (status not ready), "needs-setup" (set-up wanted, and it
//                          works), "setup-fails" (set-up wanted, and it fails), "long-name" (a
//                          name longer than 1024 characters).
// QUILLON_SAMPLE_AV_NAMES  "1": the reports of the wide stream check name the object checked.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "mailtools/antivirus/qav_plugin.h"

namespace {

// Built from two halves, so that this file itself holds no complete test string.
const std::string& Eicar() {
  static const std::string text =
      std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  return text;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool Fault(const char* name) {
  return Env("QUILLON_SAMPLE_AV_FAULT") == name;
}

bool Offers(const std::string& mode) {
  const std::string modes = Env("QUILLON_SAMPLE_AV_MODES");
  if (modes.empty()) return true;
  return ("," + modes + ",").find("," + mode + ",") != std::string::npos;
}

std::string config = "sample-av:level=1";

// The helpers of the check and cure functions, which the bare library leaves out.

[[maybe_unused]] void Report(char* result, const std::string& text) {
  std::strncpy(result, text.c_str(), kQavResultSize - 1);
}

[[maybe_unused]] void Report(char16_t* result, const std::string& text) {
  size_t i = 0;
  for (; i < text.size() && i + 1 < kQavResultSize; ++i)
    result[i] = static_cast<unsigned char>(text[i]);
  result[i] = 0;
}

[[maybe_unused]] std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; text && *text; ++text) narrow += static_cast<char>(*text < 0x80 ? *text : '?');
  return narrow;
}

// The result of a check of the bytes; the report names what was found.
template <typename Result>
int32_t Check(const std::string& bytes, Result* result, const std::string& object_name = {}) {
  if (Fault("throw")) throw std::runtime_error("the engine broke down");
  if (Fault("fail")) {
    Report(result, "engine failure");
    return -3;
  }
  if (bytes.find(Eicar()) == std::string::npos) return 0;
  const bool named = !object_name.empty() && Env("QUILLON_SAMPLE_AV_NAMES") == "1";
  Report(result, named ? "EICAR-Test-File in " + object_name : "EICAR-Test-File");
  return 1;
}

// Cuts the test string out of bytes; the result code of the cure.
template <typename Result>
int32_t Cure(std::string& bytes, Result* result) {
  const int32_t found = Check(bytes, result);
  if (found != 1) return found;
  if (Fault("incurable")) return -2;
  for (size_t at = bytes.find(Eicar()); at != std::string::npos; at = bytes.find(Eicar()))
    bytes.erase(at, Eicar().size());
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) return -2;
  if (Fault("empty-cure")) bytes.clear();
  Report(result, "EICAR-Test-File removed");
  return 1;
}

[[maybe_unused]] std::string ReadStream(QavStream* stream) {
  std::string bytes;
  uint64_t position = 0;
  stream->functions->seek(stream, 0, 0, &position);
  char buffer[4096];
  for (;;) {
    uint32_t done = 0;
    if (stream->functions->read(stream, buffer, sizeof buffer, &done) != 0 || done == 0) break;
    bytes.append(buffer, done);
  }
  return bytes;
}

[[maybe_unused]] void WriteStream(QavStream* stream, const std::string& bytes) {
  uint32_t done = 0;
  stream->functions->write(stream, bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
}

int32_t Text(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size < 0) return static_cast<int32_t>(text.size());
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(size)));
  return static_cast<int32_t>(text.size());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t QAV_GetName(char* buffer, int32_t size) {
  return Text(Fault("long-name") ? std::string(2000, 'N') : "Sample EICAR Checker", buffer, size);
}

__attribute__((visibility("default"))) int32_t QAV_GetVersion(char* buffer, int32_t size) {
  return Text("2.1", buffer, size);
}

__attribute__((visibility("default"))) int32_t QAV_Initialize() {
  config = "sample-av:level=1";
  return 0;
}

__attribute__((visibility("default"))) int32_t QAV_Uninitialize() {
  return 0;
}

__attribute__((visibility("default"))) int32_t QAV_ComNeeded() {
  return 1;
}

__attribute__((visibility("default"))) int32_t QAV_ConfigNeeded() {
  return Fault("needs-setup") || Fault("setup-fails") ? 0 : 1;
}

__attribute__((visibility("default"))) int32_t QAV_GetStatus() {
  return Fault("not-ready") ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t QAV_Setup() {
  if (Fault("setup-fails")) return 1;
  config = "sample-av:level=2";
  return 0;
}

__attribute__((visibility("default"))) int32_t QAV_SetCfgData(const void* data, int32_t size) {
  if (data == nullptr || size < 0) return 1;
  config.assign(static_cast<const char*>(data), static_cast<size_t>(size));
  return 0;
}

__attribute__((visibility("default"))) int32_t QAV_GetCfgData(void* buffer, int32_t* size) {
  if (size == nullptr) return 1;
  if (*size == -1) {
    *size = static_cast<int32_t>(config.size());
    return 0;
  }
  if (*size < static_cast<int32_t>(config.size())) return 1;
  std::memcpy(buffer, config.data(), config.size());
  *size = static_cast<int32_t>(config.size());
  return 0;
}

__attribute__((visibility("default"))) int32_t QAV_MemoryChecking() {
  return Offers("memory") ? 0 : 1;
}

__attribute__((visibility("default"))) int32_t QAV_FileChecking() {
  return Offers("file") ? 0 : 1;
}

__attribute__((visibility("default"))) int32_t QAV_StreamChecking() {
  return Offers("stream") ? 0 : 1;
}

#ifndef QUILLON_SAMPLE_AV_BARE

__attribute__((visibility("default"))) int32_t QAV_CheckFile(const char* path, char* result) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return -3;
  return Check(std::string(std::istreambuf_iterator<char>(file), {}), result);
}

__attribute__((visibility("default"))) int32_t QAV_CureFile(const char* path, char* result) {
  std::string bytes;
  {
    std::ifstream file(path, std::ios::binary);
    if (!file) return -3;
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  const int32_t code = Cure(bytes, result);
  if (code == 1) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return code;
}

__attribute__((visibility("default"))) int32_t QAV_CheckMemory(const void* data, int32_t size,
                                                               char* result) {
  return Check(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), result);
}

__attribute__((visibility("default"))) int32_t QAV_CureMemory(void* data, int32_t* size,
                                                              char* result) {
  std::string bytes(static_cast<const char*>(data), static_cast<size_t>(*size));
  const int32_t code = Cure(bytes, result);
  if (code == 1) {
    std::memcpy(data, bytes.data(), bytes.size());
    *size = static_cast<int32_t>(bytes.size());
  }
  return code;
}

__attribute__((visibility("default"))) int32_t QAV_CheckStream(QavStream* stream, char* result) {
  return Check(ReadStream(stream), result);
}

__attribute__((visibility("default"))) int32_t QAV_CureStream(QavStream* in, QavStream* out,
                                                              char* result) {
  std::string bytes = ReadStream(in);
  const int32_t code = Cure(bytes, result);
  if (code == 1) WriteStream(out, bytes);
  return code;
}

__attribute__((visibility("default"))) int32_t QAV_CheckStreamEx(QavStream* stream,
                                                                 char16_t* result,
                                                                 const char16_t* object_name) {
  return Check(ReadStream(stream), result, Narrow(object_name));
}

__attribute__((visibility("default"))) int32_t QAV_CureStreamEx(QavStream* in, QavStream* out,
                                                                char16_t* result, const char16_t*) {
  std::string bytes = ReadStream(in);
  const int32_t code = Cure(bytes, result);
  if (code == 1) WriteStream(out, bytes);
  return code;
}

#endif

}  // extern "C"
