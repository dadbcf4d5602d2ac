/*
 * Makes DSTU 4145 key pairs on the standard binary curves through the curve library, and
 * DER-encodes X.509 certificates signed with them. MakeDstu4145KeyPair loads a curve row into a
 * library context and either takes the private key given or generates one. It then computes and
 * compresses the public point, and stores the curve as a named curve or with explicit parameters.
 * Library numbers are least significant byte first; the big-endian variant reverses every octet
 * string it stores. A certificate is built in three steps: EncodeTbsCertificate encodes the body,
 * the issuer's Sign signs those bytes, and AssembleCertificate joins the body, algorithm and
 * signature, which ToPem can wrap as text.
 */
#include "ackseal/x509/certificate_builder.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/lib4145_library.h"
#include "foundation/error.h"
#include "foundation/mime_coder.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

namespace {

// A context of the curve library, released on every way out.
class Lib4145ContextGuard {
 public:
  explicit Lib4145ContextGuard(L4145Context context) : context_(context) {}
  ~Lib4145ContextGuard() {
    // Context 0 means the library gave none, so there is nothing to release.
    if (context_ != 0) {
      Lib4145Function<decltype(&DeleteCryptoContext)>("DeleteCryptoContext")(context_);
    }
  }
  Lib4145ContextGuard(const Lib4145ContextGuard&) = delete;
  Lib4145ContextGuard& operator=(const Lib4145ContextGuard&) = delete;
  L4145Context get() const { return context_; }

 private:
  L4145Context context_;
};

// Big-endian bytes as a number record of the library (least significant byte first).
L4145Number ToNumber(std::span<const uint8_t> big_endian) {
  // More bytes would not fit in the record's byte array.
  if (big_endian.size() > L4145_MAX_NUMBER_BYTES) throw Error("Number too long for the curve");
  L4145Number number{};
  number.length = static_cast<uint32_t>(big_endian.size());
  // For example, the big-endian bytes 01 02 become the record bytes 02 01, with length 2.
  std::reverse_copy(big_endian.begin(), big_endian.end(), number.bytes);
  return number;
}

L4145Number TableNumber(const char* hex) {
  return ToNumber(BigInteger::FromHex(hex).ToBytes());
}

// The library's bytes of a record (least significant first).
ByteBuffer LibraryBytes(const L4145Number& number) {
  return ByteBuffer(number.bytes, number.length);
}

// A table value as an octet string of length bytes, least significant byte first.
ByteBuffer LittleEndianBytes(const char* hex, size_t length) {
  // After reversal the front holds the least significant bytes, so Resize extends or cuts at the
  // most significant end. For example, "0102" with length 3 starts as 02 01 and is extended by one
  // byte.
  ByteBuffer bytes = BigInteger::FromHex(hex).ToBytes();
  std::reverse(bytes.begin(), bytes.end());
  bytes.Resize(length);
  return bytes;
}

ByteBuffer InVariantOrder(ByteBuffer little_endian, bool big_endian) {
  // The little-endian variant keeps the library's order as it is.
  if (big_endian) std::reverse(little_endian.begin(), little_endian.end());
  return little_endian;
}

void Check(int32_t result, const char* step) {
  if (result != L4145_OK) throw Error(std::string("Curve library refused ") + step);
}

ByteBuffer OidOf(std::string_view dotted) {
  // A text that does not parse and an identifier that does not encode give the same error.
  const auto oid = ObjectIdentifier::FromString(dotted);
  std::optional<ByteBuffer> encoding;
  if (oid) encoding = EncodeOid(*oid);
  if (!encoding) throw Error("Bad object identifier: " + std::string(dotted));
  return std::move(*encoding);
}

}  // namespace

uint16_t Dstu4145KeyPair::Oid() const {
  return big_endian ? oid::kDstu4145BigEndian : oid::kDstu4145LittleEndian;
}

ByteBuffer Dstu4145KeyPair::AlgorithmIdentifier() const {
  return EncodeSequence({oid_registry::Encoding(Oid()), params.Encode()});
}

// Signs through the registered signature class. The class decodes this pair's own algorithm
// identifier to learn the curve, then gets sign mode and the private key as a DER INTEGER. A
// refusal at any step becomes one Error.
ByteBuffer Dstu4145KeyPair::Sign(DerData data) const {
  std::unique_ptr<TaGOST34311_DSTU4145_Abstract> algorithm;
  if (big_endian) {
    algorithm = std::make_unique<TaGOST34311_DSTU4145_Big_Endian>();
  } else {
    algorithm = std::make_unique<TaGOST34311_DSTU4145_Little_Endian>();
  }
  const ByteBuffer identifier = AlgorithmIdentifier();
  size_t pos = 0;
  ByteBuffer signature;
  if (!algorithm->Decode(identifier, pos) || !algorithm->SetMode(kModeSign) ||
      !algorithm->SetKey(EncodeBigInteger(private_key)) || !algorithm->Apply(data, signature)) {
    throw Error("DSTU 4145 signing failed");
  }
  return signature;
}

Dstu4145KeyPair MakeDstu4145KeyPair(const Dstu4145KeySpec& spec) {
  const Dstu4145StandardCurve* row = FindDstu4145Curve(spec.m, kBasisPolynomial);
  // The row must exist and have a b value, and degree 571 is refused even when the table has it.
  if (row == nullptr || *row->b == '\0' || spec.m == 571) {
    throw Error("No standard curve of degree " + std::to_string(spec.m));
  }
  // All library functions are resolved before any context is created.
  const auto create_curve = Lib4145Function<decltype(&CreateContext4145)>("CreateContext4145");
  const auto create_rng = Lib4145Function<decltype(&CreateContext4145RNG)>("CreateContext4145RNG");
  const auto init_rng = Lib4145Function<decltype(&Init4145RNG)>("Init4145RNG");
  const auto set_parameters =
      Lib4145Function<decltype(&SetExtParameters4145)>("SetExtParameters4145");
  const auto make_public = Lib4145Function<decltype(&MakePublicKey4145)>("MakePublicKey4145");
  const auto compress = Lib4145Function<decltype(&CompressPoint4145)>("CompressPoint4145");

  // The guard releases the context on every way out, including the throws from Check below.
  Lib4145ContextGuard curve(create_curve());
  if (curve.get() == 0) throw Error("Curve library refused CreateContext4145");
  const L4145Number b = TableNumber(row->b), n = TableNumber(row->n);
  const L4145Point base{TableNumber(row->x), TableNumber(row->y)};
  Check(
      set_parameters(curve.get(), 0, 0, static_cast<uint32_t>(row->m),
                     static_cast<uint32_t>(row->k1), static_cast<uint32_t>(row->k2),
                     static_cast<uint32_t>(row->k3), static_cast<uint32_t>(row->a), &b, &n, &base),
      "SetExtParameters4145");

  L4145Number private_key{};
  L4145Point public_key{};
  // A zero private key in the spec asks for a fresh key.
  if (spec.private_key.IsZero()) {
    // A fresh key from the library's generator, seeded from the system's random source.
    Lib4145ContextGuard rng(create_rng());
    if (rng.get() == 0) throw Error("Curve library refused CreateContext4145RNG");
    uint8_t seed[8], key[32];
    if (RAND_bytes(seed, sizeof seed) != 1 || RAND_bytes(key, sizeof key) != 1) {
      throw Error("No random bytes for the key");
    }
    // The clock's tick count is passed to the generator together with the random seed and key.
    const auto now =
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const int32_t seeded = init_rng(rng.get(), seed, now, DefaultSBox().data(), key);
    // The key bytes are wiped before the result is checked, so a refusal does not leave them on
    // the stack.
    Wipe(key);
    Check(seeded, "Init4145RNG");
    Check(make_public(curve.get(), rng.get(), &private_key, &public_key), "MakePublicKey4145");
  } else {
    private_key = ToNumber(spec.private_key.ToBytes());
    // No generator context is passed when the private key is given.
    Check(make_public(curve.get(), 0, &private_key, &public_key), "MakePublicKey4145");
  }
  // The key is copied out and the library record is wiped. The copy is reversed to big-endian for
  // BigInteger::FromBytes.
  ByteBuffer d = LibraryBytes(private_key);
  Wipe(private_key);
  std::reverse(d.begin(), d.end());

  L4145Number compressed{}, compressed_base{};
  Check(compress(curve.get(), &public_key, &compressed), "CompressPoint4145");
  // The base point is compressed as well, but only the explicit curve parameters use it.
  Check(compress(curve.get(), &base, &compressed_base), "CompressPoint4145");

  Dstu4145KeyPair pair;
  pair.big_endian = spec.big_endian;
  pair.private_key = BigInteger::FromBytes(d);
  pair.public_key = EncodeOctetString(InVariantOrder(LibraryBytes(compressed), spec.big_endian));
  if (spec.explicit_curve) {
    TDSTU4145_ecBinary curve_parameters;
    curve_parameters.field.m = row->m;
    // A k2 of 0 marks a trinomial with the single term k1. Otherwise the three terms are stored as
    // k3, k2, k1.
    if (row->k2 == 0) {
      curve_parameters.field.terms[0] = row->k1;
      curve_parameters.field.term_count = 1;
    } else {
      curve_parameters.field.terms[0] = row->k3;
      curve_parameters.field.terms[1] = row->k2;
      curve_parameters.field.terms[2] = row->k1;
      curve_parameters.field.term_count = 3;
    }
    curve_parameters.a = row->a;
    curve_parameters.b =
        InVariantOrder(LittleEndianBytes(row->b, static_cast<size_t>(row->l)), spec.big_endian);
    curve_parameters.n = BigInteger::FromHex(row->n);
    curve_parameters.base_point = InVariantOrder(LibraryBytes(compressed_base), spec.big_endian);
    pair.params.SetExplicitCurve(std::move(curve_parameters));
  } else {
    pair.params.SetNamedCurve(row->m, kBasisPolynomial);
  }
  // An empty dke keeps the default S-box; a non-empty one that SetSBox refuses is an error.
  if (!spec.dke.empty() && !pair.params.SetSBox(spec.dke)) {
    throw Error("An S-box (dke) has 64 bytes");
  }
  return pair;
}

// Each entry gets its own SET, so every relative name holds one attribute, and the order of
// entries is kept.
ByteBuffer EncodeName(const std::vector<X509NameEntry>& entries) {
  std::vector<ByteBuffer> names;
  for (const X509NameEntry& entry : entries) {
    names.push_back(
        EncodeSet({EncodeSequence({OidOf(entry.type), WriteTLV(entry.tag, entry.value)})}));
  }
  return EncodeSequence(names);
}

ByteBuffer EncodeExtension(std::string_view dotted_id, bool critical, DerData value) {
  ByteBuffer flag;
  // When not critical the flag stays empty, so no BOOLEAN is written, as DER asks for the default
  // FALSE.
  if (critical) flag = EncodeBoolean(true);
  return EncodeSequence({OidOf(dotted_id), flag, EncodeOctetString(value)});
}

std::vector<ByteBuffer> SigningCertificateExtensions(DerData key_identifier) {
  // digitalSignature and nonRepudiation: bits 0 and 1, six unused bits.
  const uint8_t usage[] = {0xC0};
  return {
      EncodeExtension("2.5.29.15", true, EncodeBitString(usage, 6)),
      EncodeExtension("2.5.29.19", true, EncodeSequence(std::span<const ByteBuffer>())),
      EncodeExtension("2.5.29.14", false, EncodeOctetString(key_identifier)),
  };
}

ByteBuffer EncodeTbsCertificate(const CertificateSpec& spec, const Dstu4145KeyPair& subject,
                                DerData signature_algorithm) {
  std::vector<ByteBuffer> fields;
  // Without a version no [0] field is written, which DER reads as version 1.
  if (spec.version) fields.push_back(EncodeExplicit(0, EncodeInteger(*spec.version)));
  fields.push_back(EncodeBigInteger(spec.serial));
  fields.push_back(ByteBuffer(signature_algorithm));
  // An empty issuer is taken to mean the subject, as in a self-issued certificate.
  fields.push_back(EncodeName(spec.issuer.empty() ? spec.subject : spec.issuer));
  fields.push_back(EncodeSequence({WriteTLV(spec.not_before.tag, spec.not_before.text),
                                   WriteTLV(spec.not_after.tag, spec.not_after.text)}));
  fields.push_back(EncodeName(spec.subject));
  fields.push_back(
      EncodeSequence({subject.AlgorithmIdentifier(), EncodeBitString(subject.public_key)}));
  // The unique identifiers use the implicit context tags [1] and [2] and are left out when empty.
  if (!spec.issuer_unique_id.empty()) fields.push_back(WriteTLV(0x81, spec.issuer_unique_id));
  if (!spec.subject_unique_id.empty()) fields.push_back(WriteTLV(0x82, spec.subject_unique_id));
  if (spec.extensions) fields.push_back(EncodeExplicit(3, EncodeSequence(*spec.extensions)));
  return EncodeSequence(fields);
}

ByteBuffer AssembleCertificate(DerData tbs, DerData signature_algorithm, DerData signature,
                               uint8_t unused_bits) {
  return EncodeSequence({tbs, signature_algorithm, EncodeBitString(signature, unused_bits)});
}

ByteBuffer BuildCertificate(const CertificateSpec& spec, const Dstu4145KeyPair& subject,
                            const Dstu4145KeyPair& issuer) {
  // The same algorithm identifier goes inside the body and after it, and the issuer's key signs
  // the encoded body bytes.
  const ByteBuffer algorithm = issuer.AlgorithmIdentifier();
  const ByteBuffer tbs = EncodeTbsCertificate(spec, subject, algorithm);
  return AssembleCertificate(tbs, algorithm, issuer.Sign(tbs));
}

ByteBuffer BuildSelfSignedCertificate(const CertificateSpec& spec, const Dstu4145KeyPair& key) {
  return BuildCertificate(spec, key, key);
}

std::string ToPem(DerData der, std::string_view eol, size_t line_length) {
  const std::string base64 = Base64Coder().Encode(der);
  std::string pem = "-----BEGIN CERTIFICATE-----";
  pem += eol;
  // A line length of 0 puts all the base64 on one line. The max with 1 keeps the step from being
  // 0. With 64 and 100 characters, the lines hold 64 and 36.
  const size_t step = line_length == 0 ? std::max<size_t>(base64.size(), 1) : line_length;
  for (size_t i = 0; i < base64.size(); i += step) {
    pem += base64.substr(i, step);
    pem += eol;
  }
  pem += "-----END CERTIFICATE-----";
  pem += eol;
  return pem;
}

}  // namespace quillon::ackseal
