/*
 * Reads and writes DSTU 4145 key parameters. These are either NULL, standing for the 571-bit
 * polynomial-basis curve, or a SEQUENCE of a named-curve identifier or an explicit binary curve,
 * followed by an optional packed S-box (DKE). Each decoder reads from a copy of the position and
 * commits its result and the position only when the whole structure has closed. Encoding writes
 * the DKE when it was given or when it differs from the default, so decoded parameters come back
 * the same.
 */
#include "ackseal/gostcrypto/dstu4145_params.h"

#include <algorithm>

#include "ackseal/asn1/der_tags.h"
#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "ackseal/gostcrypto/gost_sbox.h"

namespace quillon::ackseal {

namespace {

// Degrees and terms beyond this are no binary field anyone uses; they only bound the values.
constexpr int32_t kMaxDegree = 0xFFFF;

bool ReadTerm(DerData data, size_t& pos, int m, int& term) {
  int32_t value = 0;
  // A reduction term must lie strictly between 0 and the degree m.
  if (!ReadInteger(data, pos, value) || value <= 0 || value >= m) return false;
  term = value;
  return true;
}

bool DecodeBinaryField(DerData data, size_t& pos, TDSTU4145_BinaryField& field) {
  size_t p = pos;
  ASN1Frame frame;
  int32_t m = 0;
  // The degree must be 2 to kMaxDegree.
  if (!OpenSequence(data, p, frame) || !ReadInteger(data, p, m) || m <= 1 || m > kMaxDegree) {
    return false;
  }
  TDSTU4145_BinaryField result;
  result.m = m;
  // Without a polynomial the field has no terms, which Basis reads as an optimal normal basis. A
  // SEQUENCE here is a pentanomial with three distinct terms; otherwise a single INTEGER is a
  // trinomial's term.
  if (MoreElements(data, p, frame)) {
    ASN1Frame pentanomial;
    if (OpenSequence(data, p, pentanomial)) {
      for (int i = 0; i < 3; ++i) {
        if (!ReadTerm(data, p, m, result.terms[i])) return false;
      }
      if (!CloseFrame(data, p, pentanomial)) return false;
      if (result.terms[0] == result.terms[1] || result.terms[1] == result.terms[2] ||
          result.terms[0] == result.terms[2]) {
        return false;
      }
      result.term_count = 3;
    } else {
      if (!ReadTerm(data, p, m, result.terms[0])) return false;
      result.term_count = 1;
    }
  }
  if (!CloseFrame(data, p, frame)) return false;
  field = result;
  pos = p;
  return true;
}

ByteBuffer EncodeBinaryField(const TDSTU4145_BinaryField& field) {
  ByteBuffer polynomial;
  if (field.term_count == 1) {
    polynomial = EncodeInteger(field.terms[0]);
  } else if (field.term_count == 3) {
    polynomial = EncodeSequence({EncodeInteger(field.terms[0]), EncodeInteger(field.terms[1]),
                                 EncodeInteger(field.terms[2])});
  }
  return EncodeSequence({EncodeInteger(field.m), polynomial});
}

}  // namespace

int TDSTU4145_BinaryField::Basis() const {
  // Zero terms mean an optimal normal basis; one or three mean a polynomial basis.
  return term_count == 0 ? kBasisOptimalNormal : kBasisPolynomial;
}

void TDSTU4145_BinaryField::LibraryTerms(uint32_t& k1, uint32_t& k2, uint32_t& k3) const {
  // Unused slots stay zero and sort to the end: a trinomial term 9 gives 9, 0, 0, and pentanomial
  // terms {2, 10, 6} give 10, 6, 2.
  int sorted[3] = {0, 0, 0};
  std::copy_n(terms, term_count, sorted);
  std::sort(sorted, sorted + 3, std::greater<int>());
  k1 = static_cast<uint32_t>(sorted[0]);
  k2 = static_cast<uint32_t>(sorted[1]);
  k3 = static_cast<uint32_t>(sorted[2]);
}

bool DecodeEcBinary(DerData data, size_t& pos, TDSTU4145_ecBinary& curve) {
  size_t p = pos;
  ASN1Frame frame;
  if (!OpenSequence(data, p, frame)) return false;
  TDSTU4145_ecBinary result;
  ASN1Frame version;
  // The [0] version is optional; when absent, result.version stays unset.
  if (OpenContextTag(data, p, 0, version)) {
    int32_t value = 0;
    if (!ReadInteger(data, p, value) || !CloseFrame(data, p, version)) return false;
    result.version = value;
  }
  // a starts at -1 so that a failed read cannot pass the 0-or-1 check.
  int32_t a = -1;
  if (!DecodeBinaryField(data, p, result.field) || !ReadInteger(data, p, a) || a < 0 || a > 1 ||
      !ReadOctetString(data, p, result.b) || !ReadBigInteger(data, p, result.n)) {
    return false;
  }
  result.a = a;
  // The base point is an OCTET STRING or a NULL. A NULL leaves it empty, which the key reads as
  // having no base point, so verification can proceed without signing.
  if (!ReadOctetString(data, p, result.base_point)) {
    if (!ReadNull(data, p)) return false;
    result.base_point.Clear();
  }
  if (!CloseFrame(data, p, frame)) return false;
  curve = std::move(result);
  pos = p;
  return true;
}

ByteBuffer EncodeEcBinary(const TDSTU4145_ecBinary& curve) {
  ByteBuffer version;
  // The version is written only when it was present, and an empty base point goes back out as
  // NULL, matching what the decoder accepts.
  if (curve.version) version = EncodeExplicit(0, EncodeInteger(*curve.version));
  const ByteBuffer base_point =
      curve.base_point.empty() ? EncodeNull() : EncodeOctetString(curve.base_point);
  return EncodeSequence({version, EncodeBinaryField(curve.field), EncodeInteger(curve.a),
                         EncodeOctetString(curve.b), EncodeBigInteger(curve.n), base_point});
}

bool TDSTU4145Params::Decode(DerData data, size_t& pos) {
  size_t p = pos;
  // NULL selects the 571-bit polynomial curve with the default S-box, recorded as not given.
  if (ReadNull(data, p)) {
    SetNamedCurve(571, kBasisPolynomial);
    dke_.Clear();
    dke_given_ = false;
    pos = p;
    return true;
  }
  ASN1Frame frame;
  if (!OpenSequence(data, p, frame)) return false;
  std::optional<TDSTU4145_ecBinary> curve;
  const Dstu4145StandardCurve* named = nullptr;
  uint16_t index = kUnknownOid;
  // A named-curve identifier must match a table row; anything else must parse as an explicit
  // curve.
  if (oid_registry::ReadOidIndex(data, p, index)) {
    named = FindDstu4145CurveByOid(index);
    if (named == nullptr) return false;
  } else {
    curve.emplace();
    if (!DecodeEcBinary(data, p, *curve)) return false;
  }
  ByteBuffer dke;
  const bool dke_given = MoreElements(data, p, frame);
  // A DKE must be an OCTET STRING of exactly kPackedSBoxSize bytes.
  if (dke_given && (!ReadOctetString(data, p, dke) || dke.size() != kPackedSBoxSize)) {
    return false;
  }
  if (!CloseFrame(data, p, frame)) return false;

  // Nothing changes until the frame has closed, so a failed decode leaves the previous parameters
  // intact.
  if (named != nullptr) {
    SetNamedCurve(named->m, named->basis);
  } else {
    explicit_curve_ = std::move(curve);
  }
  dke_ = std::move(dke);
  dke_given_ = dke_given;
  pos = p;
  return true;
}

ByteBuffer TDSTU4145Params::Encode() const {
  ByteBuffer curve;
  if (explicit_curve_) {
    curve = EncodeEcBinary(*explicit_curve_);
  } else if (const Dstu4145StandardCurve* named = FindDstu4145Curve(m_, basis_)) {
    curve = oid_registry::Encoding(oid_registry::IndexOf(named->oid));
  }
  const ByteBuffer sbox = SBox();
  ByteBuffer dke;
  // The DKE is written when it was given, or when the S-box in use differs from the default.
  if (dke_given_ || !(sbox == DefaultPackedSBox())) dke = EncodeOctetString(sbox);
  return EncodeSequence({curve, dke});
}

ByteBuffer TDSTU4145Params::SBox() const {
  // An empty DKE means the default packed S-box.
  return dke_.empty() ? DefaultPackedSBox() : dke_;
}

void TDSTU4145Params::SetNamedCurve(int m, int basis) {
  m_ = m;
  basis_ = basis;
  explicit_curve_.reset();
}

bool TDSTU4145Params::SetSBox(std::span<const uint8_t> dke) {
  // An empty span clears the DKE back to the default, not given; any other length than
  // kPackedSBoxSize is refused and changes nothing.
  if (!dke.empty() && dke.size() != kPackedSBoxSize) return false;
  dke_ = ByteBuffer(dke);
  dke_given_ = !dke.empty();
  return true;
}

}  // namespace quillon::ackseal
