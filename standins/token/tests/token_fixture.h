/*
 * Builds test tokens on the 163-bit DSTU 4145 curve: the curve library is set up with the curve,
 * its base point is compressed into the form the token file stores, and Spec fills a SoftTokenSpec
 * with that curve and a key derived from the serial. TokenFolder points QUILLON_TOKEN_FILE at a
 * fresh temporary folder and resets the token library before each test. WriteTokens turns specs
 * into records and saves them there, so a test writes tokens and then calls C1EnumDevices to see
 * them.
 */
#pragma once
// Software tokens on the 163-bit standard curve, written to a token file in a fresh folder that
// the token library is pointed at.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/gost/lib4145.h"
#include "standins/token/store/token_file.h"
#include "testsupport/temp_folder.h"

#include "ekeycr1.h"

namespace quillon::token::testing {

// Reads two hex digits per byte, most significant first; a trailing odd digit is ignored, so "0A1"
// gives {0x0A}.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The curve library keeps numbers least significant byte first, so {0x01, 0x02} becomes bytes
// {0x02, 0x01} with length 2.
inline L4145Number Number(const std::vector<uint8_t>& big_endian) {
  L4145Number number{};
  number.length = static_cast<uint32_t>(big_endian.size());
  std::reverse_copy(big_endian.begin(), big_endian.end(), number.bytes);
  return number;
}

// A curve context with the 163-bit standard curve and its base point.
inline L4145Context Curve163() {
  const L4145Context curve = CreateContext4145();
  const L4145Number b = Number(FromHex("05FF6108462A2DC8210AB403925E638A19C1455D21"));
  const L4145Number n = Number(FromHex("0400000000000000000002BEC12BE2262D39BCF14D"));
  L4145Point base{};
  base.x = Number(FromHex("02E2F85F5DD74CE983A5C4237229DAF8A3F35823BE"));
  base.y = Number(FromHex("03826F008A8C51D7B95284D9D03FF0E00CE2CD723A"));
  // Degree 163, reduction terms 7, 6, 3 and A = 1, the same values TokenCurve163 writes into the
  // token file; the caller owns the returned context and must delete it.
  EXPECT_EQ(SetExtParameters4145(curve, 0, 0, 163, 7, 6, 3, 1, &b, &n, &base), L4145_OK);
  return curve;
}

inline TokenCurve TokenCurve163() {
  const L4145Context curve = Curve163();
  L4145Point base{};
  base.x = Number(FromHex("02E2F85F5DD74CE983A5C4237229DAF8A3F35823BE"));
  base.y = Number(FromHex("03826F008A8C51D7B95284D9D03FF0E00CE2CD723A"));
  L4145Number compressed{};
  EXPECT_EQ(CompressPoint4145(curve, &base, &compressed), L4145_OK);
  DeleteCryptoContext(curve);
  TokenCurve token_curve;
  token_curve.m = 163;
  token_curve.k1 = 7;
  token_curve.k2 = 6;
  token_curve.k3 = 3;
  token_curve.a = 1;
  token_curve.b = FromHex("05FF6108462A2DC8210AB403925E638A19C1455D21");
  token_curve.n = FromHex("0400000000000000000002BEC12BE2262D39BCF14D");
  token_curve.base_point.assign(compressed.bytes, compressed.bytes + compressed.length);
  // The compressed point comes out in the library's order, while the file keeps numbers most
  // significant byte first.
  std::reverse(token_curve.base_point.begin(), token_curve.base_point.end());
  return token_curve;
}

inline SoftTokenSpec Spec(const std::string& serial, const std::string& pin,
                          const std::string& storage_password, bool big_endian = false) {
  // Built once per test program and copied into every spec.
  static const TokenCurve curve = TokenCurve163();
  SoftTokenSpec spec;
  spec.serial_number = serial;
  spec.pin = pin;
  spec.storage_password = storage_password;
  spec.curve = curve;
  spec.big_endian = big_endian;
  // Sixteen fixed bytes plus one byte written as the two decimal digits of 10 + serial length mod
  // 90: "CR1-0001" has 8 bytes, so the last byte is 0x18, and serials of different lengths get
  // different keys.
  spec.private_key =
      FromHex("0123456789ABCDEF0123456789ABCDEF" + std::to_string(10 + serial.size() % 90));
  spec.iterations = 1000;
  return spec;
}

// A fresh folder, named in QUILLON_TOKEN_FILE while the fixture lives, with the library's
// switches and counters reset.
class TokenFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.Folder();
    path_ = folder_ + "/tokens.ini";
    // The library reads this variable each time it looks for the file, and the reset clears the
    // proofs, fault switches, device list and counters left behind by earlier tests.
    setenv("QUILLON_TOKEN_FILE", path_.c_str(), 1);
    TestOnly_Reset();
  }
  void TearDown() override { unsetenv("QUILLON_TOKEN_FILE"); }

  void WriteTokens(const std::vector<SoftTokenSpec>& specs) {
    std::vector<TokenRecord> records;
    for (const SoftTokenSpec& spec : specs) records.push_back(MakeTokenRecord(spec));
    ASSERT_TRUE(SaveTokenFile(path_, records));
  }

  quillon::testing::TempFolder temp_{"quillon-token"};
  std::string folder_;
  std::string path_;
};

}  // namespace quillon::token::testing
