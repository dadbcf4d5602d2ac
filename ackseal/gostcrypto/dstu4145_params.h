#pragma once
// The parameters of a DSTU 4145 key (the AlgorithmIdentifier parameters of the DSTU 4145
// algorithms):
//
//   DSTU4145Params ::= SEQUENCE { definition CHOICE { ecbinary ECBinary,
//                                                     namedCurve OBJECT IDENTIFIER },
//                                 dke OCTET STRING OPTIONAL }     -- or NULL: the 571-bit curve
//   ECBinary ::= SEQUENCE { version [0] EXPLICIT INTEGER OPTIONAL,
//                           f BinaryField, a INTEGER, b OCTET STRING, n INTEGER,
//                           bp OCTET STRING }                     -- or NULL: no base point
//   BinaryField ::= SEQUENCE { m INTEGER,
//                              CHOICE { trinomial INTEGER,
//                                       pentanomial SEQUENCE { k INTEGER, j INTEGER,
//                                                              l INTEGER } } OPTIONAL }
//
// Octet strings (b, bp) are kept exactly as encoded; their byte order is the variant's.

#include <cstdint>
#include <optional>

#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"

namespace quillon::ackseal {

struct TDSTU4145_BinaryField {
  int m = 0;
  // The terms as encoded: none (optimal normal basis), one (trinomial t^m + t^k + 1) or three,
  // k < j < l (pentanomial t^m + t^l + t^j + t^k + 1).
  int terms[3] = {};
  int term_count = 0;

  int Basis() const;
  // The terms in descending order for the curve library, zero where absent.
  void LibraryTerms(uint32_t& k1, uint32_t& k2, uint32_t& k3) const;
};

struct TDSTU4145_ecBinary {
  std::optional<int32_t> version;  // present only when the encoding had it
  TDSTU4145_BinaryField field;
  int a = 0;
  ByteBuffer b;
  BigInteger n;
  ByteBuffer base_point;  // compressed point; empty when written as NULL
};

bool DecodeEcBinary(DerData data, size_t& pos, TDSTU4145_ecBinary& curve);
ByteBuffer EncodeEcBinary(const TDSTU4145_ecBinary& curve);

// The packed S-box (dke) is 64 bytes.
class TDSTU4145Params {
 public:
  // NULL, or the SEQUENCE; an unknown named curve, a dke of another length or anything left in
  // the SEQUENCE fails. On failure the object is unchanged.
  bool Decode(DerData data, size_t& pos);
  // The SEQUENCE of the curve element (the identifier of a named curve, else the explicit curve)
  // and the dke: left out when none was given and the table equals the default one.
  ByteBuffer Encode() const;

  // Parameters NULL: the named polynomial-basis curve of degree 571.
  bool IsNamed() const { return !explicit_curve_; }
  int NamedDegree() const { return m_; }
  int NamedBasis() const { return basis_; }
  const std::optional<TDSTU4145_ecBinary>& ExplicitCurve() const { return explicit_curve_; }

  // The packed S-box: the dke held, or the default table.
  ByteBuffer SBox() const;
  bool SBoxGiven() const { return dke_given_; }

  void SetNamedCurve(int m, int basis);
  void SetExplicitCurve(TDSTU4145_ecBinary curve) { explicit_curve_ = std::move(curve); }
  // A 64-byte packed table (marked as given) or empty for the default; false for other lengths.
  bool SetSBox(std::span<const uint8_t> dke);

 private:
  int m_ = 571;
  int basis_ = 1;
  std::optional<TDSTU4145_ecBinary> explicit_curve_;
  ByteBuffer dke_;
  bool dke_given_ = false;
};

}  // namespace quillon::ackseal
