// Feeds arbitrary bytes to the DSTU 4145 readers of outside data: the key-parameter decoder, the
// curve library's point decompression (163- and 257-bit curves) and the plug-in's public-key
// acceptance. Checks the position contract of the decoder, that decoded parameters survive a
// write and a second read, and that a decompressed point compresses back to the bytes given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "ackseal/gostcrypto/dstu4145_params.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "crypto/gost/lib4145.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon::ackseal;

using quillon::testing::Check;

L4145Number TableNumber(const char* hex) {
  const ByteBuffer be = BigInteger::FromHex(hex).ToBytes();
  L4145Number number{};
  number.length = static_cast<uint32_t>(be.size());
  for (size_t i = 0; i < be.size(); ++i) number.bytes[i] = be[be.size() - 1 - i];
  return number;
}

// A curve context of the library with a recommended curve and its base point.
L4145Context CurveOf(int m) {
  const Dstu4145StandardCurve* c = FindDstu4145Curve(m, kBasisPolynomial);
  const L4145Number b = TableNumber(c->b), n = TableNumber(c->n);
  const L4145Point g{TableNumber(c->x), TableNumber(c->y)};
  const L4145Context curve = CreateContext4145();
  Check(SetExtParameters4145(curve, 0, 0, static_cast<uint32_t>(m), static_cast<uint32_t>(c->k1),
                             static_cast<uint32_t>(c->k2), static_cast<uint32_t>(c->k3),
                             static_cast<uint32_t>(c->a), &b, &n, &g) == L4145_OK);
  return curve;
}

void TryPoint(L4145Context curve, int m, const uint8_t* bytes, size_t size) {
  L4145Number compressed{};
  compressed.length = static_cast<uint32_t>(size > L4145_MAX_NUMBER_BYTES ? 73 : size);
  if (size > 0)
    std::memcpy(compressed.bytes, bytes, std::min<size_t>(size, L4145_MAX_NUMBER_BYTES));
  L4145Point point{};
  const int32_t rc = DecompressPoint4145(curve, &compressed, &point);
  Check(rc == L4145_OK || rc == L4145_ERROR_POINT || rc == L4145_ERROR_ARGUMENT);
  if (rc != L4145_OK) return;
  L4145Number again{};
  Check(CompressPoint4145(curve, &point, &again) == L4145_OK);
  const uint32_t l = static_cast<uint32_t>((m + 7) / 8);
  Check(again.length == l);
  for (uint32_t i = 0; i < L4145_MAX_NUMBER_BYTES; ++i) {
    const uint8_t given = i < compressed.length ? compressed.bytes[i] : 0;
    Check(again.bytes[i] == (i < l ? given : 0));
  }
}

void TryParameters(DerData data) {
  TDSTU4145Params params;
  size_t pos = 0;
  if (!params.Decode(data, pos)) {
    Check(pos == 0 || pos == data.size());
    return;
  }
  Check(pos > 0 && pos <= data.size());
  const ByteBuffer encoding = params.Encode();
  TDSTU4145Params second;
  size_t p = 0;
  Check(second.Decode(encoding, p) && p == encoding.size());
  Check(second.Encode() == encoding);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const L4145Context curve163 = CurveOf(163);
  static const L4145Context curve257 = CurveOf(257);
  static const bool registered = (RegisterDstu4145Classes(), true);
  Check(registered);

  const DerData data(bytes, size);
  TryParameters(data);
  TryPoint(curve163, 163, bytes, size);
  TryPoint(curve257, 257, bytes, size);

  // Public-key acceptance through the plug-in, on the 257-bit curve set up once.
  static std::unique_ptr<TsmAlgorithm> verifier = [] {
    const Dstu4145StandardCurve* c = FindDstu4145Curve(257, kBasisPolynomial);
    const ByteBuffer identifier =
        EncodeSequence({oid_registry::Encoding(oid::kDstu4145LittleEndian),
                        EncodeSequence({oid_registry::Encoding(oid_registry::IndexOf(c->oid))})});
    size_t pos = 0;
    std::unique_ptr<TsmAlgorithm> algorithm = DecodeAlgorithmIdentifier(identifier, pos);
    Check(algorithm != nullptr && algorithm->SetMode(kModeVerify));
    return algorithm;
  }();
  if (verifier->SetKey(data)) {
    Check(size >= TaDSTU4145_Abstract::kMinPublicKeySize);
    uint8_t hash[32] = {};
    Check(!verifier->VerifyHash(hash, ByteBuffer(64)));
  }
  return 0;
}
