/*
 * Turns a DSTU 4145 key pair into a soft-token description and writes such descriptions to a token
 * file. CurveOf takes the curve fields either from the standard-curve table, for a named curve, or
 * from the key's explicit parameters. TokenSpecOf adds the compressed base point, computed by a
 * key object of the key's byte-order variant, together with the private key. WriteTokenFile makes
 * one record per description and saves them all in one call.
 */
#include "tools/demo_token/demo_token.h"

#include <memory>
#include <span>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "ackseal/gostcrypto/dstu4145_key.h"
#include "foundation/error.h"

namespace quillon::ackseal {

namespace {

// Copies the span into an owned vector, keeping the byte order.
std::vector<uint8_t> Vector(std::span<const uint8_t> bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Copies the bytes last to first, so {1, 2, 3} becomes {3, 2, 1}.
std::vector<uint8_t> Reversed(std::span<const uint8_t> bytes) {
  return std::vector<uint8_t>(bytes.rbegin(), bytes.rend());
}

token::TokenCurve CurveOf(const Dstu4145KeyPair& key) {
  token::TokenCurve curve;
  if (key.params.IsNamed()) {
    const Dstu4145StandardCurve* row =
        FindDstu4145Curve(key.params.NamedDegree(), key.params.NamedBasis());
    // A named curve that the table lacks has no fields to copy, so no spec can be built.
    if (row == nullptr) throw Error("The key's curve is not a standard curve");
    curve.m = static_cast<uint32_t>(row->m);
    curve.k1 = static_cast<uint32_t>(row->k1);
    curve.k2 = static_cast<uint32_t>(row->k2);
    curve.k3 = static_cast<uint32_t>(row->k3);
    curve.a = static_cast<uint32_t>(row->a);
    // The table holds b and n as hexadecimal text; parsing it and calling ToBytes gives the same
    // byte layout the explicit branch gets from ec.n.
    curve.b = Vector(BigInteger::FromHex(row->b).ToBytes());
    curve.n = Vector(BigInteger::FromHex(row->n).ToBytes());
  } else {
    const TDSTU4145_ecBinary& ec = *key.params.ExplicitCurve();
    curve.m = static_cast<uint32_t>(ec.field.m);
    // LibraryTerms fills the three k terms through its out-parameters.
    ec.field.LibraryTerms(curve.k1, curve.k2, curve.k3);
    curve.a = static_cast<uint32_t>(ec.a);
    // The octet string is in the variant's order; the token file wants the number.
    curve.b = key.big_endian ? Vector(ec.b) : Reversed(ec.b);
    // n is already a number, so only b needs the byte-order choice above.
    curve.n = Vector(ec.n.ToBytes());
  }
  return curve;
}

}  // namespace

token::SoftTokenSpec TokenSpecOf(const Dstu4145KeyPair& key) {
  token::SoftTokenSpec spec;
  spec.curve = CurveOf(key);
  std::unique_ptr<TaDSTU4145_Abstract> key_object;
  // The key object's variant must match the key's byte order, because it reads the parameters and
  // the key in that order.
  if (key.big_endian) {
    key_object = std::make_unique<TaDSTU4145_Big_Endian>();
  } else {
    key_object = std::make_unique<TaDSTU4145_Little_Endian>();
  }
  // The parameters and the key must be in the key object before it can give the base point below;
  // a refused mode or key stops the conversion.
  key_object->SetParameters(key.params);
  if (!key_object->SetMode(kModeEncrypt) ||
      !key_object->SetKey(EncodeBigInteger(key.private_key))) {
    throw Error("The curve library refuses the key");
  }
  // The base point is stored reversed from what the key object returns, for both variants.
  spec.curve.base_point = Reversed(key_object->CompressedBasePoint());
  spec.big_endian = key.big_endian;
  // The private key goes in as ToBytes lays it out, whatever the variant.
  spec.private_key = Vector(key.private_key.ToBytes());
  return spec;
}

void WriteTokenFile(const std::string& path, const std::vector<token::SoftTokenSpec>& specs) {
  std::vector<token::TokenRecord> records;
  // Records keep the order of specs, one each.
  for (const token::SoftTokenSpec& spec : specs) records.push_back(token::MakeTokenRecord(spec));
  // All records are saved together; a failed save throws with the path.
  if (!token::SaveTokenFile(path, records)) throw Error("Cannot write " + path);
}

}  // namespace quillon::ackseal
