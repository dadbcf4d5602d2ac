/*
 * Reads the signer's settings from the INI file kSignerConfigFile in the plug-in directory, or
 * uses defaults when that file does not exist. Secret values (PIN, storage password, proxy
 * password) are taken out of the parsed INI and overwritten there, unscrambled into temporaries
 * that are wiped, and kept only in ByteBuffers.
 */
#include "ackseal/plugin/signer_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "foundation/error.h"
#include "foundation/password_encoding.h"
#include "foundation/secret.h"
#include "platform/ini_file.h"

namespace quillon::ackseal {

namespace {

int64_t ReadInteger(const platform::IniFile& ini, std::string_view key, int64_t default_value) {
  const std::optional<std::string> value = ini.Find(kSignerConfigSection, key);
  // A value starting with '$' is hexadecimal: "$1F" gives 31, while "$" alone or "$1G" gives
  // default_value; other values go to the INI file's own integer reading.
  if (value && !value->empty() && (*value)[0] == '$') {
    int64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [stop, ec] = std::from_chars(value->data() + 1, end, number, 16);
    return ec == std::errc() && stop == end && value->size() > 1 ? number : default_value;
  }
  return ini.ReadInteger(kSignerConfigSection, key, default_value);
}

int32_t ReadInt32(const platform::IniFile& ini, std::string_view key, int32_t default_value) {
  const int64_t value = ReadInteger(ini, key, default_value);
  // Values beyond 32 bits fall back instead of wrapping, e.g. "$100000000" (4294967296) gives
  // default_value.
  return value < INT32_MIN || value > INT32_MAX ? default_value : static_cast<int32_t>(value);
}

bool ReadBoolean(const platform::IniFile& ini, std::string_view key) {
  return ReadInteger(ini, key, 0) != 0;
}

std::string Cut(std::string text) {
  if (text.size() > kMaxProxyTextLength) text.resize(kMaxProxyTextLength);
  return text;
}

// Takes a secret value out of the store and overwrites the stored copy in place.
std::string TakeSecret(platform::IniFile& ini, std::string_view key) {
  std::optional<std::string> value = ini.Find(kSignerConfigSection, key);
  // An absent key gives an empty result and writes nothing.
  if (!value) return {};
  ini.WriteString(kSignerConfigSection, key, std::string(value->size(), ' '));
  std::string taken = std::move(*value);
  return taken;
}

// The unscrambled form when that is not empty, else the value as it stands.
ByteBuffer ClearOrScrambled(platform::IniFile& ini, std::string_view key) {
  std::string stored = TakeSecret(ini, key);
  WipeOnExit wipe_stored(stored);
  std::string clear = UnscramblePassword(stored);
  WipeOnExit wipe_clear(clear);
  // Both temporaries are wiped on return, leaving the ByteBuffer as the only copy.
  return ByteBuffer::FromText(clear.empty() ? stored : clear);
}

}  // namespace

std::string JoinDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // A slash is added only when missing: "a/b" and "a/b/" both give "a/b/cert.cer"; an empty
  // directory gives the bare name.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

SignerConfig ParseSignerConfig(std::string_view text, const std::string& directory) {
  platform::IniFile ini;
  ini.Parse(text);
  SignerConfig config;
  config.certificate_file = ini.ReadString(kSignerConfigSection, "Ackseal_CertFileName",
                                           JoinDirectory(directory, "cert.cer"));
  config.pin = ClearOrScrambled(ini, "Ackseal_TokenPIN");
  config.pwd = ClearOrScrambled(ini, "Ackseal_TokenPWD");
  config.timestamp_enabled = ReadBoolean(ini, "Ackseal_TimestampEnabled");
  config.timestamp_algorithm = ReadInt32(ini, "Ackseal_TimestampAlgorithm", 0);
  config.timestamp_url = ini.ReadString(kSignerConfigSection, "Ackseal_TimestampSrvURL");
  TimestampProxySettings& proxy = config.proxy;
  proxy.enabled = ReadBoolean(ini, "Ackseal_TimestampHttpProxyEnabled");
  proxy.host = Cut(ini.ReadString(kSignerConfigSection, "Ackseal_TimestampHttpProxyHost"));
  // Defaults when absent or unreadable: port 8080 and compatibility level 3; the boolean switches
  // read as off.
  proxy.port = ReadInt32(ini, "Ackseal_TimestampHttpProxyPort", 8080);
  proxy.authentication = ReadBoolean(ini, "Ackseal_TimestampHttpProxyAuthentication");
  proxy.username = Cut(ini.ReadString(kSignerConfigSection, "Ackseal_TimestampHttpProxyUsername"));
  proxy.lm_compatibility_level =
      ReadInt32(ini, "Ackseal_TimestampHttpProxyLMCompatibilityLevel", 3);
  std::string scrambled = TakeSecret(ini, "Ackseal_TimestampHttpProxyPassword");
  WipeOnExit wipe_scrambled(scrambled);
  std::string password = UnscramblePassword(scrambled);
  WipeOnExit wipe_password(password);
  if (password.size() > kMaxProxyTextLength) {
    // The bytes beyond the limit are wiped before resize, which would otherwise leave them in the
    // string's storage.
    Wipe(std::span(password).subspan(kMaxProxyTextLength));
    password.resize(kMaxProxyTextLength);
  }
  proxy.password = ByteBuffer::FromText(password);
  return config;
}

SignerConfig LoadSignerConfig(const std::string& directory) {
  const std::string path = JoinDirectory(directory, kSignerConfigFile);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not an error: parsing empty text gives every default, with the certificate
    // at cert.cer in directory.
    if (errno == ENOENT) return ParseSignerConfig({}, directory);
    throw Error("LoadConfig");
  }
  // The file holds PINs and passwords: read into a buffer that wipes what it releases.
  ByteBuffer text;
  uint8_t chunk[4096];
  bool ok = true;
  while (true) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // EINTR retries the read; any other failure ends the loop but is raised only after the
    // descriptor is closed and chunk wiped.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.Append(std::span<const uint8_t>(chunk, static_cast<size_t>(got)));
  }
  close(fd);
  Wipe(chunk);
  if (!ok) throw Error("LoadConfig");
  return ParseSignerConfig(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), directory);
}

}  // namespace quillon::ackseal
