#pragma once
// The DSTU 4145 signature algorithms with GOST 34.311: the algorithm of a certificate's public key
// and of a SignerInfo's signature. The parameters are those of the key (DSTU4145Params); the key
// object is made from them on demand and does the curve work, the hash uses the parameters' S-box
// (dke) when they give one.
//
// Modes: 5 (verify; the key object in mode 3) and 6 (generate a signature; the key object in
// mode 2).

#include <memory>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/gostcrypto/dstu4145_key.h"
#include "ackseal/gostcrypto/dstu4145_params.h"
#include "ackseal/gostcrypto/gost34311.h"

namespace quillon::ackseal {

// Signature algorithms: a hash and a key algorithm.
class TSignatureAlgorithmPrimitive : public TsmAlgorithm {
 public:
  // The hash of the data the algorithm signs, set up for this algorithm's parameters.
  virtual THashPrimitive& Hash() = 0;
};

class TaGOST34311_DSTU4145_Abstract : public TSignatureAlgorithmPrimitive {
 public:
  int TypeCode() const override { return 28; }
  std::string DisplayName() const override { return "GOST34311-DSTU4145"; }
  uint32_t SupportedModes() const override { return (1u << kModeVerify) | (1u << kModeSign); }

  // Also puts the key object into the matching key mode.
  bool SetMode(int mode) override;
  // The key object's SetKey: the public key in mode 5, the private key in mode 6.
  bool SetKey(DerData key) override;
  // Mode 6: hashes data and signs the hash; the result is the signature as an OCTET STRING.
  bool Apply(DerData data, ByteBuffer& result) override;
  bool VerifyData(DerData data, DerData signature) override;
  bool VerifyHash(DerData hash, DerData signature) override;
  void ResetKey() override;
  bool SetRandState(RandHandle handle) override;
  ObjectFactory CompanionClass() const override;

  TaGOST34311& Hash() override;
  // The key object, made from the parameters on first use.
  TaDSTU4145_Abstract& Key();
  const TDSTU4145Params& Parameters() const { return params_; }

 protected:
  bool DecodeParameters(DerData data, size_t& pos) override;
  ByteBuffer EncodeParameters() const override { return params_.Encode(); }
  virtual std::unique_ptr<TaDSTU4145_Abstract> MakeKey() const = 0;

 private:
  bool HashData(DerData data, ByteBuffer& hash);

  TDSTU4145Params params_;
  std::unique_ptr<TaDSTU4145_Abstract> key_;
  TaGOST34311 hash_;
  RandHandle rand_ = nullptr;
};

class TaGOST34311_DSTU4145_Little_Endian : public TaGOST34311_DSTU4145_Abstract {
 public:
  uint16_t Oid() const override { return oid::kDstu4145LittleEndian; }

 protected:
  std::unique_ptr<TaDSTU4145_Abstract> MakeKey() const override {
    return std::make_unique<TaDSTU4145_Little_Endian>();
  }
};

class TaGOST34311_DSTU4145_Big_Endian : public TaGOST34311_DSTU4145_Abstract {
 public:
  uint16_t Oid() const override { return oid::kDstu4145BigEndian; }

 protected:
  std::unique_ptr<TaDSTU4145_Abstract> MakeKey() const override {
    return std::make_unique<TaDSTU4145_Big_Endian>();
  }
};

// Binds the two signature classes to their identifiers in the registry. Called once at start-up,
// before any decoding.
void RegisterDstu4145Classes();

}  // namespace quillon::ackseal
