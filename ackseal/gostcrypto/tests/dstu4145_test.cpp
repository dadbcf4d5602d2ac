// The DSTU 4145 classes of the plug-in: key parameters in DER, public keys as certificates carry
// them, and signatures through the curve and hash library, in both byte orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "ackseal/gostcrypto/dstu4145_key.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/random_state.h"
#include "testsupport/hex.h"
#include "testsupport/reference_data.h"

namespace quillon::ackseal {
namespace {

using quillon::testing::Field;
using quillon::testing::ReadRecords;
using quillon::testing::Record;
using quillon::testing::ReferencePath;
using testing::Hex;
using testing::HexOf;

// Registration runs during static initialisation, before any test, so DecodeAlgorithmIdentifier
// recognises the DSTU 4145 identifiers. The first test names kRegistered to keep the variable
// referenced.
const bool kRegistered = [] {
  RegisterDstu4145Classes();
  return true;
}();

const std::vector<Record>& Curves() {
  // The file is read once, on first use. The tests treat index 0 as the 163-bit curve and index 6
  // as the 257-bit curve, as their expected degrees show.
  static const std::vector<Record> curves =
      ReadRecords(ReferencePath("dstu4145-curves.txt"), "index");
  return curves;
}

// Searches the vectors in order for a matching curve field. A missing vector throws, which ends
// the calling test with an exception rather than a failed expectation.
const Record& Vector(const std::string& curve) {
  static const std::vector<Record> vectors =
      ReadRecords(ReferencePath("dstu4145-vectors.txt"), "curve");
  for (const Record& v : vectors) {
    if (Field(v, "curve") == curve) return v;
  }
  throw std::runtime_error("no vector for curve " + curve);
}

ByteBuffer Reversed(std::span<const uint8_t> bytes) {
  ByteBuffer out(bytes);
  std::reverse(out.begin(), out.end());
  return out;
}

// A hexadecimal number (most significant digit first) as `length` little-endian bytes.
ByteBuffer LittleEndian(const std::string& hex, size_t length) {
  // BigInteger bytes come most significant first. Reversing them and then resizing pads or cuts at
  // the high end, so "1A2B" with length 4 gives 2B 1A followed by two padding bytes.
  ByteBuffer be = BigInteger::FromHex(hex).ToBytes();
  ByteBuffer le = Reversed(be);
  le.Resize(length);
  return le;
}

ByteBuffer OidOf(const char* dotted) {
  return oid_registry::Encoding(oid_registry::IndexOf(dotted));
}

ByteBuffer AlgorithmId(uint16_t oid, std::span<const uint8_t> parameters) {
  return EncodeSequence({oid_registry::Encoding(oid), parameters});
}

std::unique_ptr<TsmAlgorithm> Decode(std::span<const uint8_t> encoding) {
  // Bytes left over after the identifier also count as a failed decode, so trailing data is
  // refused just as malformed data is.
  size_t pos = 0;
  std::unique_ptr<TsmAlgorithm> algorithm = DecodeAlgorithmIdentifier(encoding, pos);
  if (algorithm && pos != encoding.size()) return nullptr;
  return algorithm;
}

TaGOST34311_DSTU4145_Abstract& AsDstu(const std::unique_ptr<TsmAlgorithm>& algorithm) {
  // A dynamic_cast to a reference throws std::bad_cast when the object is of another class, which
  // fails the test.
  return dynamic_cast<TaGOST34311_DSTU4145_Abstract&>(*algorithm);
}

// The compressed base point of a recommended curve, as the key object computes it.
ByteBuffer CompressedBasePoint(const Record& c) {
  // Basis 1 selects the polynomial-basis table row of degree m, the same pairing the named
  // parameter cases use.
  const Dstu4145StandardCurve* row = FindDstu4145Curve(std::stoi(Field(c, "m")), 1);
  TDSTU4145Params params;
  params.SetNamedCurve(row->m, row->basis);
  TaDSTU4145_Little_Endian key;
  key.SetParameters(params);
  EXPECT_TRUE(key.SetMode(kModeEncrypt));
  // Any valid private key serves here; only the base point, which depends on the curve, is read
  // back.
  EXPECT_TRUE(key.SetKey(Hex("01")));
  return ByteBuffer(key.CompressedBasePoint());
}

// The ECBinary of a recommended curve; octet strings in the variant's byte order.
ByteBuffer ExplicitCurve(const Record& c, bool big_endian, bool with_base_point = true,
                         int a = -1) {
  const int m = std::stoi(Field(c, "m"));
  std::istringstream poly(Field(c, "poly"));
  std::vector<int> terms;
  // A single exponent gives the trinomial form; otherwise the first three exponents, sorted
  // ascending, give the pentanomial form.
  for (int t; poly >> t;) terms.push_back(t);
  std::sort(terms.begin(), terms.end());
  ByteBuffer polynomial;
  if (terms.size() == 1) {
    polynomial = EncodeInteger(terms[0]);
  } else {
    polynomial =
        EncodeSequence({EncodeInteger(terms[0]), EncodeInteger(terms[1]), EncodeInteger(terms[2])});
  }
  const auto order = [&](ByteBuffer bytes) { return big_endian ? Reversed(bytes) : bytes; };
  // B takes ceil(m / 8) bytes: 21 for m = 163 and 33 for m = 257.
  const ByteBuffer b = order(LittleEndian(Field(c, "B"), (m + 7) / 8));
  // Without a base point, NULL takes its place, which is the form the "without base point" case
  // checks.
  const ByteBuffer base =
      with_base_point ? EncodeOctetString(order(CompressedBasePoint(c))) : EncodeNull();
  // A non-negative a overrides the curve's A coefficient; the refusal test uses this to write a =
  // 2.
  return EncodeSequence({EncodeSequence({EncodeInteger(m), polynomial}),
                         EncodeInteger(a >= 0 ? a : std::stoi(Field(c, "A"))), EncodeOctetString(b),
                         EncodeBigInteger(BigInteger::FromHex(Field(c, "n"))), base});
}

TEST(Dstu4145Params, DerRoundTripsInBothByteOrders) {
  (void)kRegistered;
  // other_dke differs from the default table only in its first byte, and keeps the same length.
  const ByteBuffer dke = DefaultPackedSBox();
  ByteBuffer other_dke = DefaultPackedSBox();
  other_dke[0] ^= 0x11;
  const Record& c163 = Curves()[0];
  const Record& c257 = Curves()[6];
  ByteBuffer with_version = ExplicitCurve(c257, false);
  // [0] version 0 in front of the field.
  {
    // The explicit curve is rebuilt with [0] INTEGER 0 in front of its first element. The old
    // header is skipped, the version is prepended to the content, and a new SEQUENCE tag and
    // length are written around the result.
    DerHeader h;
    const int header = ReadHeader(with_version, 0, h);
    ByteBuffer content(with_version.span().subspan(size_t(header)));
    ByteBuffer versioned = EncodeExplicit(0, EncodeInteger(0));
    versioned.Append(content);
    with_version = WriteTLV(kSequenceByte, versioned);
  }
  const struct {
    const char* what;
    ByteBuffer parameters;
    int m;
    int basis;
    bool named;
  } kCases[] = {
      {"named 233", EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.1.2.5")}), 233, 1, true},
      {"named 571 with dke",
       EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.1.2.11"), EncodeOctetString(dke)}), 571, 1,
       true},
      {"named normal basis 431",
       EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.2.2.4"), EncodeOctetString(other_dke)}), 431, 2,
       true},
      {"explicit pentanomial LE", EncodeSequence({ExplicitCurve(c163, false)}), 163, 1, false},
      {"explicit pentanomial BE",
       EncodeSequence({ExplicitCurve(c163, true), EncodeOctetString(dke)}), 163, 1, false},
      {"explicit trinomial without base point", EncodeSequence({ExplicitCurve(c257, false, false)}),
       257, 1, false},
      {"explicit with version", EncodeSequence({with_version}), 257, 1, false},
  };
  for (const auto& t : kCases) {
    // Every parameter form is tried under both signature identifiers, since the same parameters
    // serve both byte orders.
    for (uint16_t oid : {oid::kDstu4145LittleEndian, oid::kDstu4145BigEndian}) {
      SCOPED_TRACE(std::string(t.what) + (oid == oid::kDstu4145BigEndian ? " (BE)" : " (LE)"));
      const ByteBuffer encoding = AlgorithmId(oid, t.parameters);
      std::unique_ptr<TsmAlgorithm> algorithm = Decode(encoding);
      ASSERT_NE(algorithm, nullptr);
      EXPECT_EQ(algorithm->Oid(), oid);
      // The re-encoding must match byte for byte, so any optional part that was given, such as a
      // dke, is kept and nothing is added.
      EXPECT_EQ(HexOf(algorithm->Encode()), HexOf(encoding));
      const TDSTU4145Params& params = AsDstu(algorithm).Parameters();
      EXPECT_EQ(params.IsNamed(), t.named);
      if (t.named) {
        EXPECT_EQ(params.NamedDegree(), t.m);
        EXPECT_EQ(params.NamedBasis(), t.basis);
      } else {
        EXPECT_EQ(params.ExplicitCurve()->field.m, t.m);
      }
      // The key object made from them writes the same parameters.
      EXPECT_EQ(HexOf(AsDstu(algorithm).Key().Encode()), HexOf(encoding));
      std::unique_ptr<TsmAlgorithm> copy = algorithm->CloneAlgorithm();
      ASSERT_NE(copy, nullptr);
      // The clone must compare as the same algorithm, parameters included.
      EXPECT_TRUE(copy->SameAlgorithm(*algorithm));
    }
  }
}

TEST(Dstu4145Params, NullParametersAndTheDefaultSBox) {
  // NULL is the 571-bit curve, written back as its named identifier.
  std::unique_ptr<TsmAlgorithm> null_params =
      Decode(AlgorithmId(oid::kDstu4145LittleEndian, EncodeNull()));
  ASSERT_NE(null_params, nullptr);
  EXPECT_TRUE(AsDstu(null_params).Parameters().IsNamed());
  EXPECT_EQ(AsDstu(null_params).Parameters().NamedDegree(), 571);
  EXPECT_EQ(HexOf(null_params->Encode()),
            HexOf(AlgorithmId(oid::kDstu4145LittleEndian,
                              EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.1.2.11")}))));

  // A dke equal to the default table was given, so it stays; a dke that was not given is not
  // written.
  const ByteBuffer named = OidOf("1.2.804.2.1.1.1.1.3.1.1.2.6");
  const ByteBuffer given = EncodeSequence({named, EncodeOctetString(DefaultPackedSBox())});
  std::unique_ptr<TsmAlgorithm> with = Decode(AlgorithmId(oid::kDstu4145LittleEndian, given));
  ASSERT_NE(with, nullptr);
  EXPECT_TRUE(AsDstu(with).Parameters().SBoxGiven());
  EXPECT_EQ(HexOf(with->Encode()), HexOf(AlgorithmId(oid::kDstu4145LittleEndian, given)));
  TDSTU4145Params params;
  params.SetNamedCurve(257, kBasisPolynomial);
  EXPECT_EQ(HexOf(params.Encode()), HexOf(EncodeSequence({named})));
}

TEST(Dstu4145Params, MalformedParametersAreRefused) {
  // The base identifier for the dke cases. The first case below uses this identifier with its last
  // arc removed.
  const ByteBuffer named = OidOf("1.2.804.2.1.1.1.1.3.1.1.2.0");
  const ByteBuffer good_curve = ExplicitCurve(Curves()[0], false);
  const struct {
    const char* what;
    ByteBuffer parameters;
  } kCases[] = {
      {"unknown named curve", EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.1.2")})},
      {"not a curve identifier", EncodeSequence({OidOf("1.2.840.113549.1.7.1")})},
      {"dke of 63 bytes", EncodeSequence({named, EncodeOctetString(ByteBuffer(63))})},
      {"element after the dke",
       EncodeSequence({named, EncodeOctetString(DefaultPackedSBox()), EncodeNull()})},
      {"empty sequence", EncodeSequence({})},
      {"a = 2", EncodeSequence({ExplicitCurve(Curves()[0], false, true, 2)})},
      {"integer instead of parameters", EncodeInteger(5)},
  };
  // Each case is expected to fail somewhere in decoding: an unknown or foreign identifier, a dke
  // of 63 bytes, an extra element, an empty sequence, a = 2, or a bare INTEGER in place of a
  // sequence.
  for (const auto& t : kCases) {
    EXPECT_EQ(Decode(AlgorithmId(oid::kDstu4145LittleEndian, t.parameters)), nullptr) << t.what;
  }
  // Every truncation of good parameters is read within its bounds (the sanitizers watch); the
  // codec clamps lengths that run past the data, so some truncations still decode, and those
  // write an encoding that decodes to itself.
  const ByteBuffer full = AlgorithmId(oid::kDstu4145LittleEndian, EncodeSequence({good_curve}));
  for (size_t cut = 0; cut < full.size(); ++cut) {
    const ByteBuffer truncated(full.span().first(cut));
    if (std::unique_ptr<TsmAlgorithm> algorithm = Decode(truncated)) {
      // The first re-encoding need not equal the truncated input. It only has to be a fixed point
      // of decoding followed by encoding.
      const ByteBuffer again = algorithm->Encode();
      std::unique_ptr<TsmAlgorithm> second = Decode(again);
      ASSERT_NE(second, nullptr) << cut;
      EXPECT_EQ(HexOf(second->Encode()), HexOf(again)) << cut;
    }
  }
}

// A signature algorithm object for the vector's curve, named or explicit, in one byte order.
std::unique_ptr<TsmAlgorithm> DstuAlgorithm(const std::string& curve, bool big_endian, bool named,
                                            std::span<const uint8_t> dke = {}) {
  // The curve name is parsed as the index into Curves().
  const Record& c = Curves()[std::stoul(curve)];
  // The named form uses the identifier from the polynomial-basis table row of degree m; the
  // explicit form writes the full curve in the requested byte order.
  ByteBuffer definition = named ? OidOf(FindDstu4145Curve(std::stoi(Field(c, "m")), 1)->oid)
                                : ExplicitCurve(c, big_endian);
  ByteBuffer parameters = dke.empty() ? EncodeSequence({definition})
                                      : EncodeSequence({definition, EncodeOctetString(dke)});
  return Decode(
      AlgorithmId(big_endian ? oid::kDstu4145BigEndian : oid::kDstu4145LittleEndian, parameters));
}

// The content of a DER OCTET STRING.
ByteBuffer Unwrapped(const ByteBuffer& octet_string) {
  size_t pos = 0;
  ByteBuffer content;
  // EXPECT rather than ASSERT is used because this helper returns a value, and ASSERT can only be
  // used in functions that return void.
  EXPECT_TRUE(ReadOctetString(octet_string, pos, content));
  return content;
}

// The four combinations of byte order and curve form. A signature made in any variant must verify
// in all of them.
struct Variant {
  const char* name;
  bool big_endian;
  bool named;
};
const Variant kVariants[] = {
    {"LE named", false, true},
    {"LE explicit", false, false},
    {"BE named", true, true},
    {"BE explicit", true, false},
};

TEST(Dstu4145PublicKey, KnownAnswersVerifyInEveryVariant) {
  for (const char* curve : {"0", "6"}) {
    const Record& v = Vector(curve);
    // l is ceil(m / 8), the byte length of the compressed point: 21 for curve 0 and 33 for curve
    // 6.
    const size_t l = (std::stoul(Field(Curves()[std::stoul(curve)], "m")) + 7) / 8;
    const ByteBuffer compressed_le = LittleEndian(Field(v, "compressed"), l);
    const ByteBuffer hash = Hex(Field(v, "hash"));
    const ByteBuffer signature_le = Hex(Field(v, "signature"));
    for (const Variant& variant : kVariants) {
      SCOPED_TRACE(std::string(variant.name) + " curve " + curve);
      // The vector data is little-endian. Big-endian variants reverse whole byte strings, key and
      // signature alike.
      const auto order = [&](const ByteBuffer& b) { return variant.big_endian ? Reversed(b) : b; };
      std::unique_ptr<TsmAlgorithm> algorithm =
          DstuAlgorithm(curve, variant.big_endian, variant.named);
      ASSERT_NE(algorithm, nullptr);
      ASSERT_TRUE(algorithm->SetMode(kModeVerify));
      ASSERT_TRUE(algorithm->SetKey(EncodeOctetString(order(compressed_le))));
      const ByteBuffer signature = order(signature_le);
      EXPECT_TRUE(algorithm->VerifyHash(hash, signature));
      // A signature is accepted both raw and wrapped in an OCTET STRING.
      EXPECT_TRUE(algorithm->VerifyHash(hash, EncodeOctetString(signature)));
      ByteBuffer changed = signature;
      // One bit is flipped about a third of the way in, inside the first half of the signature.
      changed[changed.size() / 3] ^= 0x04;
      EXPECT_FALSE(algorithm->VerifyHash(hash, changed));
      ByteBuffer other_hash = hash;
      other_hash[0] ^= 0x80;  // the low m bits count: byte 31 lies beyond 163 bits
      EXPECT_FALSE(algorithm->VerifyHash(other_hash, signature));

      // The key object verifies through Apply with the hash followed by the signature.
      ByteBuffer joined = hash;
      joined.Append(signature);
      ByteBuffer nothing;
      // In verify mode Apply writes no output; its return value alone says whether the signature
      // holds.
      EXPECT_TRUE(AsDstu(algorithm).Key().Apply(joined, nothing));
    }
  }
}

TEST(Dstu4145PublicKey, AcceptanceAsCertificatesNeedIt) {
  const Record& v = Vector("0");
  const ByteBuffer compressed = LittleEndian(Field(v, "compressed"), 21);
  ByteBuffer off_curve;
  // Some x has no point on the curve; find one by trying.
  for (uint8_t x = 2; off_curve.empty(); ++x) {
    ByteBuffer candidate = compressed;
    candidate[0] = x;
    std::unique_ptr<TsmAlgorithm> probe = DstuAlgorithm("0", false, true);
    ASSERT_TRUE(probe->SetMode(kModeVerify));
    if (!probe->SetKey(EncodeOctetString(candidate))) off_curve = candidate;
    ASSERT_LT(x, 200);
  }
  ByteBuffer trailing = EncodeOctetString(compressed);
  // A zero byte is appended after an otherwise well-formed OCTET STRING.
  trailing.Append(0);
  // "19 bytes in all" counts 17 content bytes plus tag and length, against 21 content bytes for a
  // valid key. In "x of degree m", an 8 followed by 40 zero digits is 2^163, one bit past the
  // field's 163 bits, yet it still fits in 21 bytes.
  const struct {
    const char* what;
    ByteBuffer key;
    bool accepted;
  } kCases[] = {
      {"the vector's key", EncodeOctetString(compressed), true},
      {"19 bytes in all", EncodeOctetString(ByteBuffer(compressed.span().first(17))), false},
      {"raw point, no OCTET STRING", compressed, false},
      {"bytes after the OCTET STRING", trailing, false},
      {"point longer than 72 bytes", EncodeOctetString(ByteBuffer(73)), false},
      {"x without a point", EncodeOctetString(off_curve), false},
      {"x of degree m", EncodeOctetString(LittleEndian("8" + std::string(40, '0'), 21)), false},
  };
  for (const auto& t : kCases) {
    std::unique_ptr<TsmAlgorithm> algorithm = DstuAlgorithm("0", false, true);
    ASSERT_TRUE(algorithm->SetMode(kModeVerify));
    EXPECT_EQ(algorithm->SetKey(t.key), t.accepted) << t.what;
  }
  // Without a mode there is no key to set.
  std::unique_ptr<TsmAlgorithm> modeless = DstuAlgorithm("0", false, true);
  EXPECT_FALSE(modeless->SetKey(EncodeOctetString(compressed)));
}

// These parameters decode, but SetKey must refuse a key on them: the 571-bit curve, whether given
// as NULL or by name, and a normal-basis curve.
TEST(Dstu4145PublicKey, CurvesTheLibraryCannotLoadAreRefused) {
  const ByteBuffer key = EncodeOctetString(LittleEndian(Field(Vector("0"), "compressed"), 21));
  const struct {
    const char* what;
    ByteBuffer parameters;
  } kCases[] = {
      {"NULL (571 bits)", EncodeNull()},
      {"named 571", EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.1.2.11")})},
      {"named normal basis", EncodeSequence({OidOf("1.2.804.2.1.1.1.1.3.1.2.2.0")})},
  };
  for (const auto& t : kCases) {
    std::unique_ptr<TsmAlgorithm> algorithm =
        Decode(AlgorithmId(oid::kDstu4145LittleEndian, t.parameters));
    ASSERT_NE(algorithm, nullptr) << t.what;
    ASSERT_TRUE(algorithm->SetMode(kModeVerify));
    EXPECT_FALSE(algorithm->SetKey(key)) << t.what;
  }
}

TEST(Dstu4145Signature, SignsAndVerifiesAcrossVariants) {
  const Record& v = Vector("6");
  // For this curve the private key takes 32 bytes and the compressed point 33.
  const ByteBuffer d_le = LittleEndian(Field(v, "d"), 32);
  const ByteBuffer compressed_le = LittleEndian(Field(v, "compressed"), 33);
  const ByteBuffer data = ByteBuffer::FromText("signed attributes");
  // One state serves every signer and is freed at the end; its tag has no effect.
  RandHandle state = RandCreate(7);
  for (const Variant& signer_variant : kVariants) {
    SCOPED_TRACE(signer_variant.name);
    const auto order = [&](const ByteBuffer& b, bool big_endian) {
      return big_endian ? Reversed(b) : b;
    };
    std::unique_ptr<TsmAlgorithm> signer =
        DstuAlgorithm("6", signer_variant.big_endian, signer_variant.named);
    ASSERT_NE(signer, nullptr);
    // Signing takes its random values from this state.
    EXPECT_TRUE(signer->SetRandState(state));
    ASSERT_TRUE(signer->SetMode(kModeSign));
    // The private key as a DER INTEGER and as raw bytes in the variant's order.
    for (const ByteBuffer& private_key : {EncodeBigInteger(BigInteger::FromHex(Field(v, "d"))),
                                          order(d_le, signer_variant.big_endian)}) {
      ASSERT_TRUE(signer->SetKey(private_key));
      ByteBuffer signature;
      ASSERT_TRUE(signer->Apply(data, signature));
      // 2 x 33 bytes for the named curve, 2 x 32 (the length of n) for the explicit one.
      EXPECT_EQ(signature.size(), signer_variant.named ? 68u : 66u);

      for (const Variant& verifier_variant : kVariants) {
        std::unique_ptr<TsmAlgorithm> verifier =
            DstuAlgorithm("6", verifier_variant.big_endian, verifier_variant.named);
        ASSERT_TRUE(verifier->SetMode(kModeVerify));
        ASSERT_TRUE(
            verifier->SetKey(EncodeOctetString(order(compressed_le, verifier_variant.big_endian))));
        // The signer's output is wrapped in an OCTET STRING. The raw value is taken out and
        // reversed when the signer's and verifier's byte orders differ.
        ByteBuffer value = Unwrapped(signature);
        if (signer_variant.big_endian != verifier_variant.big_endian) value = Reversed(value);
        EXPECT_TRUE(verifier->VerifyData(data, value)) << "verified as " << verifier_variant.name;
        // Different data must fail verification with the same signature.
        EXPECT_FALSE(verifier->VerifyData(ByteBuffer::FromText("other attributes"), value));
      }
    }
  }
  RandFree(state);
}

// A signature is taken raw or wrapped in an OCTET STRING. About one raw signature in 500 starts
// with the OCTET STRING tag and a short-form length longer than the rest, which must not make it a
// wrapped one.
TEST(Dstu4145Signature, ARawSignatureThatStartsWithTheOctetStringTagVerifies) {
  const Record& v = Vector("6");
  const ByteBuffer data = ByteBuffer::FromText("signed attributes");
  RandHandle state = RandCreate(11);
  std::unique_ptr<TsmAlgorithm> signer = DstuAlgorithm("6", false, false);
  ASSERT_NE(signer, nullptr);
  EXPECT_TRUE(signer->SetRandState(state));
  ASSERT_TRUE(signer->SetMode(kModeSign));
  ASSERT_TRUE(signer->SetKey(LittleEndian(Field(v, "d"), 32)));
  std::unique_ptr<TsmAlgorithm> verifier = DstuAlgorithm("6", false, false);
  ASSERT_TRUE(verifier->SetMode(kModeVerify));
  ASSERT_TRUE(verifier->SetKey(EncodeOctetString(LittleEndian(Field(v, "compressed"), 33))));
  const auto looks_wrapped = [](const ByteBuffer& raw) {
    // A raw signature looks wrapped when it starts with tag 0x04 followed by a short-form length
    // greater than the number of bytes after it.
    return raw.size() > 2 && raw[0] == 0x04 && raw[1] < 0x80 && raw[1] > raw.size() - 2;
  };
  ByteBuffer raw;
  // The loop stops at the first such signature. With about one signature in 500 qualifying, 20000
  // attempts leave little chance of finding none.
  for (int attempt = 0; attempt < 20000 && !looks_wrapped(raw); ++attempt) {
    ByteBuffer signature;
    ASSERT_TRUE(signer->Apply(data, signature));
    raw = Unwrapped(signature);
  }
  RandFree(state);
  ASSERT_TRUE(looks_wrapped(raw)) << "no such signature in 20000";
  // The verifier must read the value as raw and not try to unwrap it, while still accepting the
  // properly wrapped form.
  EXPECT_TRUE(verifier->VerifyData(data, raw));
  EXPECT_TRUE(verifier->VerifyData(data, EncodeOctetString(raw)));
}

TEST(Dstu4145Signature, HashUsesTheParametersSBox) {
  ByteBuffer dke = DefaultPackedSBox();
  std::swap(dke[0], dke[8]);  // rows 1 and 2 trade their first entries
  const Record& v = Vector("0");
  const ByteBuffer data = ByteBuffer::FromText("content");

  // The signer hashes with the altered table. Only a verifier given the same table accepts, which
  // shows the dke feeds the hash.
  std::unique_ptr<TsmAlgorithm> signer = DstuAlgorithm("0", false, true, dke);
  ASSERT_TRUE(signer->SetMode(kModeSign));
  ASSERT_TRUE(signer->SetKey(EncodeBigInteger(BigInteger::FromHex(Field(v, "d")))));
  ByteBuffer signature;
  ASSERT_TRUE(signer->Apply(data, signature));

  const ByteBuffer key = EncodeOctetString(LittleEndian(Field(v, "compressed"), 21));
  for (bool same_dke : {true, false}) {
    std::unique_ptr<TsmAlgorithm> verifier =
        same_dke ? DstuAlgorithm("0", false, true, dke) : DstuAlgorithm("0", false, true);
    ASSERT_TRUE(verifier->SetMode(kModeVerify));
    ASSERT_TRUE(verifier->SetKey(key));
    EXPECT_EQ(verifier->VerifyData(data, signature), same_dke);
  }
}

TEST(Dstu4145Signature, ModesAndProperties) {
  std::unique_ptr<TsmAlgorithm> algorithm = DstuAlgorithm("0", false, true);
  ASSERT_NE(algorithm, nullptr);
  EXPECT_EQ(algorithm->TypeCode(), 28);
  // The mask holds exactly two bits, for verify and sign; every other mode is refused below.
  EXPECT_EQ(algorithm->SupportedModes(), (1u << kModeVerify) | (1u << kModeSign));
  for (int mode : {kModeDecrypt, kModeEncrypt, kModeVerifyPublic, kModeEncryptPublic, kModeHash}) {
    EXPECT_FALSE(algorithm->SetMode(mode)) << mode;
  }
  TaDSTU4145_Abstract& key = AsDstu(algorithm).Key();
  // 30 is binary 11110, bits 1 to 4, so the key object supports four modes.
  EXPECT_EQ(key.SupportedModes(), 30u);
  EXPECT_EQ(key.Oid(), oid::kDstu4145LittleEndian);
  EXPECT_EQ(key.TypeCode(), 28);
  // CompanionClass returns a factory, and calling it makes a fresh object of the paired class.
  EXPECT_EQ(key.CompanionClass()()->Oid(), oid::kDstu4145LittleEndian);
  EXPECT_NE(dynamic_cast<TaDSTU4145_Abstract*>(algorithm->CompanionClass()().get()), nullptr);
  std::unique_ptr<TsmIdentifiedObject> key_copy = key.Clone();
  // The copy keeps the concrete little-endian class, not just the abstract base.
  EXPECT_NE(dynamic_cast<TaDSTU4145_Little_Endian*>(key_copy.get()), nullptr);

  // Signing needs a private key; verification needs a key.
  ASSERT_TRUE(algorithm->SetMode(kModeSign));
  ByteBuffer out;
  EXPECT_FALSE(algorithm->Apply(ByteBuffer::FromText("x"), out));
  EXPECT_FALSE(algorithm->VerifyHash(ByteBuffer(32), ByteBuffer(42)));
  // A small value such as 5 is enough as a private key for signing to succeed.
  ASSERT_TRUE(algorithm->SetKey(Hex("05")));
  EXPECT_TRUE(algorithm->Apply(ByteBuffer::FromText("x"), out));
  // ResetKey drops the key, so signing fails again.
  algorithm->ResetKey();
  EXPECT_FALSE(algorithm->Apply(ByteBuffer::FromText("x"), out));
}

}  // namespace
}  // namespace quillon::ackseal
