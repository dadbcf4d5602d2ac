/*
 * Runs the GOST 28147-89 algorithm classes on top of TGOST28147. The setters only check and store
 * the key, S-box and vector. Each Apply builds a fresh engine, lets PrepareEngine load it, feeds
 * the vector when the engine mode takes one, and then processes the data block by block. The MAC
 * class reads out the engine state instead of the blocks. The derivation class hashes its key
 * material into the engine key.
 */
#include "gost28147_algorithms.h"

#include <algorithm>
#include <array>

#include "ackseal/asn1/der_reader.h"
#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "crypto/gost/gost28147_engine.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

namespace {

// Resolved at compile time; the static_assert below stops the build if the registry lacks any of
// these identifiers.
constexpr uint16_t kEcbOid = oid_registry::IndexOf("1.3.6.1.4.1.5898.3.1");
constexpr uint16_t kOfbOid = oid_registry::IndexOf("1.3.6.1.4.1.5898.3.2");
constexpr uint16_t kCbcOid = oid_registry::IndexOf("1.3.6.1.4.1.5898.3.3");
constexpr uint16_t kMacOid = oid_registry::IndexOf("1.3.6.1.4.1.5898.3.4");
constexpr uint16_t kKdpOid = oid_registry::IndexOf("1.3.6.1.4.1.19398.1.1.1.2");
static_assert(kEcbOid != kUnknownOid && kOfbOid != kUnknownOid && kCbcOid != kUnknownOid &&
              kMacOid != kUnknownOid && kKdpOid != kUnknownOid);

// The engine mode of each algorithm mode: decrypt, encrypt.
int Select(int mode, uint8_t decrypt, uint8_t encrypt) {
  // Any other mode, such as sign or verify, gives -1, which Apply rejects.
  if (mode == kModeDecrypt) return decrypt;
  if (mode == kModeEncrypt) return encrypt;
  return -1;
}

// Mirrors the engine's own rule, so Apply knows to send the initial vector as the first block.
bool TakesIv(int engine_mode) {
  return engine_mode == TGOST28147::kGamma || engine_mode == TGOST28147::kGammaDecrypt ||
         engine_mode == TGOST28147::kFeedbackEncrypt || engine_mode == TGOST28147::kFeedbackDecrypt;
}

}  // namespace

bool TGost28147Algorithm::SetKey(DerData key) {
  if (key.size() != gost28147::kKeySize) return false;
  key_ = ByteBuffer(key);
  return true;
}

bool TGost28147Algorithm::SetSBox(std::span<const uint8_t> sbox) {
  if (!gost28147::IsValidSBox(sbox)) return false;
  sbox_ = ByteBuffer(sbox);
  return true;
}

bool TGost28147Algorithm::SetIV(std::span<const uint8_t> iv) {
  if (iv.size() != gost28147::kBlockSize) return false;
  iv_ = ByteBuffer(iv);
  return true;
}

bool TGost28147Algorithm::PrepareEngine(TGOST28147& engine, ByteBuffer& iv) {
  if (!engine.SetSBox(sbox_) || !engine.SetKey(key_)) return false;
  iv = iv_;
  return true;
}

bool TGost28147Algorithm::Apply(DerData data, ByteBuffer& result) {
  const int engine_mode = EngineMode();
  // Empty data passes this check and yields an empty result once the engine is loaded.
  if (engine_mode < 0 || data.size() % kBlockSize != 0) return false;
  TGOST28147 engine;
  ByteBuffer iv;
  if (!PrepareEngine(engine, iv) || !engine.SetMode(static_cast<uint8_t>(engine_mode))) {
    return false;
  }
  if (TakesIv(engine_mode)) {
    // The engine consumes the vector to seed its state; an empty or unset vector fails here.
    if (iv.size() != kBlockSize || !engine.ProcessBlock(std::span<uint8_t, 8>(iv.data(), 8))) {
      return false;
    }
  }
  // Works on a copy, so result is replaced only when every block succeeds.
  ByteBuffer out(data);
  for (size_t i = 0; i < out.size(); i += kBlockSize) {
    if (!engine.ProcessBlock(std::span<uint8_t, 8>(out.data() + i, 8))) return false;
  }
  result = std::move(out);
  return true;
}

bool TGost28147Algorithm::DecodeIvParameters(DerData data, size_t& pos) {
  if (ReadNull(data, pos)) {
    iv_.Clear();
    return true;
  }
  // Reads on a copy of the position, so pos moves only when an 8-byte OCTET STRING is accepted.
  size_t p = pos;
  ByteBuffer iv;
  if (!ReadOctetString(data, p, iv) || !SetIV(iv)) return false;
  pos = p;
  return true;
}

ByteBuffer TGost28147Algorithm::EncodeIvParameters() const {
  // Mirrors DecodeIvParameters: a missing vector is written as NULL.
  return iv_.empty() ? EncodeNull() : EncodeOctetString(iv_);
}

uint16_t Tgost28147ecb::Oid() const {
  return kEcbOid;
}
int Tgost28147ecb::EngineMode() const {
  return Select(Mode(), TGOST28147::kEcbDecrypt, TGOST28147::kEcbEncrypt);
}

uint16_t Tgost28147ofb::Oid() const {
  return kOfbOid;
}
int Tgost28147ofb::EngineMode() const {
  return Select(Mode(), TGOST28147::kGammaDecrypt, TGOST28147::kGamma);
}

uint16_t Tgost28147cbc::Oid() const {
  return kCbcOid;
}
int Tgost28147cbc::EngineMode() const {
  return Select(Mode(), TGOST28147::kFeedbackDecrypt, TGOST28147::kFeedbackEncrypt);
}

uint16_t Tgost28147mac::Oid() const {
  return kMacOid;
}
int Tgost28147mac::EngineMode() const {
  // The MAC has no direction, so only sign mode selects it.
  return Mode() == kModeSign ? TGOST28147::kMac : -1;
}

bool Tgost28147mac::Apply(DerData data, ByteBuffer& result) {
  // Unlike the base Apply, empty input fails here, because the MAC needs at least one block.
  if (data.empty() || data.size() % kBlockSize != 0 || EngineMode() < 0) return false;
  TGOST28147 engine;
  ByteBuffer unused_iv;
  if (!PrepareEngine(engine, unused_iv) || !engine.SetMode(TGOST28147::kMac)) return false;
  ByteBuffer block(kBlockSize);
  for (size_t i = 0; i < data.size(); i += kBlockSize) {
    // ProcessBlock takes a mutable span while data is read-only, so each block is copied into a
    // scratch buffer.
    std::copy(data.begin() + i, data.begin() + i + kBlockSize, block.begin());
    if (!engine.ProcessBlock(std::span<uint8_t, 8>(block.data(), 8))) return false;
  }
  std::array<uint8_t, 8> state = engine.MacState();
  // Only the first four bytes of the 8-byte state, N1 little-endian, form the MAC; the copy of the
  // state is wiped afterwards.
  result = ByteBuffer(state.data(), kMacSize);
  Wipe(state);
  return true;
}

uint16_t TUAGOST28147KDP::Oid() const {
  return kKdpOid;
}
int TUAGOST28147KDP::EngineMode() const {
  return Select(Mode(), TGOST28147::kEcbDecrypt, TGOST28147::kEcbEncrypt);
}

bool TUAGOST28147KDP::SetKey(DerData material) {
  // Accepted at any length and kept; the cipher key is derived from it at every Apply.
  material_ = ByteBuffer(material);
  has_material_ = true;
  return true;
}

void TUAGOST28147KDP::ResetKey() {
  material_.Clear();
  has_material_ = false;
}

bool TUAGOST28147KDP::PrepareEngine(TGOST28147& engine, ByteBuffer& iv) {
  if (!has_material_) return false;
  // One table feeds both the hash and the engine: the object's S-box if set, else the default
  // 128-byte table.
  const ByteBuffer sbox = SBox().empty() ? DefaultSBox() : SBox();
  TaGOST34311 hash;
  hash.SetSBox(sbox);
  ByteBuffer key;
  // The key is GOST 34.311(material followed by extra), 32 bytes, which is exactly the engine's
  // key size.
  if (!hash.HashInit() || !hash.HashUpdate(material_) || !hash.HashUpdate(extra_) ||
      !hash.HashFinal(key)) {
    return false;
  }
  // ECB takes no vector, so none is returned.
  iv.Clear();
  return engine.SetSBox(sbox) && engine.SetKey(key);
}

}  // namespace quillon::ackseal
