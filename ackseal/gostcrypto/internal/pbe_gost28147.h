#pragma once
// Ta12pGOST28147 ("PBE-GOST34311-GOST28147", 1.3.6.1.4.1.5898.3.10): password-based GOST 28147-89
// in gamma with feedback. Apply derives a 32-byte key (purpose 1) and an 8-byte initial vector
// (purpose 2) with the PKCS #12 key derivation over GOST 34.311 (u = 32, v = 128) from the
// password, the salt and the iteration count, then runs as Tgost28147cbc with the default S-box.
// Parameters: SEQUENCE { salt OCTET STRING, iterations INTEGER }.

#include <span>
#include <string>
#include <string_view>

#include "gost28147_algorithms.h"

namespace quillon::ackseal {

class Ta12pGOST28147 : public TGost28147Algorithm {
 public:
  uint16_t Oid() const override;
  int TypeCode() const override { return 31; }
  std::string DisplayName() const override { return "PBE-GOST34311-GOST28147"; }

  // The password, as a text in the ANSI code page.
  void SetPassword(std::string_view password);
  // The same, given as bytes; any length.
  bool SetKey(DerData password) override;
  void ResetKey() override;
  // iterations must be at least 1.
  bool SetParameters(std::span<const uint8_t> salt, int iterations);
  const ByteBuffer& Salt() const { return salt_; }
  int Iterations() const { return iterations_; }

 protected:
  int EngineMode() const override;
  bool PrepareEngine(TGOST28147& engine, ByteBuffer& iv) override;
  bool DecodeParameters(DerData data, size_t& pos) override;
  ByteBuffer EncodeParameters() const override;

 private:
  ByteBuffer password_;  // big-endian 16-bit characters and two zero bytes
  bool has_password_ = false;
  ByteBuffer salt_;
  int iterations_ = 0;
};

}  // namespace quillon::ackseal
