// ackseal-mkcert: makes a self-signed certificate with a DSTU 4145 key for a signing test bed, or
// shows what the signing plug-in makes of a certificate file.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ackseal/asn1/der_time.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/certificate_builder.h"
#include "ackseal/x509/certificate_file.h"
#include "ackseal/x509/x509_classes.h"
#include "foundation/error.h"
#include "foundation/secret.h"

namespace {

using namespace quillon;
using namespace quillon::ackseal;

const char kUsage[] =
    "Usage: ackseal-mkcert [OPTIONS] CERT_FILE\n"
    "       ackseal-mkcert --show CERT_FILE\n"
    "Makes a self-signed certificate with a fresh (or given) DSTU 4145 key, signed with\n"
    "GOST 34.311 and DSTU 4145, and prints its key identifier. --show loads a certificate file\n"
    "as the signing plug-in does and prints what it found.\n"
    "\n"
    "Options:\n"
    "  --der              write DER instead of PEM\n"
    "  --crlf             end PEM lines with CR LF\n"
    "  --big-endian       the big-endian DSTU 4145 variant (default little-endian)\n"
    "  --explicit         explicit curve parameters with an S-box of their own instead of the\n"
    "                     named-curve identifier\n"
    "  --curve M          degree of the standard polynomial-basis curve (default 257)\n"
    "  --cn TEXT          subject common name (default \"Ackseal test signer\")\n"
    "  --serial HEX       serial number (default: from the current time)\n"
    "  --days N           validity from now (default 365)\n"
    "  --private HEX      the private key, most significant digit first (default: a fresh one)\n"
    "  --key-out FILE     write the private key there in that form (mode 0600)\n";

// Filled by ParseOptions; a non-empty show selects Show, otherwise out names the file Make writes.
struct Options {
  bool der = false;
  bool crlf = false;
  bool big_endian = false;
  bool explicit_curve = false;
  int curve = 257;
  std::string cn = "Ackseal test signer";
  std::string serial;
  long days = 365;
  std::string private_key;
  std::string key_out;
  std::string show;
  std::string out;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it; with nothing left it
    // returns false, which fails the whole parse.
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    if (a == "--der") {
      options.der = true;
    } else if (a == "--crlf") {
      options.crlf = true;
    } else if (a == "--big-endian") {
      options.big_endian = true;
    } else if (a == "--explicit") {
      options.explicit_curve = true;
    } else if (a == "--curve") {
      if (!value(text)) return false;
      options.curve = std::atoi(text.c_str());
    } else if (a == "--cn") {
      if (!value(options.cn)) return false;
    } else if (a == "--serial") {
      if (!value(options.serial)) return false;
    } else if (a == "--days") {
      if (!value(text)) return false;
      // atol gives 0 for text that is not a number, so non-numbers and values of 0 or less are all
      // rejected here.
      options.days = std::atol(text.c_str());
      if (options.days <= 0) return false;
    } else if (a == "--private") {
      if (!value(options.private_key)) return false;
    } else if (a == "--key-out") {
      if (!value(options.key_out)) return false;
    } else if (a == "--show") {
      if (!value(options.show)) return false;
    } else if (!a.empty() && a[0] == '-') {
      // Unknown options and a second file name both fail the parse; main then prints the usage and
      // exits with 2.
      return false;
    } else if (options.out.empty()) {
      options.out = a;
    } else {
      return false;
    }
  }
  // Either --show or a file name is enough; when both are given, main runs Show and the file name
  // goes unused.
  return !options.show.empty() || !options.out.empty();
}

std::string NameOf(const TX509RDNSequence& name) {
  std::string text;
  for (const auto& rdn : name.Names()) {
    for (const auto& attribute : rdn->Attributes()) {
      // Only string-valued attributes are printed, as bare text joined with ", " and without
      // attribute names.
      const auto* value = dynamic_cast<const TX509NameAttributeString*>(attribute.get());
      if (value == nullptr) continue;
      if (!text.empty()) text += ", ";
      text += value->Text();
    }
  }
  return text;
}

// Loads the file with LoadCertificateFile and prints its fields, adding "(big-endian)" only for
// the big-endian DSTU 4145 key identifier; a file that does not load throws, and main gives status
// 1.
int Show(const std::string& path) {
  std::unique_ptr<TX509Certificate> certificate = LoadCertificateFile(path);
  const TsmAlgorithm* algorithm = certificate->PublicKeyAlgorithm();
  std::cout << "Subject: " << NameOf(certificate->Subject()) << "\n"
            << "Issuer: " << NameOf(certificate->Issuer()) << "\n"
            << "Serial: " << certificate->SerialNumber().ToHex() << "\n"
            << "Valid: " << certificate->NotBefore().text << " to " << certificate->NotAfter().text
            << "\n"
            << "Key algorithm: " << algorithm->DisplayName()
            << (algorithm->Oid() == oid::kDstu4145BigEndian ? " (big-endian)" : "") << "\n"
            << "KeyId: " << certificate->KeyId() << "\n";
  if (certificate->UnrecognisedCriticalExtension()) {
    std::cout << "Note: a critical extension was not recognised\n";
  }
  return 0;
}

// Unlike the demo bed's WriteFile, this returns false instead of throwing, so Make can wipe the
// key text before raising the error.
bool WriteFile(const std::string& path, std::string_view contents, mode_t mode) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  chmod(path.c_str(), mode);
  const bool ok = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  return std::fclose(file) == 0 && ok;
}

int Make(const Options& options) {
  Dstu4145KeySpec key_spec;
  key_spec.m = options.curve;
  key_spec.big_endian = options.big_endian;
  key_spec.explicit_curve = options.explicit_curve;
  if (options.explicit_curve) {
    // The default table with the first two entries of its first row swapped: a table of its own
    // that is still a permutation in every row.
    key_spec.dke = DefaultPackedSBox();
    // dke[0] is promoted to int, so the left shift can exceed 255; the cast keeps the low byte,
    // which completes a nibble swap, e.g. 0xA3 becomes 0x3A.
    key_spec.dke[0] = static_cast<uint8_t>((key_spec.dke[0] << 4) | (key_spec.dke[0] >> 4));
  }
  // A given private key is parsed as hex, most significant digit first; without --private the
  // spec's private key field is left as it is.
  if (!options.private_key.empty()) key_spec.private_key = BigInteger::FromHex(options.private_key);
  const Dstu4145KeyPair key = MakeDstu4145KeyPair(key_spec);

  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  CertificateSpec spec;
  // Without --serial the serial is the current Unix time in seconds.
  spec.serial = options.serial.empty() ? BigInteger::FromUint64(static_cast<uint64_t>(now))
                                       : BigInteger::FromHex(options.serial);
  spec.subject = {{"2.5.4.3", kTagUtf8String, options.cn}};
  spec.not_before = TimeOf(now);
  // --days 365 gives 365 × 86400 = 31,536,000 seconds, computed in long; validity starts exactly
  // at now.
  spec.not_after = TimeOf(now + options.days * 86400);
  const std::string key_id = KeyIdentifierHex(key.public_key);
  // An empty identifier is taken to mean the hash failed, and the run stops before any certificate
  // is built.
  if (key_id.empty()) throw Error("GOST 34.311 hash failed");
  std::vector<uint8_t> key_id_bytes;
  // Hex digits are taken two at a time into bytes, and an odd final digit is left out. stoi throws
  // when a pair does not start with a hex digit, and main reports that as status 1.
  for (size_t i = 0; i + 1 < key_id.size(); i += 2) {
    key_id_bytes.push_back(static_cast<uint8_t>(std::stoi(key_id.substr(i, 2), nullptr, 16)));
  }
  spec.extensions = SigningCertificateExtensions(key_id_bytes);
  const ByteBuffer der = BuildSelfSignedCertificate(spec, key);
  // --der writes the raw bytes; otherwise PEM, with CR LF line ends under --crlf and LF without
  // it.
  const std::string contents =
      options.der ? std::string(der.begin(), der.end()) : ToPem(der, options.crlf ? "\r\n" : "\n");

  // What is written must load as the plug-in loads it.
  const std::unique_ptr<TX509Certificate> check = LoadCertificate(contents);
  // Because loading comes first, a certificate the loader rejects throws and no file is written;
  // the serial and KeyId printed at the end come from that loaded copy.
  if (!WriteFile(options.out, contents, 0644)) throw Error("Cannot write " + options.out);
  if (!options.key_out.empty()) {
    // The key file gets the hex form plus a newline, mode 0600; the hex text is wiped whether or
    // not the write worked, before any error is thrown.
    std::string hex = key.private_key.ToHex() + "\n";
    const bool written = WriteFile(options.key_out, hex, 0600);
    Wipe(hex);
    if (!written) throw Error("Cannot write " + options.key_out);
  }
  std::cout << "Serial: " << check->SerialNumber().ToHex() << "\n"
            << "KeyId: " << check->KeyId() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // A parse failure prints the usage and exits with 2; failures while making or showing a
  // certificate exit with 1.
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
#ifdef QUILLON_LIB4145_PATH
  // Sets QUILLON_LIB4145 to the build's path only when the variable is unset and that path can be
  // read.
  if (std::getenv("QUILLON_LIB4145") == nullptr && access(QUILLON_LIB4145_PATH, R_OK) == 0) {
    setenv("QUILLON_LIB4145", QUILLON_LIB4145_PATH, 1);
  }
#endif
  try {
    // The three class groups are registered before either mode runs, and errors while registering
    // them fall into the same catch as Make and Show.
    RegisterGostCryptoClasses();
    RegisterDstu4145Classes();
    RegisterX509Classes();
    return options.show.empty() ? Make(options) : Show(options.show);
  } catch (const std::exception& e) {
    std::cerr << "ackseal-mkcert: " << e.what() << "\n";
    return 1;
  }
}
