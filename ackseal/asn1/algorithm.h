#pragma once
// Algorithm objects: an AlgorithmIdentifier (SEQUENCE of the identifier and optional parameters)
// plus the operations of the algorithm in its current mode. The operations here are the defaults
// of an algorithm that can do nothing; concrete algorithms override what they support.

#include <cstdint>
#include <memory>
#include <string>

#include "ackseal/asn1/asn1_primitive.h"

namespace quillon::ackseal {

// The random-number state of the random generator, handed to signature algorithms.
class RandomState;
using RandHandle = RandomState*;

// Algorithm modes; SupportedModes() has bit (1 << mode) set for each mode an algorithm offers.
inline constexpr int kModeDecrypt = 1;
inline constexpr int kModeEncrypt = 2;  // sign, for key algorithms
inline constexpr int kModeVerifyPublic = 3;
inline constexpr int kModeEncryptPublic = 4;
inline constexpr int kModeVerify = 5;  // signature algorithms
inline constexpr int kModeSign = 6;    // signature algorithms; MAC for GOST 28147
inline constexpr int kModeHash = 7;
inline constexpr int kMaxMode = 7;

class TsmAlgorithm : public TsmIdentifiedObject {
 public:
  // Decodes an AlgorithmIdentifier whose identifier is this class's Oid(); the parameters, when
  // present, go to DecodeParameters and must fill the rest of the SEQUENCE. A class without an
  // identifier (kUnknownOid) decodes nothing.
  bool Decode(DerData data, size_t& pos) override;
  // SEQUENCE of the identifier and EncodeParameters(); without parameters when the object was
  // decoded from an identifier that had none. Empty for kUnknownOid.
  ByteBuffer Encode() const override;

  // A clone as an algorithm (null when the registered class is not one).
  std::unique_ptr<TsmAlgorithm> CloneAlgorithm() const;

  virtual int TypeCode() const { return 0; }
  virtual std::string DisplayName() const { return "UNDEF"; }
  // The operation of the current mode.
  virtual bool Apply(DerData data, ByteBuffer& result);
  // Hash data, then verify signature over the hash.
  virtual bool VerifyData(DerData data, DerData signature);
  virtual bool VerifyHash(DerData hash, DerData signature);
  virtual bool SetKey(DerData key);
  virtual ByteBuffer Parameter1() const { return {}; }
  virtual ByteBuffer Parameter2() const { return {}; }
  virtual void ResetKey() {}
  // Accepted when mode is 0 to kMaxMode and its bit is set in SupportedModes().
  virtual bool SetMode(int mode);
  virtual uint32_t SupportedModes() const { return 0; }
  // The class of the related algorithm (TUndefinedAlgorithm by default).
  virtual ObjectFactory CompanionClass() const;
  virtual int IntegerProperty() const { return 0; }
  virtual bool SetRandState(RandHandle handle);
  // The two AlgorithmIdentifier encodings are identical.
  virtual bool SameAlgorithm(const TsmAlgorithm& other) const;
  virtual std::string TextProperty() const { return {}; }

  int Mode() const { return mode_; }
  bool ParametersAbsent() const { return parameters_absent_; }
  void SetParametersAbsent(bool absent) { parameters_absent_ = absent; }

 protected:
  // Reads the parameter element at pos, the last of the data, and keeps it only when all of it
  // was read. By default it is kept as it is and written back unchanged.
  virtual bool DecodeParameters(DerData data, size_t& pos);
  // The parameter element; empty for none.
  virtual ByteBuffer EncodeParameters() const;

 private:
  int mode_ = 0;
  bool parameters_absent_ = false;
  ByteBuffer raw_parameters_;
};

// An algorithm without identifier or operations: the companion of algorithms that have none.
class TUndefinedAlgorithm : public TsmAlgorithm {
 public:
  uint16_t Oid() const override { return kUnknownOid; }
};

// Algorithms whose parameters are NULL: written as 05 00, read as NULL or absent (and then
// written without parameters again).
class TNullParamsAlgorithm : public TsmAlgorithm {
 protected:
  bool DecodeParameters(DerData data, size_t& pos) override { return ReadNull(data, pos); }
  ByteBuffer EncodeParameters() const override { return EncodeNull(); }
};

// The AlgorithmIdentifier at pos as an object of the class registered for its identifier; null
// when the identifier is unknown, its class is no algorithm class or decoding fails.
std::unique_ptr<TsmAlgorithm> DecodeAlgorithmIdentifier(DerData data, size_t& pos);

}  // namespace quillon::ackseal
