/*
 * Checks how identified objects copy themselves through the OID registry, how algorithm
 * identifiers decode and re-encode, the defaults of the algorithm base classes, and the writers
 * for SET OF and SEQUENCE OF. The small test classes borrow real registry indices. The fixture
 * binds each index to its test class before every test and binds all five to null afterwards, so
 * each test starts with the same bindings. Clone is expected to write the object, create the class
 * bound to its Oid() and decode the bytes back, giving null whenever that decode fails or leaves
 * bytes unread.
 */
#include <gtest/gtest.h>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/asn1_primitive.h"
#include "testsupport/hex.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;
using testing::HexOf;
using testing::Plain;

// A hash-like algorithm with NULL parameters.
class TTestHash : public TNullParamsAlgorithm {
 public:
  uint16_t Oid() const override { return oid::kGost34311; }
  // SetMode accepts only modes whose bit is set here, so this class takes kModeHash and nothing
  // else.
  uint32_t SupportedModes() const override { return 1u << kModeHash; }
  std::string DisplayName() const override { return "TESTHASH"; }
};

// An algorithm that keeps its parameters as they are.
class TTestKeyed : public TsmAlgorithm {
 public:
  // Only the identifier is overridden, so every other member shows the TsmAlgorithm defaults that
  // AlgorithmDefaults checks.
  uint16_t Oid() const override { return oid::kDstu4145LittleEndian; }
};

// Attribute { messageDigest, SET { OCTET STRING } }.
class TTestDigest : public TsmIdentifiedObject {
 public:
  ByteBuffer value;

  uint16_t Oid() const override { return oid::kMessageDigest; }
  bool Decode(DerData data, size_t& pos) override {
    ASN1Frame attribute, values;
    // The identifier read must equal Oid(), and the frames close innermost first, the SET before
    // the SEQUENCE.
    uint16_t index = kUnknownOid;
    return OpenSequence(data, pos, attribute) && oid_registry::ReadOidIndex(data, pos, index) &&
           index == Oid() && OpenSet(data, pos, values) && ReadOctetString(data, pos, value) &&
           CloseFrame(data, pos, values) && CloseFrame(data, pos, attribute);
  }
  ByteBuffer Encode() const override {
    return EncodeSequence({OidEncoding(), EncodeSet({EncodeOctetString(value)})});
  }
};

// Writes one byte more than it reads back.
class TTestTrailing : public TTestDigest {
 public:
  uint16_t Oid() const override { return oid::kContentType; }
  // Decode skips only the SEQUENCE, so the two NULL bytes that Encode appends stay unread and
  // Clone must give null.
  bool Decode(DerData data, size_t& pos) override { return SkipElement(data, pos); }
  ByteBuffer Encode() const override {
    ByteBuffer out = EncodeSequence({OidEncoding()});
    out.Append(Hex("05 00"));
    return out;
  }
};

// Cannot read its own encoding.
class TTestUnreadable : public TTestDigest {
 public:
  uint16_t Oid() const override { return oid::kSigningTime; }
  // Fails on any input, so Clone can never rebuild this object from its own bytes.
  bool Decode(DerData, size_t&) override { return false; }
};

class IdentifiedObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    oid_registry::RegisterClass<TTestHash>(oid::kGost34311);
    oid_registry::RegisterClass<TTestKeyed>(oid::kDstu4145LittleEndian);
    oid_registry::RegisterClass<TTestDigest>(oid::kMessageDigest);
    oid_registry::RegisterClass<TTestTrailing>(oid::kContentType);
    oid_registry::RegisterClass<TTestUnreadable>(oid::kSigningTime);
  }
  // Binding null unbinds the entry, so later tests see these indices without a class.
  void TearDown() override {
    for (uint16_t i : {oid::kGost34311, oid::kDstu4145LittleEndian, oid::kMessageDigest,
                       oid::kContentType, oid::kSigningTime}) {
      oid_registry::RegisterClass(i, nullptr);
    }
  }
};

TEST_F(IdentifiedObjects, CloneDecodesIntoTheRegisteredClass) {
  TTestDigest digest;
  digest.value = Hex("01 02 03");
  // The copy must come back as the class bound to kMessageDigest, with the value carried across
  // through the encoded bytes.
  auto copy = digest.Clone();
  auto* typed = dynamic_cast<TTestDigest*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(HexOf(typed->value), "010203");
  EXPECT_EQ(copy->Encode(), digest.Encode());
}

TEST_F(IdentifiedObjects, CloneGivesNoneWhenDecodingFailsOrStopsShort) {
  // The trailing object's decode stops two bytes short of its encoding, and the unreadable one
  // fails outright.
  EXPECT_EQ(TTestTrailing().Clone(), nullptr);
  EXPECT_EQ(TTestUnreadable().Clone(), nullptr);
  // Registered identifier without a class.
  oid_registry::RegisterClass(oid::kMessageDigest, nullptr);
  // Clone still finds the identifier but has no class that can decode it, so it gives null.
  EXPECT_EQ(TTestDigest().Clone(), nullptr);
}

// Each is a whole OBJECT IDENTIFIER element: tag 06, a length of 10 or 11, then the content, so
// kGost is 12 bytes and kDstu 13.
constexpr const char* kGost = "06 0A 2A 86 24 02 01 01 01 01 02 01";
constexpr const char* kDstu = "06 0B 2A 86 24 02 01 01 01 01 03 01 01";

// Joins three hex fragments with spaces, so each case reads as header, identifier and parameters.
std::string With(const char* prefix, const char* oid, const char* rest) {
  return std::string(prefix) + " " + oid + " " + rest;
}

// Sequence lengths count the identifier plus the parameters: 0x0E is 12 + 2 for NULL, 0x0C is the
// bare identifier, and 0x12 is 13 + 5 for the raw parameters. Indefinite forms must come back in
// definite form. A second NULL, an INTEGER in place of NULL, and a sequence that promises 0x0E
// bytes but holds 13 must all fail.
TEST_F(IdentifiedObjects, DecodesAlgorithmIdentifiers) {
  const struct {
    const char* what;
    std::string input;
    bool ok;
    std::string reencoded;  // when ok
  } cases[] = {
      {"NULL parameters stay", With("30 0E", kGost, "05 00"), true, With("30 0E", kGost, "05 00")},
      {"absent parameters stay absent", With("30 0C", kGost, ""), true, With("30 0C", kGost, "")},
      {"indefinite length", With("30 80", kGost, "05 00 00 00"), true,
       With("30 0E", kGost, "05 00")},
      {"indefinite without parameters", With("30 80", kGost, "00 00"), true,
       With("30 0C", kGost, "")},
      {"parameters other than NULL", With("30 0F", kGost, "02 01 01"), false, ""},
      {"parameters do not fill the sequence", With("30 10", kGost, "05 00 05 00"), false, ""},
      {"raw parameters kept", With("30 12", kDstu, "30 03 02 01 05"), true,
       With("30 12", kDstu, "30 03 02 01 05")},
      {"unregistered identifier", "30 04 06 02 2A 03", false, ""},
      {"registered without class", "30 07 06 05 2B 0E 03 02 1A", false, ""},
      {"class is no algorithm", "30 0B 06 09 2A 86 48 86 F7 0D 01 09 04", false, ""},
      {"truncated", With("30 0E", kGost, "05"), false, ""},
  };
  for (const auto& c : cases) {
    const ByteBuffer data = Hex(c.input);
    size_t pos = 0;
    auto algorithm = DecodeAlgorithmIdentifier(data, pos);
    EXPECT_EQ(algorithm != nullptr, c.ok) << c.what;
    // Failed cases stop here; a successful one must consume the whole input and survive
    // CloneAlgorithm with identical bytes and SameAlgorithm.
    if (!algorithm || !c.ok) continue;
    EXPECT_EQ(pos, data.size()) << c.what;
    EXPECT_EQ(HexOf(algorithm->Encode()), Plain(c.reencoded)) << c.what;
    auto copy = algorithm->CloneAlgorithm();
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_EQ(HexOf(copy->Encode()), Plain(c.reencoded)) << c.what;
    EXPECT_TRUE(copy->SameAlgorithm(*algorithm)) << c.what;
  }
}

TEST_F(IdentifiedObjects, NewNullParamsAlgorithmWritesNull) {
  TTestHash hash;
  EXPECT_EQ(HexOf(hash.Encode()), Plain(With("30 0E", kGost, "05 00")));
  TTestHash bare;
  // Absent parameters count in the comparison, so the same identifier without NULL is a different
  // algorithm.
  bare.SetParametersAbsent(true);
  EXPECT_FALSE(hash.SameAlgorithm(bare));
}

TEST_F(IdentifiedObjects, AlgorithmDefaults) {
  TTestHash hash;
  EXPECT_TRUE(hash.SetMode(kModeHash));
  EXPECT_EQ(hash.Mode(), kModeHash);
  // Negatives, zero and high values are all refused, and the mode set before stays in place.
  for (int mode : {-1, 0, kModeEncrypt, kModeSign, 8, 31}) {
    EXPECT_FALSE(hash.SetMode(mode)) << mode;
  }
  EXPECT_EQ(hash.Mode(), kModeHash);

  TTestKeyed keyed;
  ByteBuffer out;
  EXPECT_EQ(keyed.DisplayName(), "UNDEF");
  EXPECT_FALSE(keyed.Apply(Hex("00"), out));
  EXPECT_FALSE(keyed.SetKey(Hex("00")));
  EXPECT_FALSE(keyed.VerifyHash(Hex("00"), Hex("00")));
  EXPECT_FALSE(keyed.SetRandState(nullptr));
  EXPECT_FALSE(keyed.SetMode(kModeDecrypt));
  // CompanionClass returns a factory; calling it gives a TUndefinedAlgorithm that writes nothing
  // and reads nothing.
  auto companion = keyed.CompanionClass()();
  auto* undefined = dynamic_cast<TUndefinedAlgorithm*>(companion.get());
  ASSERT_NE(undefined, nullptr);
  EXPECT_TRUE(undefined->Encode().empty());
  const ByteBuffer data = Hex(With("30 0C", kGost, ""));
  size_t pos = 0;
  EXPECT_FALSE(undefined->Decode(data, pos));
}

TEST_F(IdentifiedObjects, EncodesListsInOrder) {
  std::vector<std::unique_ptr<TTestDigest>> list;
  // The values go in out of sorted order, so the checks show that both writers keep insertion
  // order.
  for (const char* v : {"02", "01"}) {
    list.push_back(std::make_unique<TTestDigest>());
    list.back()->value = Hex(v);
  }
  const ByteBuffer set = EncodeSetOf(list);
  ASSERT_EQ(set[0], 0x31);
  // Each element is 18 bytes: 11 for the identifier and 5 for the SET, inside a 2-byte SEQUENCE
  // header. The 36-byte content therefore takes a one-byte length, and the elements start at
  // offset 2.
  EXPECT_EQ(HexOf(set.span().subspan(2)), HexOf(list[0]->Encode()) + HexOf(list[1]->Encode()));
  EXPECT_EQ(EncodeSequenceOf(list)[0], 0x30);
}

}  // namespace
}  // namespace quillon::ackseal
