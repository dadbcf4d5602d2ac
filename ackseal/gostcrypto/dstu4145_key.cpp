/*
 * Runs DSTU 4145 keys on the curve and hash library: exports are resolved on first use, and the
 * first SetKey creates a curve context and a generator context, seeds the generator and loads the
 * curve. The curve comes from a standard-table row or from the parameters' explicit curve. Once
 * set up, the curve is used by the key-setting, signing and verifying calls. SetParameters and the
 * destructor wipe the key and free the contexts, so new parameters always get a fresh set-up.
 * Apply and VerifyHash need SetKey to have succeeded first.
 */
#include "ackseal/gostcrypto/dstu4145_key.h"

#include <algorithm>
#include <chrono>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/lib4145_library.h"
#include "ackseal/gostcrypto/random_state.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

namespace {

// Each export is looked up on its first use and kept.
#define QUILLON_LIB4145_EXPORT(name)                                  \
  auto name##Fn() {                                                   \
    static const auto fn = Lib4145Function<decltype(&::name)>(#name); \
    return fn;                                                        \
  }
// Each line defines a NameFn() whose function-local static resolves the export once; if resolving
// throws, the static stays uninitialised and the next call tries again.
QUILLON_LIB4145_EXPORT(CreateContext4145)
QUILLON_LIB4145_EXPORT(CreateContext4145RNG)
QUILLON_LIB4145_EXPORT(Init4145RNG)
QUILLON_LIB4145_EXPORT(SetStdParameters4145)
QUILLON_LIB4145_EXPORT(SetExtParameters4145)
QUILLON_LIB4145_EXPORT(SetBasePoint4145)
QUILLON_LIB4145_EXPORT(CompressPoint4145)
QUILLON_LIB4145_EXPORT(DecompressPoint4145)
QUILLON_LIB4145_EXPORT(MakePublicKey4145)
QUILLON_LIB4145_EXPORT(MakeSignature4145)
QUILLON_LIB4145_EXPORT(TestSignature4145)
QUILLON_LIB4145_EXPORT(DeleteCryptoContext)
#undef QUILLON_LIB4145_EXPORT

constexpr size_t kHashSize = 32;
// The 571-bit curve is the library's own: its signatures are 144 bytes.
constexpr int kStdCurveDegree = 571;
constexpr uint32_t kStdCurveSignatureLength = 144;
constexpr int32_t kStdCurveId = -1;

// A number record of bytes already in the library's order; false when they do not fit.
bool ToNumber(std::span<const uint8_t> bytes, L4145Number& number) {
  // The library's number record holds at most L4145_MAX_NUMBER_BYTES bytes; longer input is
  // refused, not truncated.
  if (bytes.size() > L4145_MAX_NUMBER_BYTES) return false;
  // Zeroing first keeps bytes from an earlier value out of the unused tail.
  number = {};
  number.length = static_cast<uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), number.bytes);
  return true;
}

ByteBuffer Reversed(std::span<const uint8_t> bytes) {
  ByteBuffer out(bytes);
  std::reverse(out.begin(), out.end());
  return out;
}

// A value of the standard-curve table (hexadecimal, most significant digit first), least
// significant byte first.
bool TableNumber(const char* hex, L4145Number& number) {
  // The hex text becomes a big integer, its bytes most significant first, and these are reversed
  // into library order: bytes 01 23 go in as 23 01.
  return ToNumber(Reversed(BigInteger::FromHex(hex).ToBytes()), number);
}

// The content of a DER OCTET STRING spanning all of bytes, or none.
std::optional<ByteBuffer> WholeOctetString(DerData bytes) {
  size_t pos = 0;
  ByteBuffer content;
  // A raw value may start with the tag byte and a length longer than the rest: the reader would
  // shorten that length and take the value for a wrapped one.
  if (!ElementFits(bytes, pos) || !ReadOctetString(bytes, pos, content) || pos != bytes.size()) {
    return std::nullopt;
  }
  return content;
}

// The Windows file time: 100-nanosecond units since 1601-01-01.
uint64_t FileTimeNow() {
  constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ull;
  const auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Nanoseconds since the Unix epoch become 100-nanosecond units, offset by the Unix epoch's place
  // on the file-time scale.
  return kUnixEpochInFileTime + static_cast<uint64_t>(since_unix.count() / 100);
}

}  // namespace

TaDSTU4145_Abstract::~TaDSTU4145_Abstract() {
  // The key is wiped before the contexts are freed. Freeing can throw because the delete export is
  // resolved on first use.
  ResetKey();
  try {
    ReleaseContexts();
  } catch (...) {
    // Contexts exist only when the library loaded; a destructor must not throw in any case.
  }
}

void TaDSTU4145_Abstract::ReleaseContexts() {
  set_up_ = false;
  compressed_base_.Clear();
  const L4145Context curve = curve_, rng = rng_;
  // The fields are cleared before the deletes, so a throw part way leaves no handle that a later
  // call would delete a second time.
  curve_ = rng_ = 0;
  if (curve != 0) DeleteCryptoContextFn()(curve);
  if (rng != 0) DeleteCryptoContextFn()(rng);
}

void TaDSTU4145_Abstract::ResetKey() {
  Wipe(private_key_);
  public_key_ = {};
  key_kind_ = KeyKind::kNone;
}

void TaDSTU4145_Abstract::SetParameters(const TDSTU4145Params& params) {
  // The key and the contexts go before the new parameters are stored, so the next SetKey sets up
  // the curve for the new parameters.
  ResetKey();
  ReleaseContexts();
  params_ = params;
}

bool TaDSTU4145_Abstract::DecodeParameters(DerData data, size_t& pos) {
  // Decoding into a local leaves the current parameters and key untouched when the data is bad.
  TDSTU4145Params params;
  if (!params.Decode(data, pos)) return false;
  SetParameters(params);
  return true;
}

bool TaDSTU4145_Abstract::SetRandState(RandHandle handle) {
  rand_ = handle;
  return true;
}

ObjectFactory TaDSTU4145_Abstract::CompanionClass() const {
  // The companion hash class has the same byte order as this key.
  return BigEndian() ? &MakeObject<TaGOST34311_DSTU4145_Big_Endian>
                     : &MakeObject<TaGOST34311_DSTU4145_Little_Endian>;
}

std::unique_ptr<TsmIdentifiedObject> TaDSTU4145_Abstract::Clone() const {
  // The copy gets the parameters, the absent flag and the random-state handle, but no key and no
  // contexts; it sets up its own curve on its first SetKey.
  std::unique_ptr<TaDSTU4145_Abstract> copy = MakeEmpty();
  copy->SetParameters(params_);
  copy->SetParametersAbsent(ParametersAbsent());
  copy->rand_ = rand_;
  return copy;
}

uint32_t TaDSTU4145_Abstract::SignatureLength() const {
  // The 571-bit curve always gives 144. An explicit curve gives twice the byte length of n, so a
  // 32-byte n gives 64, and an empty n gives kUnknownSignatureLength. A named row gives 2·l, so a
  // row with m = 163 would have l = 21 and give 42.
  if (const auto& curve = params_.ExplicitCurve()) {
    if (curve->field.m == kStdCurveDegree) return kStdCurveSignatureLength;
    const size_t n_bytes = curve->n.ToBytes().size();
    return n_bytes == 0 ? kUnknownSignatureLength : static_cast<uint32_t>(2 * n_bytes);
  }
  const Dstu4145StandardCurve* named =
      FindDstu4145Curve(params_.NamedDegree(), params_.NamedBasis());
  return named == nullptr ? kUnknownSignatureLength : static_cast<uint32_t>(2 * named->l);
}

ByteBuffer TaDSTU4145_Abstract::ToLibraryOrder(std::span<const uint8_t> bytes) const {
  return BigEndian() ? Reversed(bytes) : ByteBuffer(bytes);
}

bool TaDSTU4145_Abstract::SeedGenerator() {
  RandHandle state = rand_;
  // Without a handle, a temporary state is created; it is freed on every exit, including when a
  // library call throws, because the catch frees it and rethrows.
  const bool temporary = state == nullptr;
  if (temporary) state = RandCreate(0);
  ByteBuffer seed(8), key(32);
  bool ok = false;
  try {
    // An 8-byte seed and a 32-byte key from the state, the current file time and the default S-box
    // seed the library generator; any failed step leaves ok false.
    ok = RAND_bytes(state, {seed.data(), seed.size()}) &&
         RAND_bytes(state, {key.data(), key.size()}) &&
         Init4145RNGFn()(rng_, seed.data(), FileTimeNow(), DefaultSBox().data(), key.data()) ==
             L4145_OK;
  } catch (...) {
    if (temporary) RandFree(state);
    throw;
  }
  if (temporary) RandFree(state);
  return ok;
}

bool TaDSTU4145_Abstract::LoadCurve() {
  const std::optional<TDSTU4145_ecBinary>& curve = params_.ExplicitCurve();
  const Dstu4145StandardCurve* named = nullptr;
  if (!curve) {
    named = FindDstu4145Curve(params_.NamedDegree(), params_.NamedBasis());
    if (named == nullptr) return false;
  }
  const int m = curve ? curve->field.m : named->m;
  // The 571-bit degree, whether from a table row or from an explicit curve, loads the library's
  // built-in parameters; nothing else in the curve is read.
  if (m == kStdCurveDegree) {
    return SetStdParameters4145Fn()(curve_, rng_, kStdCurveSignatureLength, kStdCurveId) ==
           L4145_OK;
  }

  uint32_t k1 = 0, k2 = 0, k3 = 0, a = 0;
  L4145Number b{}, n{};
  L4145Point base{};
  bool have_base = false;
  if (named != nullptr) {
    k1 = static_cast<uint32_t>(named->k1);
    k2 = static_cast<uint32_t>(named->k2);
    k3 = static_cast<uint32_t>(named->k3);
    a = static_cast<uint32_t>(named->a);
    // The optimal-normal-basis rows carry no values: the library refuses them by their basis.
    if (*named->b != '\0' && (!TableNumber(named->b, b) || !TableNumber(named->n, n) ||
                              !TableNumber(named->x, base.x) || !TableNumber(named->y, base.y))) {
      return false;
    }
  } else {
    // LibraryTerms gives the terms in descending order. b is an octet string, so it follows the
    // variant's byte order, while n is a DER INTEGER and is reversed for both variants.
    curve->field.LibraryTerms(k1, k2, k3);
    a = static_cast<uint32_t>(curve->a);
    if (!ToNumber(ToLibraryOrder(curve->b), b) || !ToNumber(Reversed(curve->n.ToBytes()), n)) {
      return false;
    }
  }
  // The signature length passed is the one SignatureLength reports, so the library's signatures
  // match what callers size for.
  if (SetExtParameters4145Fn()(curve_, rng_, SignatureLength(), static_cast<uint32_t>(m), k1, k2,
                               k3, a, &b, &n, nullptr) != L4145_OK) {
    return false;
  }

  // The base point goes in through its compressed form, which is kept.
  L4145Number compressed{};
  // A table row's base point is compressed by the library from x and y, while an explicit curve's
  // octet string already holds the compressed form. Both paths then decompress it, and the
  // compressed bytes are stored only after the library accepts the point.
  if (named != nullptr) {
    if (CompressPoint4145Fn()(curve_, &base, &compressed) != L4145_OK) return false;
    have_base = true;
  } else if (!curve->base_point.empty()) {
    if (!ToNumber(ToLibraryOrder(curve->base_point), compressed)) return false;
    have_base = true;
  }
  if (!have_base) return true;  // public keys can be read; signatures need a base point
  if (DecompressPoint4145Fn()(curve_, &compressed, &base) != L4145_OK ||
      SetBasePoint4145Fn()(curve_, &base, 0) != L4145_OK) {
    return false;
  }
  compressed_base_ = ByteBuffer(compressed.bytes, compressed.length);
  return true;
}

bool TaDSTU4145_Abstract::SetUpCurve() {
  // Set-up runs once per parameter set. Contexts are created only when their handle is zero, so a
  // failed attempt reuses them on retry, and set_up_ becomes true only after every step succeeds.
  if (set_up_) return true;
  if (curve_ == 0) curve_ = CreateContext4145Fn()();
  if (rng_ == 0) rng_ = CreateContext4145RNGFn()();
  if (curve_ == 0 || rng_ == 0 || !SeedGenerator() || !LoadCurve()) return false;
  set_up_ = true;
  return true;
}

bool TaDSTU4145_Abstract::SetKey(DerData key) {
  // Wiping first means any failure below leaves the object with no key.
  ResetKey();
  const int mode = Mode();
  if (mode == kModeVerifyPublic || mode == kModeEncryptPublic) {
    // A public key shorter than kMinPublicKeySize is refused before any parsing or curve set-up.
    if (key.size() < kMinPublicKeySize) return false;
    const std::optional<ByteBuffer> point = WholeOctetString(key);
    L4145Number compressed{};
    // The curve is set up only after the point parsed, because decompression needs the loaded
    // curve.
    if (!point || !ToNumber(ToLibraryOrder(*point), compressed) || !SetUpCurve()) return false;
    if (DecompressPoint4145Fn()(curve_, &compressed, &public_key_) != L4145_OK) return false;
    key_kind_ = KeyKind::kPublic;
    return true;
  }
  if (mode == kModeDecrypt || mode == kModeEncrypt) {
    size_t pos = 0;
    BigInteger integer;
    ByteBuffer value;
    // A private key that is exactly one DER INTEGER is reversed into library order whatever the
    // variant, so INTEGER 0x0123 goes in as 23 01. Any other bytes are taken raw, in the variant's
    // order.
    if (ReadBigInteger(key, pos, integer) && pos == key.size()) {
      value = Reversed(integer.ToBytes());
    } else {
      value = ToLibraryOrder(key);
    }
    if (!ToNumber(value, private_key_) || !SetUpCurve() ||
        MakePublicKey4145Fn()(curve_, 0, &private_key_, &public_key_) != L4145_OK) {
      ResetKey();
      return false;
    }
    key_kind_ = KeyKind::kPrivate;
    return true;
  }
  return false;
}

bool TaDSTU4145_Abstract::Apply(DerData data, ByteBuffer& result) {
  if (Mode() == kModeEncrypt) {
    if (key_kind_ != KeyKind::kPrivate || data.empty()) return false;
    // The buffer holds two maximum-size numbers; length goes in as the capacity and comes back as
    // the bytes written.
    uint8_t signature[2 * L4145_MAX_NUMBER_BYTES];
    uint32_t length = sizeof signature;
    const bool ok =
        MakeSignature4145Fn()(curve_, rng_, &private_key_, data.data(),
                              static_cast<uint32_t>(data.size()), signature, &length) == L4145_OK;
    // The signature is put into the variant's byte order and wrapped in an OCTET STRING; the stack
    // copy is wiped whether or not signing succeeded.
    if (ok) result = EncodeOctetString(ToLibraryOrder({signature, length}));
    Wipe(signature);
    return ok;
  }
  if (Mode() == kModeVerifyPublic) {
    // The first 32 bytes are the hash and the rest is the signature, so data of 32 bytes or fewer
    // has no signature and fails.
    if (data.size() <= kHashSize || !VerifyHash(data.first(kHashSize), data.subspan(kHashSize))) {
      return false;
    }
    result.Clear();
    return true;
  }
  return false;
}

bool TaDSTU4145_Abstract::VerifyHash(DerData hash, DerData signature) {
  // Either kind of key works here, because setting a private key also derives public_key_.
  if (key_kind_ == KeyKind::kNone || hash.empty()) return false;
  const std::optional<ByteBuffer> wrapped = WholeOctetString(signature);
  const ByteBuffer bytes = ToLibraryOrder(wrapped ? wrapped->span() : signature);
  // After unwrapping and reordering, an empty signature or one longer than two maximum-size
  // numbers is refused before the library sees it.
  if (bytes.empty() || bytes.size() > 2 * L4145_MAX_NUMBER_BYTES) return false;
  return TestSignature4145Fn()(curve_, &public_key_, hash.data(),
                               static_cast<uint32_t>(hash.size()), bytes.data(),
                               static_cast<uint32_t>(bytes.size())) == L4145_OK;
}

}  // namespace quillon::ackseal
