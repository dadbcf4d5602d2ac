#pragma once
// A signing test bed in a fresh folder: DSTU 4145 keys with their certificates, software tokens
// holding them in the token library's token file, and the token library's test hooks.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ackseal/plugin/crystal1_signer.h"
#include "ackseal/x509/certificate_builder.h"
#include "platform/dynamic_library.h"
#include "testsupport/temp_folder.h"
#include "tools/demo_token/demo_token.h"

namespace quillon::ackseal::testing {

// A software token holding key under the given serial number, PIN and storage password, with an
// iteration count that keeps the sanitizer builds quick.
inline token::SoftTokenSpec TokenSpecOf(const Dstu4145KeyPair& key, const std::string& serial,
                                        const std::string& pin, const std::string& pwd) {
  token::SoftTokenSpec spec = ackseal::TokenSpecOf(key);
  spec.serial_number = serial;
  spec.pin = pin;
  spec.storage_password = pwd;
  spec.iterations = 1000;
  return spec;
}

// The token library's test hooks, reached through the same loaded copy the signer binds.
class TokenHooks {
 public:
  TokenHooks() {
    library_ = platform::LoadDynamicLibrary(QUILLON_EKEYCR1_PATH);
    EXPECT_NE(library_, nullptr);
  }
  void Reset() { library_->Function<void (*)()>("TestOnly_Reset")(); }
  void SetFault(const char* function, int32_t result, int32_t skip = 0, int32_t count = -1) {
    using Fn = int32_t (*)(const char*, int32_t, int32_t, int32_t);
    EXPECT_NE(library_->Function<Fn>("TestOnly_SetFault")(function, result, skip, count), 0)
        << function;
  }
  int32_t Calls(const char* function) {
    return library_->Function<int32_t (*)(const char*)>("TestOnly_CallCount")(function);
  }
  // Every handle opened was closed once, and none is open.
  void ExpectHandlesBalanced() {
    int32_t opened = 0, closed = 0, open_now = 0, bad_closes = 0;
    using Fn = void (*)(int32_t*, int32_t*, int32_t*, int32_t*);
    library_->Function<Fn>("TestOnly_HandleCounts")(&opened, &closed, &open_now, &bad_closes);
    EXPECT_EQ(opened, closed);
    EXPECT_EQ(open_now, 0);
    EXPECT_EQ(bad_closes, 0);
  }
  int32_t Opened() {
    int32_t opened = 0;
    using Fn = void (*)(int32_t*, int32_t*, int32_t*, int32_t*);
    library_->Function<Fn>("TestOnly_HandleCounts")(&opened, nullptr, nullptr, nullptr);
    return opened;
  }

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
};

// One key for the whole program (key making is slow under the sanitizers), a second one that
// matches nothing, and a big-endian one.
inline const Dstu4145KeyPair& SignerKey(int which = 0) {
  static const std::vector<Dstu4145KeyPair> keys = [] {
    std::vector<Dstu4145KeyPair> made;
    for (int i = 0; i < 3; ++i) {
      Dstu4145KeySpec spec;
      spec.big_endian = i == 2;
      spec.private_key = BigInteger::FromHex("2468ACE02468ACE02468ACE0246" + std::to_string(i));
      made.push_back(MakeDstu4145KeyPair(spec));
    }
    return made;
  }();
  return keys[static_cast<size_t>(which)];
}

constexpr char kPin[] = "pin-4711";
constexpr char kPwd[] = "storage pass";

// A folder with the certificate of SignerKey() and a token file; the token library reads the
// file named here.
class SignerBed : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = temp_.Folder();
    tokens_ = folder_ + "/tokens.ini";
    setenv("QUILLON_TOKEN_FILE", tokens_.c_str(), 1);
    hooks_.Reset();
    WriteCertificate(SignerKey());
  }
  void TearDown() override { unsetenv("QUILLON_TOKEN_FILE"); }

  void WriteCertificate(const Dstu4145KeyPair& key) {
    certificate_der_ = BuildSelfSignedCertificate(CertificateSpec(), key);
    std::ofstream(Path("cert.cer")) << ToPem(certificate_der_);
  }

  void WriteTokens(const std::vector<token::SoftTokenSpec>& specs) {
    WriteTokenFile(tokens_, specs);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  SignerConfig Config(const std::string& pin = kPin, const std::string& pwd = kPwd) const {
    SignerConfig config;
    config.certificate_file = Path("cert.cer");
    config.pin = ByteBuffer::FromText(pin);
    config.pwd = ByteBuffer::FromText(pwd);
    return config;
  }

  quillon::testing::TempFolder temp_{"quillon-signer"};
  std::string folder_;
  std::string tokens_;
  ByteBuffer certificate_der_;
  TokenHooks hooks_;
};

}  // namespace quillon::ackseal::testing
