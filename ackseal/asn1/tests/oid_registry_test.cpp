/*
 * Checks the OID registry: the sorted table of identifiers with their dotted text, DER encoding
 * and optional class name, and the run-time binding of classes to indices. Lookups go every way
 * between arcs, dotted text, class name, index and encoding, and each must round-trip. kUnknownOid
 * answers anything not in the table and yields empty results, while the index after it is out of
 * range altogether. Classes are bound and unbound with RegisterClass, and Create returns a
 * placeholder for entries with no class.
 */
#include "ackseal/asn1/oid_registry.h"

#include <gtest/gtest.h>

#include <set>

#include "ackseal/asn1/asn1_primitive.h"
#include "foundation/error.h"
#include "testsupport/hex.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;
using testing::HexOf;

// These checks run at compile time, which needs IndexOf to be usable in a constant expression.
static_assert(kUnknownOid == 382);
static_assert(oid::kSignedData == oid_registry::IndexOf("1.2.840.113549.1.7.2"));
static_assert(oid::kSignedData + 0 != kUnknownOid);

// The identifiers of the signing path and the system's own, with the classes bound to them.
const struct {
  const char* class_name;
  const char* dotted;
} kTellingRows[] = {
    {"TaGOST34311", "1.2.804.2.1.1.1.1.2.1"},
    {"TaGOST34311_DSTU4145_Little_Endian", "1.2.804.2.1.1.1.1.3.1.1"},
    {"TaGOST34311_DSTU4145_Big_Endian", "1.2.804.2.1.1.1.1.3.1.1.1.1"},
    {"TctData", "1.2.840.113549.1.7.1"},
    {"TctSignedData", "1.2.840.113549.1.7.2"},
    {"TctTSTInfo", "1.2.840.113549.1.9.16.1.4"},
    {"Ta_contentType", "1.2.840.113549.1.9.3"},
    {"Ta_messageDigest", "1.2.840.113549.1.9.4"},
    {"Ta_signingTime", "1.2.840.113549.1.9.5"},
    {"Ta_counterSignature", "1.2.840.113549.1.9.6"},
    {"Ta_signingCertificate", "1.2.840.113549.1.9.16.2.12"},
    {"Ta_signatureTimeStampToken", "1.2.840.113549.1.9.16.2.14"},
    {"Ta_binarySigningTime", "1.2.840.113549.1.9.16.2.46"},
    {"TMicrosoftTimeStampRequest", "1.3.6.1.4.1.311.3.2.1"},
    {"Ta_tokenRef", "1.3.6.1.4.1.5898.2.2"},
    {"Ta_SenderEmail", "1.3.6.1.4.1.5898.2.3"},
    {"Ta_RecipientEmail", "1.3.6.1.4.1.5898.2.4"},
    {"Tgost28147ecb", "1.3.6.1.4.1.5898.3.1"},
    {"Tgost28147ofb", "1.3.6.1.4.1.5898.3.2"},
    {"Tgost28147cbc", "1.3.6.1.4.1.5898.3.3"},
    {"Tgost28147mac", "1.3.6.1.4.1.5898.3.4"},
    {"TUAGOST28147KDP", "1.3.6.1.4.1.19398.1.1.1.2"},
    {"Ta12pGOST28147", "1.3.6.1.4.1.5898.3.10"},
    {"TceSboxId", "1.3.6.1.4.1.5898.5.1"},
    {"TVorlantEmailCertAssociation", "1.3.6.1.4.1.5898.5.5.1"},
    {"Tna_commonName", "2.5.4.3"},
    {"TceKeyUsage", "2.5.29.15"},
};

TEST(OidRegistry, FindsEntriesBothWays) {
  for (const auto& row : kTellingRows) {
    // The result of FromString is dereferenced without a check, so every dotted text in the rows
    // must parse.
    const uint16_t index = oid_registry::Lookup(*ObjectIdentifier::FromString(row.dotted));
    ASSERT_NE(index, kUnknownOid) << row.dotted;
    EXPECT_EQ(oid_registry::IndexOf(row.dotted), index) << row.dotted;
    EXPECT_EQ(oid_registry::IndexOfClassName(row.class_name), index) << row.class_name;
    EXPECT_EQ(oid_registry::ClassName(index), row.class_name);
    EXPECT_EQ(oid_registry::Identifier(index).ToString(), row.dotted);
  }
  // Encoding gives the whole element: tag 06, length 09, then the nine content bytes.
  EXPECT_EQ(HexOf(oid_registry::Encoding(oid::kSignedData)), "06092A864886F70D010702");
}

// Lookup matches whole identifiers only, so a registered prefix or a registered extension does not
// make a shorter or longer identifier match.
TEST(OidRegistry, ComparesWholeIdentifiers) {
  const struct {
    const char* dotted;
    bool registered;
  } cases[] = {
      {"1.2.840.113549.1.9", true},
      {"1.2.840.113549.1.9.0", true},
      {"1.2.840.113549.1.9.99", false},
      {"1.2.840.113549.1.9.0.0", false},
      {"1.2.840", false},
      {"1.2.3", false},
      {"2.5.29.37.0", true},
      {"2.16.840.1.113730.3.1.216", true},
  };
  for (const auto& c : cases) {
    const uint16_t index = oid_registry::Lookup(*ObjectIdentifier::FromString(c.dotted));
    EXPECT_EQ(index != kUnknownOid, c.registered) << c.dotted;
    if (c.registered) {
      EXPECT_EQ(oid_registry::Identifier(index).ToString(), c.dotted);
    }
  }
  // A prefix is its own entry and sorts right before its first extension.
  EXPECT_EQ(oid_registry::IndexOf("1.2.840.113549.1.9") + 1,
            oid_registry::IndexOf("1.2.840.113549.1.9.0"));
  // An empty arc list matches nothing.
  EXPECT_EQ(oid_registry::Lookup(std::span<const uint32_t>()), kUnknownOid);
}

TEST(OidRegistry, EveryEntryRoundTrips) {
  std::set<std::string_view> names;
  size_t named = 0;
  // Every table entry must survive the text, encoding and index round trips, and no two entries
  // may share a class name; entries with an empty name are skipped.
  for (uint16_t i = 0; i < kOidCount; ++i) {
    EXPECT_EQ(oid_registry::Identifier(i).ToString(), kOidTable[i].dotted);
    const ByteBuffer encoding = oid_registry::Encoding(i);
    size_t pos = 0;
    uint16_t back = kUnknownOid;
    ASSERT_TRUE(oid_registry::ReadOidIndex(encoding, pos, back)) << kOidTable[i].dotted;
    EXPECT_EQ(back, i);
    EXPECT_EQ(oid_registry::IndexOf(kOidTable[i].dotted), i);
    if (!kOidTable[i].class_name.empty()) {
      ++named;
      // insert reports false for a name already seen, which flags the duplicate.
      EXPECT_TRUE(names.insert(kOidTable[i].class_name).second) << kOidTable[i].class_name;
    }
  }
  EXPECT_EQ(named, names.size());
}

TEST(OidRegistry, UnknownIndexHasNothing) {
  EXPECT_TRUE(oid_registry::Encoding(kUnknownOid).empty());
  EXPECT_TRUE(oid_registry::Arcs(kUnknownOid).empty());
  EXPECT_TRUE(oid_registry::ClassName(kUnknownOid).empty());
  EXPECT_EQ(oid_registry::IndexOfClassName(""), kUnknownOid);
  EXPECT_EQ(oid_registry::IndexOfClassName("TNoSuchClass"), kUnknownOid);
  // Each malformed text fails: empty, a single arc, an empty arc, a leading or trailing dot, a
  // non-digit, and the arc 2^32, one past the largest 32-bit value.
  for (const char* bad : {"", "1", "1..2", "1.2.", ".1.2", "1.a", "1.2.4294967296"}) {
    EXPECT_EQ(oid_registry::IndexOf(bad), kUnknownOid) << bad;
  }
  // Well-formed but unregistered identifiers read as kUnknownOid.
  const ByteBuffer unknown = Hex("06 02 2A 03");
  size_t pos = 0;
  uint16_t index = 0;
  // Starting index at 0 shows that the call overwrote it, and success here sets an unknown
  // identifier apart from a malformed one.
  ASSERT_TRUE(oid_registry::ReadOidIndex(unknown, pos, index));
  EXPECT_EQ(index, kUnknownOid);
}

// Borrows kTstInfo only for BindsClasses; it reads nothing and writes nothing.
class TTestObject : public TsmIdentifiedObject {
 public:
  bool Decode(DerData, size_t&) override { return false; }
  ByteBuffer Encode() const override { return {}; }
  uint16_t Oid() const override { return oid::kTstInfo; }
};

TEST(OidRegistry, BindsClasses) {
  const uint16_t index = oid::kTstInfo;
  // The test needs kTstInfo unbound at the start and leaves it unbound at the end.
  EXPECT_FALSE(oid_registry::IsImplemented(index));
  // Unbound entries and the unknown index give the placeholder, which decodes nothing.
  for (uint16_t i : {index, kUnknownOid}) {
    auto placeholder = oid_registry::Create(i);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(dynamic_cast<TsmIdentifiedObjectUnimplemented*>(placeholder.get()), nullptr);
    const ByteBuffer data = Hex("05 00");
    size_t pos = 0;
    EXPECT_FALSE(placeholder->Decode(data, pos));
  }
  // kUnknownOid + 1 lies past the table, where there is neither a class nor a placeholder.
  EXPECT_EQ(oid_registry::ClassOf(kUnknownOid + 1), nullptr);
  EXPECT_EQ(oid_registry::Create(kUnknownOid + 1), nullptr);
  // The unknown index cannot take a class, so RegisterClass raises Error.
  EXPECT_THROW(oid_registry::RegisterClass(kUnknownOid, &MakeObject<TTestObject>), Error);

  oid_registry::RegisterClass<TTestObject>(index);
  EXPECT_TRUE(oid_registry::IsImplemented(index));
  EXPECT_NE(dynamic_cast<TTestObject*>(oid_registry::Create(index).get()), nullptr);
  // Binding null removes the class again, so IsImplemented turns false.
  oid_registry::RegisterClass(index, nullptr);
  EXPECT_FALSE(oid_registry::IsImplemented(index));
}

TEST(OidRegistry, PeeksTheIdentifierOfASequence) {
  const struct {
    const char* what;
    const char* input;
    bool ok;
    uint16_t index;
  } cases[] = {
      {"algorithm identifier", "30 0E 06 0A 2A 86 24 02 01 01 01 01 02 01 05 00", true,
       oid::kGost34311},
      {"indefinite", "30 80 06 0A 2A 86 24 02 01 01 01 01 02 01 00 00", true, oid::kGost34311},
      {"unregistered", "30 04 06 02 2A 03", true, kUnknownOid},
      {"empty sequence", "30 00", false, 0},
      {"no identifier first", "30 03 02 01 01", false, 0},
      {"not a sequence", "31 04 06 02 2A 03", false, 0},
  };
  for (const auto& c : cases) {
    uint16_t index = 0;
    // The peek starts at offset 0 and accepts indefinite lengths. An unregistered identifier still
    // succeeds with kUnknownOid, while an empty SEQUENCE, a first element that is not an
    // identifier, or a SET all fail.
    EXPECT_EQ(oid_registry::PeekSequenceOid(Hex(c.input), 0, index), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(index, c.index) << c.what;
    }
  }
}

}  // namespace
}  // namespace quillon::ackseal
