// The DSTU 4145 exports of the curve and hash library, through their C interface, against the
// recommended curves and the known answers of the reference files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/gost/lib4145.h"
#include "foundation/ascii_text.h"
#include "standins/lib4145/tests/dstu4145_reference.h"

namespace {

using quillon::HexCase;
using quillon::HexOf;
using quillon::testing::BytesOfHex;
using quillon::testing::Field;
using quillon::testing::HexOfNumber;
using quillon::testing::NumberOfHex;
using quillon::testing::ReadRecords;
using quillon::testing::Record;
using quillon::testing::ReferencePath;

// The curve file is read once, on first use, and the records are keyed by their "index" field;
// every later call returns the same vector.
const std::vector<Record>& Curves() {
  static const std::vector<Record> curves =
      ReadRecords(ReferencePath("dstu4145-curves.txt"), "index");
  return curves;
}

// A linear search by the "index" text. An unknown index throws, so a test naming a missing curve
// fails instead of using a wrong record.
const Record& CurveNumber(const std::string& index) {
  for (const Record& curve : Curves()) {
    if (Field(curve, "index") == index) return curve;
  }
  throw std::runtime_error("no curve " + index);
}

// tolower is given an unsigned char value because a negative char is outside the range the
// function accepts.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Two points are equal when both coordinates have the same hex text from HexOfNumber.
bool SamePoint(const L4145Point& a, const L4145Point& b) {
  return HexOfNumber(a.x) == HexOfNumber(b.x) && HexOfNumber(a.y) == HexOfNumber(b.y);
}

// A curve context and a seeded generator, both deleted with the fixture.
class Dstu4145 {
 public:
  // The fixture uses a fixed seed, time and key, where key byte i is i * 7 + 1 (1, 8, 15, ...).
  // The Init4145RNG result is stored rather than asserted, so a test that needs the generator
  // checks init_result() itself.
  Dstu4145() : curve_(CreateContext4145()), rng_(CreateContext4145RNG()) {
    const uint8_t seed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    init_ = Init4145RNG(rng_, seed, 0x01D9A1B2C3D4E5F6ull, TestSBox().data(), key);
  }
  ~Dstu4145() {
    DeleteCryptoContext(curve_);
    DeleteCryptoContext(rng_);
  }

  // Eight rows of 16 entries give the 128-byte table with one 4-bit entry per byte, the form the
  // generator and the hash accept.
  static std::vector<uint8_t> TestSBox() {
    // GOST R 34.11-94 test parameter set, one entry per byte.
    static const char* kRows[] = {
        "4 10 9 2 13 8 0 14 6 11 1 12 7 15 5 3", "14 11 4 12 6 13 15 10 2 3 8 1 0 7 5 9",
        "5 8 1 13 10 3 4 2 14 15 12 7 6 0 9 11", "7 13 10 1 0 8 9 15 14 4 6 12 11 2 5 3",
        "6 12 7 1 5 15 13 8 4 10 9 14 0 3 11 2", "4 11 10 0 7 2 1 13 3 6 8 5 9 12 15 14",
        "13 11 4 1 3 15 5 9 0 10 14 7 6 8 2 12", "1 15 13 0 5 7 10 4 9 2 3 14 6 11 8 12"};
    std::vector<uint8_t> sbox;
    for (const char* row : kRows) {
      std::istringstream entries(row);
      int entry;
      while (entries >> entry) sbox.push_back(static_cast<uint8_t>(entry));
    }
    return sbox;
  }

  L4145Context curve() const { return curve_; }
  L4145Context rng() const { return rng_; }
  int32_t init_result() const { return init_; }

  // Sets up a curve of the reference file; with_base_point installs its base point too.
  int32_t SetUp(const Record& c, bool with_base_point = true, uint32_t signature_length = 0) {
    // The "poly" field lists up to three exponents. The empty loop does its work in the condition
    // and stops at the first failed read, so a trinomial leaves k = {k1, 0, 0}.
    std::istringstream poly(Field(c, "poly"));
    uint32_t k[3] = {0, 0, 0};
    for (int i = 0; i < 3 && poly >> k[i]; ++i) {
    }
    const L4145Number b = NumberOfHex(Field(c, "B"));
    const L4145Number n = NumberOfHex(Field(c, "n"));
    const L4145Point g = BasePoint(c);
    // A signature length of 0 leaves the length to the library; for curve "0" the tests below see
    // 42 bytes. A null base point leaves the curve without one, which the state and base-point
    // tests rely on.
    return SetExtParameters4145(curve_, rng_, signature_length,
                                static_cast<uint32_t>(std::stoul(Field(c, "m"))), k[0], k[1], k[2],
                                static_cast<uint32_t>(std::stoul(Field(c, "A"))), &b, &n,
                                with_base_point ? &g : nullptr);
  }

  static L4145Point BasePoint(const Record& c) {
    return {NumberOfHex(Field(c, "Gx")), NumberOfHex(Field(c, "Gy"))};
  }

  // A fresh key pair from the generator.
  void NewKey(L4145Number& d, L4145Point& q) {
    // d is cleared and the generator handle is passed, so the library draws the private key and
    // fills both d and q. A failing ASSERT here only leaves this helper; the calling test goes on.
    d = {};
    ASSERT_EQ(MakePublicKey4145(curve_, rng_, &d, &q), L4145_OK);
  }

  std::vector<uint8_t> Sign(const L4145Number& d, const std::vector<uint8_t>& hash) {
    // 144 bytes is the largest signature length the set-up accepts (146 is refused below). length
    // goes in as the buffer size and comes back as the bytes written.
    std::vector<uint8_t> signature(144);
    uint32_t length = static_cast<uint32_t>(signature.size());
    EXPECT_EQ(MakeSignature4145(curve_, rng_, &d, hash.data(), static_cast<uint32_t>(hash.size()),
                                signature.data(), &length),
              L4145_OK);
    signature.resize(length);
    return signature;
  }

  int32_t Verify(const L4145Point& q, const std::vector<uint8_t>& hash,
                 const std::vector<uint8_t>& signature) {
    return TestSignature4145(curve_, &q, hash.data(), static_cast<uint32_t>(hash.size()),
                             signature.data(), static_cast<uint32_t>(signature.size()));
  }

 private:
  L4145Context curve_;
  L4145Context rng_;
  int32_t init_;
};

// Fields created while it lives use the portable multiplication instead of the processor's.
class PortableArithmetic {
 public:
  // The third argument 1 overwrites any existing value. Only fields created while the object lives
  // are affected, and the variable is removed in the destructor so later tests use the best
  // kernels again.
  PortableArithmetic() { setenv("LIB4145_PORTABLE_GF2M", "1", 1); }
  ~PortableArithmetic() { unsetenv("LIB4145_PORTABLE_GF2M"); }
};

// Passing 0 as the generator handle works here because d is given. The signature uses the
// reference nonce e, so it is deterministic and must match the file byte for byte. Verification
// then checks the reference bytes themselves, not the bytes just computed.
void CheckKnownAnswer(const Record& v) {
  SCOPED_TRACE("curve " + Field(v, "curve"));
  Dstu4145 lib;
  ASSERT_EQ(lib.SetUp(CurveNumber(Field(v, "curve"))), L4145_OK);

  L4145Number d = NumberOfHex(Field(v, "d"));
  L4145Point q{};
  ASSERT_EQ(MakePublicKey4145(lib.curve(), 0, &d, &q), L4145_OK);
  EXPECT_EQ(HexOfNumber(q.x), Field(v, "Qx"));
  EXPECT_EQ(HexOfNumber(q.y), Field(v, "Qy"));

  L4145Number compressed{};
  ASSERT_EQ(CompressPoint4145(lib.curve(), &q, &compressed), L4145_OK);
  EXPECT_EQ(HexOfNumber(compressed), Field(v, "compressed"));
  L4145Point back{};
  ASSERT_EQ(DecompressPoint4145(lib.curve(), &compressed, &back), L4145_OK);
  EXPECT_TRUE(SamePoint(back, q));

  const std::vector<uint8_t> hash = BytesOfHex(Field(v, "hash"));
  const L4145Number e = NumberOfHex(Field(v, "e"));
  uint8_t signature[144];
  uint32_t length = sizeof signature;
  ASSERT_EQ(MakeSignatureWithNonce4145(lib.curve(), &d, &e, hash.data(), 32, signature, &length),
            L4145_OK);
  // The expected hex is lowered because HexOf is asked for lower case and the reference file may
  // use either case.
  EXPECT_EQ(HexOf(std::span(signature, length), HexCase::kLower), Lower(Field(v, "signature")));

  const std::vector<uint8_t> expected = BytesOfHex(Field(v, "signature"));
  EXPECT_EQ(lib.Verify(q, hash, expected), L4145_OK);
}

// Each vector runs twice: first with the processor's kernels, then with the portable ones.
// `portable` lives until the end of the test, so the second pass covers every field it creates.
TEST(Dstu4145KnownAnswers, MatchTheReferenceVectors) {
  const std::vector<Record> vectors = ReadRecords(ReferencePath("dstu4145-vectors.txt"), "curve");
  ASSERT_FALSE(vectors.empty());
  for (const Record& v : vectors) CheckKnownAnswer(v);
  PortableArithmetic portable;
  for (const Record& v : vectors) CheckKnownAnswer(v);
}

TEST(Dstu4145Curves, BasePointIsOnTheCurveAndOfOrderN) {
  ASSERT_EQ(Curves().size(), 10u);
  for (const Record& c : Curves()) {
    SCOPED_TRACE("m = " + Field(c, "m"));
    Dstu4145 lib;
    // Set-up checks the base point: on the curve and n G = O.
    ASSERT_EQ(lib.SetUp(c), L4145_OK);
    const L4145Point g = Dstu4145::BasePoint(c);

    // Q = -dP: d = n - 1 gives G itself exactly when n G = O; d = 1 gives -G = (x, x + y).
    L4145Number d = NumberOfHex(Field(c, "n"));
    // n is odd, so its lowest byte is at least 1 and subtracting 1 there never borrows into the
    // next byte.
    d.bytes[0] -= 1;  // n is odd
    L4145Point q{};
    ASSERT_EQ(MakePublicKey4145(lib.curve(), 0, &d, &q), L4145_OK);
    EXPECT_TRUE(SamePoint(q, g));
    d = NumberOfHex("1");
    ASSERT_EQ(MakePublicKey4145(lib.curve(), 0, &d, &q), L4145_OK);
    L4145Point minus_g = g;
    // On a binary curve -(x, y) = (x, x + y). Field addition is XOR, so y is XORed with x byte by
    // byte.
    for (uint32_t i = 0; i < minus_g.y.length; ++i) minus_g.y.bytes[i] ^= minus_g.x.bytes[i];
    EXPECT_TRUE(SamePoint(q, minus_g));

    // Private keys outside [1, n - 1] are refused.
    for (const std::string& bad : {std::string("0"), Field(c, "n")}) {
      d = NumberOfHex(bad);
      EXPECT_EQ(MakePublicKey4145(lib.curve(), 0, &d, &q), L4145_ERROR_ARGUMENT) << bad;
    }

    // A point off the curve is refused as base point.
    L4145Point off = g;
    off.y.bytes[0] ^= 1;
    EXPECT_EQ(SetBasePoint4145(lib.curve(), &off, 0), L4145_ERROR_POINT);
  }
}

TEST(Dstu4145Curves, SignVerifyAndRefuseOneBitChanges) {
  for (const Record& c : Curves()) {
    SCOPED_TRACE("m = " + Field(c, "m"));
    Dstu4145 lib;
    // Signing draws nonces and keys from the generator, so its Init must have succeeded.
    ASSERT_EQ(lib.init_result(), L4145_OK);
    ASSERT_EQ(lib.SetUp(c), L4145_OK);
    L4145Number d;
    L4145Point q;
    lib.NewKey(d, q);

    // The public key survives compression.
    L4145Number compressed{};
    L4145Point back{};
    ASSERT_EQ(CompressPoint4145(lib.curve(), &q, &compressed), L4145_OK);
    ASSERT_EQ(DecompressPoint4145(lib.curve(), &compressed, &back), L4145_OK);
    EXPECT_TRUE(SamePoint(back, q));

    std::vector<uint8_t> hash(32);
    // The hash bytes are 0xA5 XOR i * 13, cut to 8 bits.
    for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(0xA5 ^ (i * 13));
    const std::vector<uint8_t> signature = lib.Sign(d, hash);
    ASSERT_EQ(signature.size() % 2, 0u);
    EXPECT_EQ(lib.Verify(q, hash, signature), L4145_OK);

    std::vector<uint8_t> other_hash = hash;
    other_hash[3] ^= 0x10;
    EXPECT_EQ(lib.Verify(q, other_hash, signature), L4145_ERROR_SIGNATURE);
    // The halves are little-endian, so byte 0 is the lowest byte of r and size / 2 + 1 is the
    // second byte of s.
    for (size_t byte : {size_t{0}, signature.size() / 2 + 1}) {  // in r, in s
      std::vector<uint8_t> changed = signature;
      changed[byte] ^= 0x01;
      EXPECT_EQ(lib.Verify(q, hash, changed), L4145_ERROR_SIGNATURE) << byte;
    }
    // Another key does not verify it either; two signatures of one hash differ (fresh nonces).
    L4145Number d2;
    L4145Point q2;
    lib.NewKey(d2, q2);
    EXPECT_EQ(lib.Verify(q2, hash, signature), L4145_ERROR_SIGNATURE);
    // Each signature draws a fresh nonce from a generator whose state moves on after every
    // request, so two signatures of one hash differ.
    EXPECT_NE(lib.Sign(d, hash), signature);
  }
}

// Curve "0" has m = 163, so a field element takes ceil(163 / 8) = 21 bytes and a signature 42.
TEST(Dstu4145Points, PointsOffTheCurveAreRefused) {
  Dstu4145 lib;
  const Record& c = CurveNumber("0");
  ASSERT_EQ(lib.SetUp(c), L4145_OK);

  // About half of all x have no point; both kinds occur among the first few values.
  int refused = 0, accepted = 0;
  for (uint8_t x = 2; x < 40; ++x) {
    // A one-byte number x is used as the compressed form. Decompression succeeds only when the
    // curve has a point with that x.
    L4145Number compressed{1, {x}};
    L4145Point p{};
    const int32_t rc = DecompressPoint4145(lib.curve(), &compressed, &p);
    ASSERT_TRUE(rc == L4145_OK || rc == L4145_ERROR_POINT) << rc;
    (rc == L4145_OK ? accepted : refused) += 1;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);

  // Zero (the point of order 2) and values of degree m or more are no compressed points.
  L4145Number zero{21, {}};
  // Forty zero hex digits make 160 bits, and the leading 8 sets bit 3 above them: bit 163, which
  // is degree m.
  L4145Number too_wide = NumberOfHex("8" + std::string(40, '0'));  // t^163
  // A 73-byte length, one byte more than the 72 bytes of kMaxFieldWords 64-bit words, is refused
  // as an argument rather than as a point.
  L4145Number too_long{73, {}};
  L4145Point p{};
  EXPECT_EQ(DecompressPoint4145(lib.curve(), &zero, &p), L4145_ERROR_POINT);
  EXPECT_EQ(DecompressPoint4145(lib.curve(), &too_wide, &p), L4145_ERROR_POINT);
  EXPECT_EQ(DecompressPoint4145(lib.curve(), &too_long, &p), L4145_ERROR_ARGUMENT);

  L4145Point off = Dstu4145::BasePoint(c);
  off.x.bytes[5] ^= 0x40;
  L4145Number compressed{};
  EXPECT_EQ(CompressPoint4145(lib.curve(), &off, &compressed), L4145_ERROR_POINT);
  const std::vector<uint8_t> hash(32, 7), signature(42, 1);
  // The signature is 42 bytes of ones. The result is L4145_ERROR_POINT rather than a signature
  // error because the public key is checked before the signature.
  EXPECT_EQ(lib.Verify(off, hash, signature), L4145_ERROR_POINT);
}

TEST(Dstu4145Setup, RefusesCurvesItCannotComputeWith) {
  const Record& c = CurveNumber("6");  // m = 257, t^257 + t^12 + 1
  const L4145Number b = NumberOfHex(Field(c, "B"));
  const L4145Number n = NumberOfHex(Field(c, "n"));
  L4145Number n_composite = n;
  // XOR with 0x06 changes bits 1 and 2 and leaves bit 0, so the order stays odd but is no longer
  // prime.
  n_composite.bytes[0] ^= 0x06;  // stays odd, no longer prime
  const L4145Number zero{33, {}};
  const struct {
    const char* what;
    uint32_t m, k1, k2, k3, a;
    const L4145Number* b;
    const L4145Number* n;
    uint32_t signature_length;
    int32_t expected;
  } kCases[] = {
      {"normal basis (no polynomial)", 257, 0, 0, 0, 0, &b, &n, 0, L4145_ERROR_UNSUPPORTED},
      {"even degree", 256, 12, 0, 0, 0, &b, &n, 0, L4145_ERROR_PARAMETERS},
      {"degree below 163", 131, 8, 3, 2, 0, &b, &n, 0, L4145_ERROR_PARAMETERS},
      {"degree above 571", 577, 12, 0, 0, 0, &b, &n, 0, L4145_ERROR_PARAMETERS},
      {"term too close to m", 257, 200, 0, 0, 0, &b, &n, 0, L4145_ERROR_PARAMETERS},
      {"terms out of order", 257, 12, 20, 1, 0, &b, &n, 0, L4145_ERROR_PARAMETERS},
      {"A = 2", 257, 12, 0, 0, 2, &b, &n, 0, L4145_ERROR_PARAMETERS},
      {"B = 0", 257, 12, 0, 0, 0, &zero, &n, 0, L4145_ERROR_PARAMETERS},
      {"n not prime", 257, 12, 0, 0, 0, &b, &n_composite, 0, L4145_ERROR_PARAMETERS},
      {"odd signature length", 257, 12, 0, 0, 0, &b, &n, 65, L4145_ERROR_ARGUMENT},
      {"signature too short for n", 257, 12, 0, 0, 0, &b, &n, 62, L4145_ERROR_ARGUMENT},
      {"signature too long", 257, 12, 0, 0, 0, &b, &n, 146, L4145_ERROR_ARGUMENT},
  };
  // Cases run in turn on one context. "Term too close": 257 - 200 = 57, below the 64 that
  // word-wise reduction needs. "Out of order": k1 > k2 > k3 fails with 12 < 20. Signature lengths:
  // each half needs the 32 bytes of n, so 62 is short, 65 is odd and 146 exceeds 144.
  Dstu4145 lib;
  for (const auto& t : kCases) {
    EXPECT_EQ(SetExtParameters4145(lib.curve(), lib.rng(), t.signature_length, t.m, t.k1, t.k2,
                                   t.k3, t.a, t.b, t.n, nullptr),
              t.expected)
        << t.what;
  }
  // The library has no 571-bit curve of its own.
  EXPECT_EQ(SetStdParameters4145(lib.curve(), lib.rng(), 144, -1), L4145_ERROR_UNSUPPORTED);
  EXPECT_EQ(SetStdParameters4145(lib.curve(), lib.rng(), 144, 3), L4145_ERROR_ARGUMENT);

  // The base point of another curve is refused, and a failed set-up leaves the curve as it was.
  ASSERT_EQ(lib.SetUp(c), L4145_OK);
  const L4145Point other_g = Dstu4145::BasePoint(CurveNumber("0"));
  EXPECT_EQ(SetExtParameters4145(lib.curve(), 0, 0, 257, 12, 0, 0, 0, &b, &n, &other_g),
            L4145_ERROR_POINT);
  L4145Number d;
  L4145Point q;
  lib.NewKey(d, q);
  const std::vector<uint8_t> hash(32, 0x5A);
  EXPECT_EQ(lib.Verify(q, hash, lib.Sign(d, hash)), L4145_OK);
}

TEST(Dstu4145Setup, AsymmetricEncryptionIsNotSupported) {
  Dstu4145 lib;
  ASSERT_EQ(lib.SetUp(CurveNumber("0")), L4145_OK);
  uint32_t size = 0;
  uint8_t buffer[64] = {};
  uint32_t length = sizeof buffer;
  L4145Point q{};
  L4145Number d{};
  EXPECT_EQ(PlainBlockSizeA4145(lib.curve(), &size), L4145_ERROR_UNSUPPORTED);
  EXPECT_EQ(EncryptedBlockSizeA4145(lib.curve(), &size), L4145_ERROR_UNSUPPORTED);
  EXPECT_EQ(EncryptA4145(lib.curve(), lib.rng(), &q, buffer, 8, buffer, &length),
            L4145_ERROR_UNSUPPORTED);
  EXPECT_EQ(DecryptA4145(lib.curve(), &d, buffer, 8, buffer, &length), L4145_ERROR_UNSUPPORTED);
}

// Each call runs before its prerequisite: no parameters, then parameters without a base point.
TEST(Dstu4145Setup, CallsOutOfOrderOrOnWrongHandles) {
  Dstu4145 lib;
  const std::vector<uint8_t> hash(32, 1);
  uint8_t signature[144];
  uint32_t length = sizeof signature;
  L4145Number d = NumberOfHex("1234");
  L4145Point q{};
  // No parameters yet; then parameters without a base point.
  EXPECT_EQ(MakeSignature4145(lib.curve(), lib.rng(), &d, hash.data(), 32, signature, &length),
            L4145_ERROR_STATE);
  EXPECT_EQ(DecompressPoint4145(lib.curve(), &d, &q), L4145_ERROR_STATE);
  ASSERT_EQ(lib.SetUp(CurveNumber("0"), false), L4145_OK);
  EXPECT_EQ(MakePublicKey4145(lib.curve(), 0, &d, &q), L4145_ERROR_STATE);

  // Handles of the wrong kind, unknown and deleted handles.
  EXPECT_EQ(MakePublicKey4145(lib.rng(), 0, &d, &q), L4145_ERROR_CONTEXT);
  EXPECT_EQ(Generate4145RNG(lib.curve(), signature, 8), L4145_ERROR_CONTEXT);
  const L4145Context doomed = CreateContext4145();
  ASSERT_NE(doomed, 0u);
  ASSERT_EQ(DeleteCryptoContext(doomed), L4145_OK);
  // Handles are never reused, so the deleted handle finds nothing.
  EXPECT_EQ(SetStdParameters4145(doomed, 0, 144, -1), L4145_ERROR_CONTEXT);

  // Signing needs a seeded generator and a buffer of the curve's signature length.
  ASSERT_EQ(lib.SetUp(CurveNumber("0")), L4145_OK);
  const L4145Context unseeded = CreateContext4145RNG();
  EXPECT_EQ(MakeSignature4145(lib.curve(), unseeded, &d, hash.data(), 32, signature, &length),
            L4145_ERROR_STATE);
  DeleteCryptoContext(unseeded);
  // Curve "0" needs 42 bytes: 41 is refused, an empty hash is refused, and 42 succeeds and is
  // reported back.
  length = 41;
  EXPECT_EQ(MakeSignature4145(lib.curve(), lib.rng(), &d, hash.data(), 32, signature, &length),
            L4145_ERROR_ARGUMENT);
  length = 42;
  EXPECT_EQ(MakeSignature4145(lib.curve(), lib.rng(), &d, hash.data(), 0, signature, &length),
            L4145_ERROR_ARGUMENT);
  EXPECT_EQ(MakeSignature4145(lib.curve(), lib.rng(), &d, hash.data(), 32, signature, &length),
            L4145_OK);
  EXPECT_EQ(length, 42u);
}

TEST(Dstu4145Setup, LongerSignaturesPadBothHalves) {
  Dstu4145 lib;
  // 2 x ceil(257 / 8) = 66 bytes, where n needs 32 bytes per half.
  ASSERT_EQ(lib.SetUp(CurveNumber("6"), true, 66), L4145_OK);
  L4145Number d;
  L4145Point q;
  lib.NewKey(d, q);
  const std::vector<uint8_t> hash(32, 0xC3);
  const std::vector<uint8_t> signature = lib.Sign(d, hash);
  ASSERT_EQ(signature.size(), 66u);
  EXPECT_EQ(signature[32], 0);  // top byte of r's half
  EXPECT_EQ(signature[65], 0);  // top byte of s's half
  EXPECT_EQ(lib.Verify(q, hash, signature), L4145_OK);
  // The same r and s in 32-byte halves verify too.
  std::vector<uint8_t> packed(signature.begin(), signature.begin() + 32);
  // Dropping bytes 32 and 65 gives two 32-byte halves holding the same r and s.
  packed.insert(packed.end(), signature.begin() + 33, signature.begin() + 65);
  EXPECT_EQ(lib.Verify(q, hash, packed), L4145_OK);
  // 65 bytes cannot be split into two equal halves.
  const std::vector<uint8_t> odd(signature.begin(), signature.end() - 1);
  EXPECT_EQ(lib.Verify(q, hash, odd), L4145_ERROR_ARGUMENT);
}

TEST(Dstu4145BasePoint, MadeBasePointsHaveOrderNAndSign) {
  for (const char* index : {"0", "6"}) {  // cofactor 2 and 4
    SCOPED_TRACE(index);
    const Record& c = CurveNumber(index);
    Dstu4145 lib;
    ASSERT_EQ(lib.SetUp(c, false), L4145_OK);
    L4145Point g{};
    ASSERT_EQ(MakeBasePoint4145(lib.curve(), lib.rng(), &g), L4145_OK);
    L4145Number d = NumberOfHex(Field(c, "n"));
    d.bytes[0] -= 1;
    L4145Point q{};
    ASSERT_EQ(MakePublicKey4145(lib.curve(), 0, &d, &q), L4145_OK);
    // (n - 1)g = g proves that the made point has order n, the same check as in
    // BasePointIsOnTheCurveAndOfOrderN.
    EXPECT_TRUE(SamePoint(q, g));  // (n - 1) g = -(-g)
    lib.NewKey(d, q);
    const std::vector<uint8_t> hash(32, 0x11);
    EXPECT_EQ(lib.Verify(q, hash, lib.Sign(d, hash)), L4145_OK);
  }
}

TEST(Dstu4145Generator, SeededStreamsAreReproducibleAndDistinct) {
  const std::vector<uint8_t> sbox = Dstu4145::TestSBox();
  const uint8_t key[32] = {9, 8, 7};
  const uint8_t seed[8] = {1};
  // Each stream uses a fresh generator context and concatenates the outputs of its requests in
  // order.
  auto stream = [&](uint64_t time, const uint8_t* seed_bytes, std::vector<uint32_t> requests) {
    const L4145Context rng = CreateContext4145RNG();
    std::vector<uint8_t> out;
    EXPECT_EQ(Init4145RNG(rng, seed_bytes, time, sbox.data(), key), L4145_OK);
    for (uint32_t n : requests) {
      std::vector<uint8_t> part(n);
      EXPECT_EQ(Generate4145RNG(rng, part.data(), n), L4145_OK);
      out.insert(out.end(), part.begin(), part.end());
    }
    DeleteCryptoContext(rng);
    return out;
  };
  const std::vector<uint8_t> a = stream(1, seed, {13, 32});
  EXPECT_EQ(stream(1, seed, {13, 32}), a);
  EXPECT_NE(stream(2, seed, {13, 32}), a);
  const uint8_t other_seed[8] = {2};
  EXPECT_NE(stream(1, other_seed, {13, 32}), a);
  // Requests are not slices of one stream: the state moves on after each.
  EXPECT_NE(stream(1, seed, {45}), a);
  const std::vector<uint8_t> big = stream(1, seed, {10000});
  // The 16 bytes at offset 4096 differ from the first 16, because the state is also replaced after
  // every 4 KiB within one request.
  EXPECT_NE(std::vector<uint8_t>(big.begin(), big.begin() + 16),
            std::vector<uint8_t>(big.begin() + 4096, big.begin() + 4112));

  const L4145Context rng = CreateContext4145RNG();
  uint8_t buffer[8];
  EXPECT_EQ(Generate4145RNG(rng, buffer, 8), L4145_ERROR_STATE);
  std::vector<uint8_t> bad_sbox = sbox;
  // 16 does not fit in a 4-bit entry, so the table is invalid.
  bad_sbox[5] = 16;
  EXPECT_EQ(Init4145RNG(rng, seed, 0, bad_sbox.data(), key), L4145_ERROR_ARGUMENT);
  EXPECT_EQ(Init4145RNG(rng, nullptr, 0, sbox.data(), key), L4145_ERROR_ARGUMENT);
  // Both failed Init calls left the context unseeded, so generation is still refused.
  EXPECT_EQ(Generate4145RNG(rng, buffer, 8), L4145_ERROR_STATE);
  DeleteCryptoContext(rng);
}

}  // namespace
