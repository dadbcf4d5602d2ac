/*
 * Builds a signing test bed in one folder and reports where each file went. WriteDemoBed makes a
 * DSTU 4145 key pair and writes it, with the PIN and storage password, into the token file. It
 * then builds and writes a self-signed certificate for that key. Last, it writes the configuration
 * that names the certificate and carries both secrets in scrambled form. The secrets come from the
 * options or, when those are empty, from RandomSecret, and the local copies go to WipeAndClear
 * once the files that need them are written.
 */
#include "tools/ackseal-host/demo_bed.h"

#include <openssl/rand.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/plugin/signer_config.h"
#include "ackseal/x509/certificate_builder.h"
#include "ackseal/x509/certificate_file.h"
#include "ackseal/x509/x509_certificate.h"
#include "foundation/ascii_text.h"
#include "foundation/error.h"
#include "foundation/password_encoding.h"
#include "foundation/secret.h"
#include "tools/demo_token/demo_token.h"

namespace quillon::ackseal {

namespace {

// Twelve random characters a person can type.
std::string RandomSecret() {
  // The alphabet has 32 characters (no l, o, 0 or 1), so b % 32 spreads the 256 byte values
  // evenly: each character stands for exactly 8 of them, and 12 characters carry 60 bits.
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
  unsigned char bytes[12];
  // RAND_bytes returns 1 only on success; any other result means no secret is made and the whole
  // bed fails.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("No random bytes");
  std::string secret;
  for (unsigned char b : bytes) secret += kAlphabet[b % (sizeof kAlphabet - 1)];
  // Only the raw bytes are wiped here; the returned string is the caller's to clear.
  Wipe(bytes);
  return secret;
}

// Opening with "wb" creates or truncates the file, and the mode is applied before any contents go
// in. A short write and a failing close both throw, though a partly written file stays on disk.
void WriteFile(const std::string& path, const std::string& contents, mode_t mode) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw Error("Cannot write " + path);
  chmod(path.c_str(), mode);
  const bool ok = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  if (std::fclose(file) != 0 || !ok) throw Error("Cannot write " + path);
}

}  // namespace

DemoBed WriteDemoBed(const DemoBedOptions& options) {
  std::error_code error;
  // The error code keeps create_directories from throwing; the is_directory check decides instead,
  // so an existing folder is accepted and any other failure throws naming the folder.
  std::filesystem::create_directories(options.folder, error);
  if (!std::filesystem::is_directory(options.folder)) {
    throw Error("Cannot create " + options.folder);
  }
  // The path is made absolute and normalised so that the certificate path stored in the
  // configuration does not depend on the current directory of whoever reads it later.
  const std::string folder = std::filesystem::absolute(options.folder).lexically_normal().string();
  DemoBed bed;
  bed.token_file = JoinDirectory(folder, kDemoTokenFile);
  bed.certificate_file = JoinDirectory(folder, kDemoCertificateFile);
  bed.config_file = JoinDirectory(folder, kSignerConfigFile);

  Dstu4145KeySpec key_spec;
  key_spec.m = options.curve;
  const Dstu4145KeyPair key = MakeDstu4145KeyPair(key_spec);

  // An empty option means a fresh RandomSecret; a given PIN or password is used as it stands.
  std::string pin = options.pin.empty() ? RandomSecret() : options.pin;
  std::string pwd = options.storage_password.empty() ? RandomSecret() : options.storage_password;
  // The token file holds one token built from the key. Its PIN, password and private key fields
  // are cleared right after the write, while pin and pwd stay alive for the configuration below.
  std::vector<token::SoftTokenSpec> tokens{TokenSpecOf(key)};
  tokens[0].serial_number = options.serial_number;
  tokens[0].pin = pin;
  tokens[0].storage_password = pwd;
  WriteTokenFile(bed.token_file, tokens);
  WipeAndClear(tokens[0].pin);
  WipeAndClear(tokens[0].storage_password);
  Wipe(tokens[0].private_key);

  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  CertificateSpec spec;
  // The serial is the current Unix time in seconds, so two beds made within the same second get
  // the same certificate serial.
  spec.serial = BigInteger::FromUint64(static_cast<uint64_t>(now));
  spec.subject = {{"2.5.4.3", kTagUtf8String, "Ackseal demo signer"},
                  {"2.5.4.10", kTagUtf8String, "Quillon test bed"}};
  // Validity starts 60 seconds in the past, so a check on a clock up to a minute behind still
  // finds the certificate valid. It ends 365 × 86400 = 31,536,000 seconds from now.
  spec.not_before = TimeOf(now - 60);
  spec.not_after = TimeOf(now + 365 * 86400);
  bed.key_id = KeyIdentifierHex(key.public_key);
  // The identifier is kept as hex for reporting and decoded back to bytes for the extensions; a
  // result that is not hex throws before any certificate is built.
  const std::optional<std::vector<uint8_t>> key_id_bytes = BytesOfHex(bed.key_id);
  if (!key_id_bytes) throw Error("The key identifier is not hexadecimal");
  spec.extensions = SigningCertificateExtensions(*key_id_bytes);
  const std::string pem = ToPem(BuildSelfSignedCertificate(spec, key));
  // The reported serial comes from parsing the PEM just made, so it is the value a loader reads. A
  // PEM that fails to load throws before the certificate file is written.
  bed.certificate_serial = LoadCertificate(pem)->SerialNumber().ToHex();
  WriteFile(bed.certificate_file, pem, 0644);

  // PIN and storage password are kept in the proxy-password encoding, which the plug-in reads
  // back; the file is the owner's only.
  std::string ini = "[Ackseal]\n";
  ini += "Ackseal_CertFileName=" + bed.certificate_file + "\n";
  std::string scrambled_pin = ScramblePassword(pin);
  std::string scrambled_pwd = ScramblePassword(pwd);
  ini += "Ackseal_TokenPIN=" + scrambled_pin + "\n";
  ini += "Ackseal_TokenPWD=" + scrambled_pwd + "\n";
  WipeAndClear(pin);
  WipeAndClear(pwd);
  WipeAndClear(scrambled_pin);
  WipeAndClear(scrambled_pwd);
  // Time-stamping is switched on exactly when a URL was given; with no URL the URL line is still
  // written, empty after the '='.
  ini +=
      std::string("Ackseal_TimestampEnabled=") + (options.timestamp_url.empty() ? "0" : "1") + "\n";
  ini += "Ackseal_TimestampAlgorithm=0\n";
  ini += "Ackseal_TimestampSrvURL=" + options.timestamp_url + "\n";
  ini += "Ackseal_TimestampHttpProxyEnabled=0\n";
  WriteFile(bed.config_file, ini, 0600);
  // The assembled text holds the scrambled secrets too, so it is cleared once written.
  WipeAndClear(ini);
  return bed;
}

}  // namespace quillon::ackseal
