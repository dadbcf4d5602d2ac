#pragma once
// The built "Ackseal.so" loaded as a host loads it, in a signing test bed: a folder with the
// certificate, a token file and server.ini, the host's two callbacks recording what they get, and
// content streams that can fail on a chosen Read.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ackseal/cms/signature_verifier.h"
#include "ackseal/plugin/ackseal_api.h"
#include "foundation/password_encoding.h"
#include "testsupport/signer_fixture.h"

namespace quillon::ackseal::testing {

// What the host's callbacks saw. They are plain functions, so this is process-wide.
struct HostRecord {
  std::mutex mutex;
  std::vector<std::string> lines;
  struct Signed {
    uint32_t context1, context2;
    std::vector<uint8_t> der;
  };
  std::vector<Signed> signatures;
  bool throw_in_signed_fn = false;

  static HostRecord& Get() {
    static HostRecord record;
    return record;
  }
  void Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
    signatures.clear();
    throw_in_signed_fn = false;
  }
  bool Logged(const std::string& line) {
    std::lock_guard lock(mutex);
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  // Every line, for the message of a failed expectation.
  std::string AllLines() {
    std::lock_guard lock(mutex);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
};

inline void RecordLog(const char* text) {
  HostRecord& record = HostRecord::Get();
  std::lock_guard lock(record.mutex);
  record.lines.emplace_back(text);
}

inline void RecordSigned(uint32_t context1, uint32_t context2, ISequentialStream* signature) {
  HostRecord& record = HostRecord::Get();
  if (record.throw_in_signed_fn) throw std::runtime_error("host failed");
  HostRecord::Signed got{context1, context2, {}};
  uint8_t buffer[1000];
  for (;;) {
    uint32_t count = 0;
    if (signature->Read(buffer, sizeof buffer, &count) != S_OK || count == 0) break;
    got.der.insert(got.der.end(), buffer, buffer + count);
  }
  std::lock_guard lock(record.mutex);
  record.signatures.push_back(std::move(got));
}

// Content handed to Sign: Read gives at most chunk bytes per call; the call with the index
// fail_at (0-based) fails with E_FAIL.
class ContentStream final : public ISequentialStream {
 public:
  explicit ContentStream(std::string bytes, uint32_t chunk = 0xFFFFFFFF, int fail_at = -1)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_(fail_at) {}
  HRESULT Read(void* pv, uint32_t cb, uint32_t* pcbRead) override {
    if (reads_++ == fail_at_) return static_cast<HRESULT>(0x80004005u);
    const size_t n = std::min<size_t>({cb, chunk_, bytes_.size() - pos_});
    std::memcpy(pv, bytes_.data() + pos_, n);
    pos_ += n;
    if (pcbRead != nullptr) *pcbRead = static_cast<uint32_t>(n);
    return S_OK;
  }
  HRESULT Write(const void*, uint32_t, uint32_t*) override { return STG_E_CANTSAVE; }
  int Reads() const { return reads_; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
  uint32_t chunk_;
  int fail_at_;
  int reads_ = 0;
};

struct AcksealExports {
  InitFn init;
  SignFn sign;
  FinFn fin;

  // Loaded once and kept for the whole program, as a host keeps it.
  static const AcksealExports& Get() {
    static const AcksealExports exports = [] {
      // Never unloaded: the library's own statics end with the process, as in a host.
      static platform::DynamicLibrary* library = nullptr;
      std::string error;
      library = platform::LoadDynamicLibrary(QUILLON_ACKSEAL_PATH, &error).release();
      if (library == nullptr) throw std::runtime_error("cannot load Ackseal.so: " + error);
      return AcksealExports{library->Function<InitFn>(kInitExport),
                            library->Function<SignFn>(kSignExport),
                            library->Function<FinFn>(kFinExport)};
    }();
    return exports;
  }
};

constexpr char kProxyPassword[] = "proxy pass 8812";

// A bed whose token holds SignerKey() behind kPin and kPwd; server.ini stores both scrambled.
class AcksealBed : public SignerBed {
 public:
  void SetUp() override {
    SignerBed::SetUp();
    HostRecord::Get().Clear();
    exports_ = &AcksealExports::Get();
    ASSERT_NE(exports_->init, nullptr);
    ASSERT_NE(exports_->sign, nullptr);
    ASSERT_NE(exports_->fin, nullptr);
    WriteTokens({TokenSpecOf(SignerKey(), "CR1-7001", kPin, kPwd)});
    settings_ = {{"Ackseal_CertFileName", Path("cert.cer")},
                 {"Ackseal_TokenPIN", ScramblePassword(kPin)},
                 {"Ackseal_TokenPWD", ScramblePassword(kPwd)}};
  }
  void TearDown() override {
    exports_->fin();
    // No secret ever reaches the host's log, whatever the test did.
    for (const std::string& line : HostRecord::Get().lines) {
      for (const char* secret : {kPin, kPwd, kProxyPassword}) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
    SignerBed::TearDown();
  }

  void WriteServerIni() {
    std::string text = "[Other]\nAckseal_TokenPIN=nothing\n[Ackseal]\n";
    for (const auto& [key, value] : settings_) text += key + "=" + value + "\n";
    std::ofstream(Path("server.ini")) << text;
  }

  bool Init(bool with_log = true) {
    WriteServerIni();
    return exports_->init(folder_.c_str(), &RecordSigned, with_log ? &RecordLog : nullptr) == 1;
  }
  bool Sign(ISequentialStream* content, uint32_t context1 = 7, uint32_t context2 = 0xFFFFFFFF) {
    return exports_->sign(context1, context2, content) == 1;
  }

  // The one signature received since the last Clear.
  std::vector<uint8_t> OnlySignature() {
    HostRecord& record = HostRecord::Get();
    EXPECT_EQ(record.signatures.size(), 1u) << record.AllLines();
    return record.signatures.empty() ? std::vector<uint8_t>() : record.signatures.front().der;
  }

  static SignatureReport Verify(const std::string& content, const std::vector<uint8_t>& der) {
    return VerifyDetachedSignature(
        DerData(reinterpret_cast<const uint8_t*>(content.data()), content.size()), der);
  }

  const AcksealExports* exports_ = nullptr;
  std::map<std::string, std::string> settings_;
};

}  // namespace quillon::ackseal::testing
