#pragma once
// TaGOST34311: the GOST 34.311-95 hash of the plug-in, computed by the curve and hash library.
// The 32 bytes of a hash are used exactly as the library delivers them.

#include <span>
#include <string>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/gostcrypto/hash_primitive.h"
#include "crypto/gost/lib4145.h"

namespace quillon::ackseal {

class TaGOST34311 : public THashPrimitive {
 public:
  static constexpr int kHashSize = 32;

  TaGOST34311() = default;
  // Releases the library context and wipes the S-box.
  ~TaGOST34311() override;

  uint16_t Oid() const override { return oid::kGost34311; }
  int TypeCode() const override { return 30; }
  std::string DisplayName() const override { return "GOST34311"; }
  std::string ShortName() const override { return "gost34311"; }
  int BlockLength() const override { return 128; }
  int HashSize() const override { return kHashSize; }

  // The substitution table of the next HashInit: empty for the default table, 64 bytes packed or
  // 128 bytes (see gost_sbox.h). Any other length is kept and makes HashInit fail.
  void SetSBox(std::span<const uint8_t> sbox) { sbox_ = ByteBuffer(sbox); }
  const ByteBuffer& SBox() const { return sbox_; }

  // Create a fresh library context with the table and the default start vector. A missing library
  // or export throws the texts of lib4145_library.h; every other failure is false.
  bool HashInit() override;
  // False without a hash in progress.
  bool HashUpdate(std::span<const uint8_t> data) override;
  bool HashFinal(ByteBuffer& hash) override;

 private:
  void ReleaseContext();

  L4145Context context_ = 0;
  ByteBuffer sbox_;
};

}  // namespace quillon::ackseal
