#pragma once
// The DSTU 4145 key algorithms: the curve parameters of a key, and the key itself, with the curve
// arithmetic done by the curve and hash library (lib4145_library.h).
//
// Modes: 1 (decrypt, private key; not implemented by the library), 2 (sign a hash with the
// private key), 3 (verify with the public key), 4 (encrypt with the public key; not implemented).
//
// Byte order: the library takes every number least significant byte first. The little-endian
// variant's octet strings (b, base point, public key, signature) are already in that order; the
// big-endian variant's are reversed on the way in and out. Integers (the order n, a private key
// given as an INTEGER) are DER, most significant byte first, and reversed for both variants.

#include <memory>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/gostcrypto/dstu4145_params.h"
#include "crypto/gost/lib4145.h"

namespace quillon::ackseal {

class TaDSTU4145_Abstract : public TsmAlgorithm {
 public:
  // Signature buffer length when the parameters give no curve to measure.
  static constexpr uint32_t kUnknownSignatureLength = 108;
  // The subjectPublicKey of a certificate holds an OCTET STRING at least this long.
  static constexpr size_t kMinPublicKeySize = 20;

  TaDSTU4145_Abstract() = default;
  // Releases the library contexts and wipes the key.
  ~TaDSTU4145_Abstract() override;

  int TypeCode() const override { return 28; }
  std::string DisplayName() const override { return "DSTU4145"; }
  uint32_t SupportedModes() const override { return 30; }  // modes 1 to 4

  // Modes 3 and 4: the public key, a DER OCTET STRING (at least kMinPublicKeySize bytes in all)
  // holding the compressed point. Modes 1 and 2: the private key, a DER INTEGER or raw bytes in
  // the variant's byte order; the public key is computed from it. Sets the curve up first.
  bool SetKey(DerData key) override;
  // Mode 2: data is the hash; the result is the signature wrapped in an OCTET STRING.
  // Mode 3: data is the 32-byte hash followed by the signature; the result is empty.
  bool Apply(DerData data, ByteBuffer& result) override;
  // The signature as an OCTET STRING or as its raw bytes.
  bool VerifyHash(DerData hash, DerData signature) override;
  void ResetKey() override;
  // The state that seeds the library's generator at curve set-up; without one a temporary state
  // is used.
  bool SetRandState(RandHandle handle) override;
  ObjectFactory CompanionClass() const override;
  // A new key object of the same class with the same parameters and no key.
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

  const TDSTU4145Params& Parameters() const { return params_; }
  // Replaces the parameters; the key and any curve set up so far are dropped.
  void SetParameters(const TDSTU4145Params& params);

  virtual bool BigEndian() const = 0;
  // The length of the signatures this key makes: twice the field's byte length for a named curve,
  // twice the byte length of n for an explicit one.
  uint32_t SignatureLength() const;
  // The base point's compressed form (library byte order) once the curve is set up.
  const ByteBuffer& CompressedBasePoint() const { return compressed_base_; }

 protected:
  bool DecodeParameters(DerData data, size_t& pos) override;
  ByteBuffer EncodeParameters() const override { return params_.Encode(); }
  virtual std::unique_ptr<TaDSTU4145_Abstract> MakeEmpty() const = 0;

 private:
  enum class KeyKind { kNone, kPublic, kPrivate };

  // Creates the contexts, seeds the generator and loads the curve, once. Throws the loader's
  // texts when the library or an export is missing; false for every other failure.
  bool SetUpCurve();
  bool SeedGenerator();
  bool LoadCurve();
  void ReleaseContexts();
  // Bytes of the encoding in the library's order.
  ByteBuffer ToLibraryOrder(std::span<const uint8_t> bytes) const;

  TDSTU4145Params params_;
  RandHandle rand_ = nullptr;
  L4145Context curve_ = 0;
  L4145Context rng_ = 0;
  bool set_up_ = false;
  ByteBuffer compressed_base_;
  KeyKind key_kind_ = KeyKind::kNone;
  L4145Point public_key_{};
  L4145Number private_key_{};
};

class TaDSTU4145_Little_Endian : public TaDSTU4145_Abstract {
 public:
  uint16_t Oid() const override { return oid::kDstu4145LittleEndian; }
  bool BigEndian() const override { return false; }

 protected:
  std::unique_ptr<TaDSTU4145_Abstract> MakeEmpty() const override {
    return std::make_unique<TaDSTU4145_Little_Endian>();
  }
};

class TaDSTU4145_Big_Endian : public TaDSTU4145_Abstract {
 public:
  uint16_t Oid() const override { return oid::kDstu4145BigEndian; }
  bool BigEndian() const override { return true; }

 protected:
  std::unique_ptr<TaDSTU4145_Abstract> MakeEmpty() const override {
    return std::make_unique<TaDSTU4145_Big_Endian>();
  }
};

}  // namespace quillon::ackseal
