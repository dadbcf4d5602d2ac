#pragma once
// Hash algorithms: NULL parameters, hash mode only, and the incremental operations that the
// signing path and the key derivations use.

#include <span>
#include <string>

#include "ackseal/asn1/algorithm.h"

namespace quillon::ackseal {

class THashPrimitive : public TNullParamsAlgorithm {
 public:
  // The block length v of the PKCS #12 key derivation with this hash.
  virtual int BlockLength() const { return 64; }
  virtual int HashSize() const = 0;
  // Starts a new hash, dropping one in progress.
  virtual bool HashInit() = 0;
  virtual bool HashUpdate(std::span<const uint8_t> data) = 0;
  // A buffer of HashSize() bytes with the hash; the hash in progress ends.
  virtual bool HashFinal(ByteBuffer& hash) = 0;
  virtual std::string ShortName() const = 0;

  uint32_t SupportedModes() const override { return 1u << kModeHash; }
  // In hash mode only: HashInit, one HashUpdate and HashFinal.
  bool Apply(DerData data, ByteBuffer& result) override;
};

}  // namespace quillon::ackseal
