// Names, extensions and the DSTU 4145 algorithm identifiers, decoding into an object that
// already holds something: the new contents replace the old, and a failed decode keeps the old
// (decode_again.h).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/x509/x509_extension.h"
#include "ackseal/x509/x509_name.h"
#include "testsupport/certificate_fixture.h"
#include "testsupport/decode_again.h"

namespace quillon::ackseal {
namespace {

using testing::DecodeAgainCase;
using testing::Hex;
using testing::HexOf;
using testing::KeyOf;
using testing::kVariants;

constexpr uint32_t kKeyUsageArcs[] = {2, 5, 29, 15};
constexpr uint32_t kBasicConstraintsArcs[] = {2, 5, 29, 19};
constexpr uint32_t kUnregisteredArcs[] = {1, 2, 3, 4};
constexpr uint32_t kOtherUnregisteredArcs[] = {1, 2, 3, 5};

// Gives each case a factory that yields a fresh, default-constructed T behind the common
// TASN1Primitive base.
template <class T>
std::unique_ptr<TASN1Primitive> Make() {
  return std::make_unique<T>();
}

// Encodes a commonName attribute with a UTF8String value through the class's own Encode, so the
// inputs match the bytes that class produces.
ByteBuffer CommonName(const char* text) {
  Tna_commonName name;
  name.SetValue(kTagUtf8String, text);
  return name.Encode();
}

// Builds an Extension SEQUENCE: the OID, BOOLEAN TRUE only when critical (DER leaves out a FALSE
// flag as the default), then the value wrapped in an OCTET STRING.
ByteBuffer Extension(std::span<const uint32_t> arcs, bool critical, const ByteBuffer& value) {
  return EncodeSequence(
      {*EncodeOid(arcs), critical ? EncodeBoolean(true) : ByteBuffer(), EncodeOctetString(value)});
}

// Turns an extension into comparable text: its re-encoding in hex, plus " critical" when flagged.
// The reference dynamic_cast throws std::bad_cast if the object is not an extension.
std::string ExtensionView(const TASN1Primitive& object) {
  const auto& extension = dynamic_cast<const TX509CertificateExtension&>(object);
  return HexOf(extension.Encode()) + (extension.Critical() ? " critical" : "");
}

// Adds the CA flag and any path length to the extension view. For example, the first
// basicConstraints input gives "<hex> critical CA path 3".
std::string BasicConstraintsView(const TASN1Primitive& object) {
  const auto& extension = dynamic_cast<const TceBasicConstraints&>(object);
  const auto& length = extension.PathLength();
  return ExtensionView(object) + (extension.Ca() ? " CA" : "") +
         (length ? " path " + std::to_string(*length) : "");
}

TEST(DecodeAgain, NamesExtensionsAndAlgorithms) {
  const ByteBuffer unknown_type = *EncodeOid(kUnregisteredArcs);
  // The second RDN holds two attributes and the first holds one, so a kept or merged attribute
  // would show in the result.
  const ByteBuffer first_rdn = EncodeSet({CommonName("first")});
  const ByteBuffer second_rdn = EncodeSet({CommonName("second"), CommonName("third")});
  // Named curve, then an explicit curve with an S-box of its own: both little-endian.
  const ByteBuffer named_curve = KeyOf(kVariants[0]).AlgorithmIdentifier();
  const ByteBuffer explicit_curve = KeyOf(kVariants[2]).AlgorithmIdentifier();

  // Each case gives a name, a factory, a first encoding and a second that must replace it. It may
  // also give an encoding that must fail and keep the second's contents, and a view used for
  // comparing. For keyUsage the failing input is an INTEGER where a BIT STRING belongs; for
  // basicConstraints it is a path length of -1.
  const DecodeAgainCase cases[] = {
      {"commonName", Make<Tna_commonName>, CommonName("first"), CommonName("second")},
      {"name attribute of an unknown type", Make<Tna_Unknown>,
       EncodeSequence({unknown_type, WriteTLV(kTagUtf8String, "first")}),
       EncodeSequence({*EncodeOid(kOtherUnregisteredArcs), WriteTLV(kTagIa5String, "second")})},
      {"RelativeDistinguishedName", Make<TX509RDName>, first_rdn, second_rdn},
      {"Name", Make<TX509RDNSequence>, EncodeSequence({first_rdn}),
       EncodeSequence({second_rdn, first_rdn})},
      // Extensions fail late when their class refuses the value.
      {"keyUsage", Make<TceKeyUsage>, Extension(kKeyUsageArcs, true, EncodeBitString(Hex("80"), 7)),
       Extension(kKeyUsageArcs, false, EncodeBitString(Hex("04"), 2)),
       Extension(kKeyUsageArcs, true, EncodeInteger(5)), ExtensionView},
      {"basicConstraints", Make<TceBasicConstraints>,
       Extension(kBasicConstraintsArcs, true,
                 EncodeSequence({EncodeBoolean(true), EncodeInteger(3)})),
       Extension(kBasicConstraintsArcs, false, WriteTLV(kSequenceByte, ByteBuffer())),
       Extension(kBasicConstraintsArcs, true,
                 EncodeSequence({EncodeBoolean(true), EncodeInteger(-1)})),
       BasicConstraintsView},
      {"extension of an unknown type",
       Make<TX509CertificateExtensionUnknown>,
       Extension(kUnregisteredArcs, false, EncodeNull()),
       Extension(kOtherUnregisteredArcs, true, EncodeInteger(1)),
       {},
       ExtensionView},
      // Algorithms are not replaced by a fresh copy: they read their parameters last.
      {"DSTU 4145 signature algorithm", Make<TaGOST34311_DSTU4145_Little_Endian>, named_curve,
       explicit_curve},
      {"DSTU 4145 key algorithm", Make<TaDSTU4145_Little_Endian>, named_curve, explicit_curve},
  };
  // Runs every case through the shared replace-then-keep check.
  for (const DecodeAgainCase& c : cases) testing::ExpectDecodeReplacesAndFailureKeeps(c);
}

}  // namespace
}  // namespace quillon::ackseal
