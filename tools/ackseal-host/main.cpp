// ackseal-host: a host for the signing plug-in, for test beds and benchmarks. It loads
// "Ackseal.so" as the mail server does, signs files with it and checks the signatures it made.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ackseal/cms/cms_classes.h"
#include "ackseal/cms/signature_verifier.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/plugin/signer_config.h"
#include "ackseal/x509/x509_classes.h"
#include "foundation/error.h"
#include "tools/ackseal-host/demo_bed.h"
#include "tools/ackseal-host/file_stream.h"
#include "tools/ackseal-host/plugin_loader.h"

namespace {

using namespace quillon;
using namespace quillon::ackseal;

const char kUsage[] =
    "Usage: ackseal-host [--library PATH] COMMAND ARGS...\n"
    "A host for the signing plug-in Ackseal.so.\n"
    "\n"
    "Commands:\n"
    "  init-demo DIR           write a signing test bed into DIR\n"
    "  sign DIR CONTENT OUT    sign the file CONTENT with the plug-in set up by DIR/server.ini\n"
    "  verify CONTENT SIGNATURE  check a detached signature against its content\n"
    "\n"
    "  --library PATH   the plug-in to load (else $QUILLON_ACKSEAL, else Ackseal.so beside\n"
    "                   this program)\n"
    "  COMMAND --help   what a command does\n";

const char kInitDemoUsage[] =
    "Usage: ackseal-host init-demo DIR [--curve M] [--serial TEXT] [--timestamp-url URL]\n"
    "Writes into DIR (created when missing):\n"
    "  EKeyCr1.tokens  a software key token holding a fresh DSTU 4145 key (standard\n"
    "                  polynomial-basis curve of degree M, default 257), behind a random PIN\n"
    "                  and storage password\n"
    "  cert.cer        the key's self-signed certificate, PEM\n"
    "  server.ini      section Ackseal naming the certificate, with PIN and storage password in\n"
    "                  the scrambled form; time-stamps from URL when given\n"
    "The token's serial number is TEXT (default CR1-DEMO-0001).\n";

const char kSignUsage[] =
    "Usage: ackseal-host [--library PATH] sign DIR CONTENT OUT [--quiet]\n"
    "Runs Init with DIR, Sign with the bytes of the file CONTENT and Fin, and writes the DER\n"
    "signature (a detached CMS SignedData) to OUT. The plug-in's log lines go to standard error\n"
    "unless --quiet. When QUILLON_TOKEN_FILE is not set and DIR holds EKeyCr1.tokens, the key\n"
    "token stand-in reads that file. Exit status 0 only when a signature was written.\n";

const char kVerifyUsage[] =
    "Usage: ackseal-host verify CONTENT SIGNATURE\n"
    "Checks the DER signature file SIGNATURE against the file CONTENT: the content digest, the\n"
    "signature over the signed attributes with the key of the certificate it carries, and the\n"
    "time-stamp's imprint when there is one. Prints the signer, the signing time and the\n"
    "time-stamp. The certificate itself (its chain, validity, revocation) is not checked.\n"
    "Exit status 1 when the signature does not verify.\n";

// Status 2 marks arguments that cannot be used and 1 a command that ran and failed; main and each
// command keep to this split.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Paths of the build's own libraries, for a program run from the build tree.
void DefaultEnvironment(const char* variable, const char* build_path) {
  // A variable that is already set, even to an empty value, is left alone, and a build path that
  // cannot be read is not used.
  if (std::getenv(variable) == nullptr && build_path != nullptr && access(build_path, R_OK) == 0) {
    setenv(variable, build_path, 1);
  }
}

void RegisterClasses() {
  RegisterAcksealClasses();
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Cannot open " + path);
  // Copies the whole file into memory; bad() catches a read error partway through, which would
  // otherwise return a truncated file.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw Error("Cannot read " + path);
  return bytes;
}

// Any --help or -h among a command's arguments wins wherever it stands, so "sign a b c --help"
// prints help instead of signing.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int InitDemo(const std::vector<std::string>& args) {
  DemoBedOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option given as the last argument has no value, so it matches no option branch and,
    // starting with '-', falls into the error branch.
    const bool has_value = i + 1 < args.size();
    if (a == "--curve" && has_value) {
      options.curve = std::atoi(args[++i].c_str());
    } else if (a == "--serial" && has_value) {
      options.serial_number = args[++i];
    } else if (a == "--timestamp-url" && has_value) {
      options.timestamp_url = args[++i];
    } else if (!a.empty() && a[0] != '-' && options.folder.empty()) {
      options.folder = a;
    } else {
      std::cerr << "ackseal-host init-demo: unexpected argument \"" << a << "\"\n"
                << kInitDemoUsage;
      return kExitUsage;
    }
  }
  if (options.folder.empty()) {
    std::cerr << kInitDemoUsage;
    return kExitUsage;
  }
  // Registration comes after all argument checks, so a usage error does no setup.
  RegisterClasses();
  const DemoBed bed = WriteDemoBed(options);
  std::cout << "Token file: " << bed.token_file << " (serial number " << options.serial_number
            << ")\n"
            << "Certificate: " << bed.certificate_file << " (serial " << bed.certificate_serial
            << ")\n"
            << "KeyId: " << bed.key_id << "\n"
            << "Configuration: " << bed.config_file
            << " (section Ackseal; PIN and storage password scrambled)\n";
  return 0;
}

// State shared between SignCommand and the plug-in's callbacks. The callbacks are free functions
// with no context argument, so they reach this state through the global g_run.
struct SignRun {
  bool quiet = false;
  std::vector<uint8_t> signature;
  int calls = 0;
};
SignRun g_run;

void LogToStderr(const char* text) {
  if (!g_run.quiet) std::fprintf(stderr, "%s\n", text);
}

// Signature callback. Each call replaces what an earlier call kept, and calls counts the
// deliveries so SignCommand can insist on exactly one.
void KeepSignature(uint32_t, uint32_t, ISequentialStream* signature) {
  ++g_run.calls;
  g_run.signature.clear();
  uint8_t buffer[16384];
  for (;;) {
    uint32_t count = 0;
    // Reading stops at the first failure or at a zero count; bytes already gathered are kept, and
    // SignCommand rejects an empty result.
    if (Failed(signature->Read(buffer, sizeof buffer, &count)) || count == 0) break;
    g_run.signature.insert(g_run.signature.end(), buffer, buffer + count);
  }
}

int SignCommand(const std::vector<std::string>& args, const std::string& library) {
  std::vector<std::string> positional;
  for (const std::string& a : args) {
    if (a == "--quiet") {
      g_run.quiet = true;
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "ackseal-host sign: unknown option \"" << a << "\"\n" << kSignUsage;
      return kExitUsage;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) {
    std::cerr << kSignUsage;
    return kExitUsage;
  }
  const std::string& folder = positional[0];
  const std::string& content_path = positional[1];
  const std::string& out_path = positional[2];
  const std::string tokens = JoinDirectory(folder, kDemoTokenFile);
  // Points the key token at the bed's token file only when QUILLON_TOKEN_FILE is unset and the
  // file is readable; an existing setting always wins.
  if (std::getenv("QUILLON_TOKEN_FILE") == nullptr && access(tokens.c_str(), R_OK) == 0) {
    setenv("QUILLON_TOKEN_FILE", tokens.c_str(), 1);
  }

  // The content is opened before the plug-in is loaded, so a missing content file fails with
  // "Cannot open" before anything is loaded.
  TFileSequentialStream content(content_path);
  const std::unique_ptr<TLoadedPlugin> plugin = TLoadedPlugin::Load(library);
  // Init reports success with 1. Fin is called on this path too, as it is after Sign, so each Init
  // is paired with a Fin.
  if (plugin->init(folder.c_str(), &KeepSignature, &LogToStderr) != 1) {
    std::cerr << "ackseal-host sign: the plug-in did not initialise\n";
    plugin->fin();
    return kExitFailure;
  }
  // The result is captured first so that Fin runs whatever Sign returned.
  const bool signed_ok = plugin->sign(1, 2, &content) == 1;
  plugin->fin();
  // Success needs three things: Sign returned 1, the callback ran exactly once, and it delivered
  // at least one byte.
  if (!signed_ok || g_run.calls != 1 || g_run.signature.empty()) {
    std::cerr << "ackseal-host sign: no signature was made\n";
    return kExitFailure;
  }
  // The output file is created only once a signature is in hand, so failed runs leave no file; a
  // failed write is removed rather than left partial.
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(g_run.signature.data()),
            static_cast<std::streamsize>(g_run.signature.size()));
  out.close();
  if (!out) {
    std::cerr << "ackseal-host sign: cannot write " << out_path << "\n";
    std::remove(out_path.c_str());
    return kExitFailure;
  }
  return 0;
}

// "YYYY-MM-DD HH:MM:SS UTC"; "?" when there is no moment.
std::string UtcText(std::optional<int64_t> unix_seconds) {
  // Example: 0 gives "1970-01-01 00:00:00 UTC", 23 characters, well inside the 40-byte buffer. If
  // gmtime_r fails, or strftime returns 0 because the text does not fit, the result is also "?".
  if (!unix_seconds) return "?";
  const std::time_t moment = static_cast<std::time_t>(*unix_seconds);
  std::tm parts{};
  char text[40];
  if (gmtime_r(&moment, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
    return "?";
  }
  return text;
}

int VerifyCommand(const std::vector<std::string>& args) {
  // Exactly two paths, neither starting with '-'; anything else is a usage error with status 2.
  if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
    std::cerr << kVerifyUsage;
    return kExitUsage;
  }
  RegisterClasses();
  const std::vector<uint8_t> content = ReadFile(args[0]);
  const std::vector<uint8_t> signature = ReadFile(args[1]);
  const SignatureReport report = VerifyDetachedSignature(content, signature);

  if (!report.signer.empty()) {
    std::cout << "Signer: " << report.signer << "\n"
              << "Issuer: " << report.issuer << "\n"
              << "Serial: " << report.serial_number << "\n";
  }
  if (!report.signing_time.empty()) {
    std::cout << "Signing time: " << UtcText(report.signing_time_unix) << " ("
              << report.signing_time << ")\n";
  }
  // With no time-stamp there is nothing to match, so only an RFC 3161 or Authenticode time-stamp
  // can make this false.
  bool timestamp_ok = true;
  switch (report.timestamp) {
    case TimestampKind::kNone:
      std::cout << "Time-stamp: none\n";
      break;
    case TimestampKind::kRfc3161:
    case TimestampKind::kAuthenticode:
      timestamp_ok = report.timestamp_imprint_matches;
      std::cout << "Time-stamp: "
                << (report.timestamp == TimestampKind::kRfc3161 ? "RFC 3161" : "Authenticode")
                << (report.timestamp_time.empty() ? "" : ", " + report.timestamp_time)
                << (timestamp_ok ? ", matches the signature\n"
                                 : ", does NOT match the signature\n");
      break;
  }
  // The signature's own failure is checked first, so content that fails both checks is described
  // by report.failure.
  if (!report.valid) {
    std::cout << "Signature: INVALID (" << report.failure << ")\n";
    return kExitFailure;
  }
  if (!timestamp_ok) {
    std::cout << "Signature: INVALID (the time-stamp is not for this signature)\n";
    return kExitFailure;
  }
  std::cout << "Signature: valid\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string library;
  // --library is recognised only as the first two arguments, ahead of the command; anywhere else
  // it reaches the command as an unknown option.
  if (args.size() >= 2 && args[0] == "--library") {
    library = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // No arguments at all is a usage error (standard error, status 2); an explicit --help is a
  // request (standard output, status 0).
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? std::cerr : std::cout) << kUsage;
    return args.empty() ? kExitUsage : 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());

#ifdef QUILLON_LIB4145_PATH
  // These defaults are set before dispatch, so they are in the environment of every command,
  // including a plug-in that sign loads.
  DefaultEnvironment("QUILLON_LIB4145", QUILLON_LIB4145_PATH);
#endif
#ifdef QUILLON_EKEYCR1_PATH
  DefaultEnvironment("QUILLON_EKEYCR1", QUILLON_EKEYCR1_PATH);
#endif
  try {
    if (command == "init-demo") {
      // The comma expression prints the help and then returns 0.
      if (WantsHelp(args)) return std::cout << kInitDemoUsage, 0;
      return InitDemo(args);
    }
    if (command == "sign") {
      if (WantsHelp(args)) return std::cout << kSignUsage, 0;
      return SignCommand(args, library);
    }
    if (command == "verify") {
      if (WantsHelp(args)) return std::cout << kVerifyUsage, 0;
      return VerifyCommand(args);
    }
    std::cerr << "ackseal-host: unknown command \"" << command << "\"\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "ackseal-host " << command << ": " << e.what() << "\n";
    return kExitFailure;
  }
}
