// Signing a 4 KiB delivery notification: Sign of the loaded plug-in "Ackseal.so" (GOST 34.311 and
// DSTU 4145 on the 257-bit standard curve, the key in the software token stand-in, no
// time-stamp) against OpenSSL signing a detached CMS SignedData with signed attributes for the
// same content with an EC key on sect283k1, a binary curve of similar size. Both in process
// (Sign against CMS_sign and i2d) and as one process per signature ("ackseal-host sign" against
// "openssl cms -sign -binary -outform DER"), in the same run. The counters give each one's
// signatures per second and the ratio ours / OpenSSL (above 1 means faster).
//
// Where Sign's time goes: the key token stand-in counts the time spent in each of its exports
// (reading its token file, log-on, unsealing the key under the storage password, the DSTU 4145
// signature), so Sign splits into the token's share and the plug-in's own share, which is what
// compares with CMS_sign (that signs with its key in process). The plug-in's main parts are also
// timed apart with its own code on the bed's signature: the GOST 34.311 hashes, the copies of the
// certificate that each signature takes, and the DER encoding of the SignedData.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ackseal/cms/cms_classes.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/plugin/ackseal_api.h"
#include "ackseal/x509/certificate_file.h"
#include "bench/bench_process.h"
#include "testsupport/temp_folder.h"

extern char** environ;

namespace {

using namespace quillon::ackseal;
using Clock = std::chrono::steady_clock;

constexpr char kOpenssl[] = "/usr/bin/openssl";
constexpr size_t kContentSize = 4096;
// Signatures per process benchmark, for each side.
constexpr int kProcessRounds = 20;

using quillon::bench::RunProgram;

// The content as a stream the plug-in reads, rewound for every signature.
class TContent final : public ISequentialStream {
 public:
  explicit TContent(const std::string& bytes) : bytes_(bytes) {}
  void Rewind() { pos_ = 0; }
  HRESULT Read(void* pv, uint32_t cb, uint32_t* pcbRead) override {
    const size_t n = std::min<size_t>(cb, bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, n, static_cast<char*>(pv));
    pos_ += n;
    if (pcbRead != nullptr) *pcbRead = static_cast<uint32_t>(n);
    return S_OK;
  }
  HRESULT Write(const void*, uint32_t, uint32_t*) override { return STG_E_CANTSAVE; }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

// The last signature the plug-in handed over.
std::vector<uint8_t> g_signature;

void KeepSignature(uint32_t, uint32_t, ISequentialStream* signature) {
  uint8_t buffer[4096];
  uint32_t count = 0;
  g_signature.clear();
  while (signature->Read(buffer, sizeof buffer, &count) == S_OK && count > 0) {
    g_signature.insert(g_signature.end(), buffer, buffer + count);
  }
}

// The token stand-in's exports that Sign calls, grouped by what they do.
struct TokenPart {
  const char* label;
  std::vector<const char*> exports;
};
const TokenPart kTokenParts[] = {
    {"token_file", {"C1EnumDevices"}},
    {"token_logon", {"C1LogOn", "C1LogOff"}},
    {"token_unseal", {"C1ProvideStorageKey"}},
    {"token_signature", {"C1SignHash"}},
    {"token_other", {"C1OpenDevice", "C1QuerySerialNumber", "C1CloseDevice"}},
};
constexpr size_t kTokenPartCount = std::size(kTokenParts);
using TokenTimes = std::array<int64_t, kTokenPartCount>;
using BusyNanosecondsFn = int64_t (*)(const char* function);

// The signing bed of both sides in a scratch folder, removed at exit: the plug-in's from
// "ackseal-host init-demo", OpenSSL's key and self-signed certificate from the openssl command.
class Bed {
 public:
  static Bed& Get() {
    static Bed bed;
    return bed;
  }

  quillon::testing::TempFolder scratch{"quillon-bench-ackseal"};
  std::string folder = scratch.Folder();
  std::string content_file, out_file, key_file, cert_file;
  std::string content;
  InitFn init = nullptr;
  SignFn sign = nullptr;
  FinFn fin = nullptr;
  BusyNanosecondsFn token_busy = nullptr;

  // The nanoseconds the token stand-in has spent in each part so far.
  TokenTimes TokenBusy() const {
    TokenTimes times{};
    for (size_t i = 0; i < kTokenPartCount; ++i) {
      for (const char* function : kTokenParts[i].exports) times[i] += token_busy(function);
    }
    return times;
  }

  ~Bed() {
    if (fin != nullptr) fin();
  }

 private:
  Bed() {
    content_file = folder + "/notification.eml";
    out_file = folder + "/out.p7s";
    key_file = folder + "/ec.key";
    cert_file = folder + "/ec.pem";
    content = "From: postmaster@example.org\r\nSubject: Delivery notification\r\n\r\n";
    while (content.size() < kContentSize) content += "Your message was delivered. ";
    content.resize(kContentSize);
    std::ofstream(content_file, std::ios::binary) << content;

    setenv("QUILLON_LIB4145", QUILLON_LIB4145_PATH, 1);
    setenv("QUILLON_EKEYCR1", QUILLON_EKEYCR1_PATH, 1);
    if (!RunProgram({QUILLON_ACKSEAL_HOST, "init-demo", folder})) {
      throw std::runtime_error("ackseal-host init-demo failed");
    }
    setenv("QUILLON_TOKEN_FILE", (folder + "/EKeyCr1.tokens").c_str(), 1);
    if (!RunProgram({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:sect283k1", "-keyout", key_file, "-out", cert_file,
                     "-nodes", "-subj", "/CN=Bench signer", "-days", "2"})) {
      throw std::runtime_error("openssl req failed");
    }

    void* library = dlopen(QUILLON_ACKSEAL_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    init = reinterpret_cast<InitFn>(dlsym(library, kInitExport));
    sign = reinterpret_cast<SignFn>(dlsym(library, kSignExport));
    fin = reinterpret_cast<FinFn>(dlsym(library, kFinExport));
    if (!init || !sign || !fin) throw std::runtime_error("Ackseal.so lacks an export");
    if (init(folder.c_str(), &KeepSignature, nullptr) != 1) {
      throw std::runtime_error("Init of Ackseal.so failed");
    }
    // The plug-in has loaded the token library from this path; this finds the same copy.
    void* token = dlopen(QUILLON_EKEYCR1_PATH, RTLD_NOW | RTLD_LOCAL);
    if (token != nullptr) {
      token_busy = reinterpret_cast<BusyNanosecondsFn>(dlsym(token, "TestOnly_BusyNanoseconds"));
    }
    if (token_busy == nullptr) throw std::runtime_error("EKeyCr1.so lacks its busy-time counter");
  }
};

// OpenSSL's side in process: the key and certificate read once.
class OpensslSigner {
 public:
  explicit OpensslSigner(const Bed& bed) {
    BIO* key = BIO_new_file(bed.key_file.c_str(), "r");
    BIO* cert = BIO_new_file(bed.cert_file.c_str(), "r");
    if (key) key_ = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    if (cert) cert_ = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
    BIO_free(key);
    BIO_free(cert);
  }
  ~OpensslSigner() {
    EVP_PKEY_free(key_);
    X509_free(cert_);
  }
  bool Ready() const { return key_ != nullptr && cert_ != nullptr; }

  // The DER of a detached SignedData of content; its size, 0 on failure.
  size_t Sign(const std::string& content) {
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* cms = CMS_sign(cert_, key_, nullptr, in, CMS_BINARY | CMS_DETACHED);
    unsigned char* der = nullptr;
    const int size = cms != nullptr ? i2d_CMS_ContentInfo(cms, &der) : 0;
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return size > 0 ? static_cast<size_t>(size) : 0;
  }

 private:
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

// Microseconds per signature of a total over a number of signatures.
double PerSignature(Clock::duration total, int64_t signatures) {
  return std::chrono::duration<double, std::micro>(total).count() / double(signatures);
}
double PerSignature(int64_t nanoseconds, int64_t signatures) {
  return nanoseconds / 1000.0 / double(signatures);
}

// What the last in-process run measured, for the summary printed after all benchmarks.
std::string g_summary;

void AcksealSignInProcess(benchmark::State& state) {
  Bed& bed = Bed::Get();
  OpensslSigner reference(bed);
  if (!reference.Ready()) {
    state.SkipWithError("cannot read the EC key or certificate");
    return;
  }
  TContent content(bed.content);
  Clock::duration ours{};
  Clock::duration theirs{};
  TokenTimes token{};
  int64_t signatures = 0;
  for (auto _ : state) {
    content.Rewind();
    const TokenTimes token_before = bed.TokenBusy();
    const Clock::time_point start = Clock::now();
    if (bed.sign(1, 2, &content) != 1 || g_signature.empty()) {
      state.SkipWithError("Sign failed");
      return;
    }
    const Clock::time_point middle = Clock::now();
    const TokenTimes token_after = bed.TokenBusy();
    const Clock::time_point openssl_start = Clock::now();
    if (reference.Sign(bed.content) == 0) {
      state.SkipWithError("CMS_sign failed");
      return;
    }
    ours += middle - start;
    theirs += Clock::now() - openssl_start;
    for (size_t i = 0; i < kTokenPartCount; ++i) token[i] += token_after[i] - token_before[i];
    ++signatures;
  }
  int64_t token_total = 0;
  for (const int64_t part : token) token_total += part;
  const double ours_us = PerSignature(ours, signatures);
  const double theirs_us = PerSignature(theirs, signatures);
  const double token_us = PerSignature(token_total, signatures);
  const double own_us = ours_us - token_us;
  state.counters["ackseal_sign_per_s"] = 1e6 / ours_us;
  state.counters["openssl_cms_sign_per_s"] = 1e6 / theirs_us;
  state.counters["ratio_ours_over_openssl"] = theirs_us / ours_us;
  state.counters["token_us"] = token_us;
  state.counters["plugin_own_us"] = own_us;
  state.counters["openssl_cms_sign_us"] = theirs_us;
  state.counters["ratio_plugin_own_over_openssl"] = theirs_us / own_us;
  state.counters["ackseal_der_bytes"] = static_cast<double>(g_signature.size());

  char line[512];
  std::snprintf(line, sizeof line,
                "Sign: %.0f us per signature = key token stand-in %.0f us + plug-in's own share "
                "%.0f us; OpenSSL CMS_sign on sect283k1 %.0f us; plug-in's own share / CMS_sign "
                "= %.2f (above 1: faster)\n",
                ours_us, token_us, own_us, theirs_us, theirs_us / own_us);
  g_summary = line;
  g_summary += "  token stand-in, us per signature:";
  for (size_t i = 0; i < kTokenPartCount; ++i) {
    std::snprintf(line, sizeof line, " %s %.0f", kTokenParts[i].label,
                  PerSignature(token[i], signatures));
    g_summary += line;
  }
  g_summary += "\n";
}

// The plug-in's parts, timed apart with its own code on the bed's certificate and on the last
// signature it made (decoded once).
class PluginParts {
 public:
  static PluginParts& Get() {
    static PluginParts parts;
    return parts;
  }

  std::unique_ptr<TX509Certificate> certificate;
  std::unique_ptr<TctSignedData> signed_data;
  ByteBuffer signed_attributes;

 private:
  PluginParts() {
    Bed& bed = Bed::Get();
    RegisterAcksealClasses();
    certificate = LoadCertificateFile(bed.folder + "/cert.cer");
    if (g_signature.empty()) {
      TContent content(bed.content);
      if (bed.sign(1, 2, &content) != 1) throw std::runtime_error("Sign failed");
    }
    size_t pos = 0;
    std::unique_ptr<TCmsContentType> decoded = DecodeContentInfo(g_signature, pos);
    signed_data.reset(dynamic_cast<TctSignedData*>(decoded.get()));
    if (!signed_data) throw std::runtime_error("the signature does not decode");
    decoded.release();
    signed_attributes = signed_data->SignerInfos().front()->SignedAttributesEncoding();
  }
};

// The content hash and the hash of the signed attributes that the token signs.
void PluginPartHashing(benchmark::State& state) {
  const PluginParts& parts = PluginParts::Get();
  const std::string& content = Bed::Get().content;
  const ByteBuffer bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  for (auto _ : state) {
    TaGOST34311 hash;
    ByteBuffer digest, attributes_digest;
    if (!hash.SetMode(kModeHash) || !hash.Apply(bytes, digest) ||
        !hash.Apply(parts.signed_attributes, attributes_digest)) {
      state.SkipWithError("GOST 34.311 failed");
      return;
    }
  }
}

// The signer's identity and key algorithm copied into the SignerInfo, and the certificate copied
// into the SignedData: each signature makes these copies by encoding and decoding.
void PluginPartCertificateCopies(benchmark::State& state) {
  const TX509Certificate& certificate = *PluginParts::Get().certificate;
  for (auto _ : state) {
    TctsdSignerInfo info;
    std::unique_ptr<TX509Certificate> copy = certificate.Clone();
    if (!info.SetSigner(certificate) || !copy) {
      state.SkipWithError("copy failed");
      return;
    }
  }
}

void PluginPartCmsEncoding(benchmark::State& state) {
  const TctSignedData& signed_data = *PluginParts::Get().signed_data;
  for (auto _ : state) {
    if (EncodeContentInfo(signed_data).empty()) {
      state.SkipWithError("encoding failed");
      return;
    }
  }
}

void AcksealSignProcesses(benchmark::State& state) {
  const Bed& bed = Bed::Get();
  Clock::duration ours{};
  Clock::duration theirs{};
  int64_t signatures = 0;
  for (auto _ : state) {
    for (int round = 0; round < kProcessRounds; ++round) {
      const Clock::time_point start = Clock::now();
      if (!RunProgram({QUILLON_ACKSEAL_HOST, "--library", QUILLON_ACKSEAL_PATH, "sign", bed.folder,
                       bed.content_file, bed.out_file, "--quiet"})) {
        state.SkipWithError("ackseal-host sign failed");
        return;
      }
      const Clock::time_point middle = Clock::now();
      if (!RunProgram({kOpenssl, "cms", "-sign", "-binary", "-outform", "DER", "-in",
                       bed.content_file, "-signer", bed.cert_file, "-inkey", bed.key_file, "-out",
                       bed.out_file})) {
        state.SkipWithError("openssl cms -sign failed");
        return;
      }
      ours += middle - start;
      theirs += Clock::now() - middle;
      ++signatures;
    }
  }
  const double ours_rate = signatures / std::chrono::duration<double>(ours).count();
  const double theirs_rate = signatures / std::chrono::duration<double>(theirs).count();
  state.counters["ackseal_host_sign_per_s"] = ours_rate;
  state.counters["openssl_cms_process_per_s"] = theirs_rate;
  state.counters["ratio_ours_over_openssl"] = ours_rate / theirs_rate;
}

BENCHMARK(AcksealSignInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PluginPartHashing)->Unit(benchmark::kMicrosecond);
BENCHMARK(PluginPartCertificateCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(PluginPartCmsEncoding)->Unit(benchmark::kMicrosecond);
BENCHMARK(AcksealSignProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::fputs(g_summary.c_str(), stdout);
  benchmark::Shutdown();
  return 0;
}
