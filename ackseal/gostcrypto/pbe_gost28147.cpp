/*
 * Implements the password-based GOST 28147 cipher object. The password is kept in PKCS #12 form,
 * and the salt and iteration count come from SetParameters or from DER parameters. PrepareEngine
 * derives the key and IV from all three just before the engine runs. These setters may be called
 * in any order, but PrepareEngine fails until there is both a password and an iteration count of
 * at least 1.
 */
#include "pbe_gost28147.h"

#include <string>

#include "ackseal/asn1/der_reader.h"
#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "crypto/gost/gost28147_engine.h"
#include "foundation/secret.h"

#include "pkcs12_kdf.h"

namespace quillon::ackseal {

namespace {

constexpr uint16_t kPbeOid = oid_registry::IndexOf("1.3.6.1.4.1.5898.3.10");
static_assert(kPbeOid != kUnknownOid);

}  // namespace

uint16_t Ta12pGOST28147::Oid() const {
  return kPbeOid;
}

int Ta12pGOST28147::EngineMode() const {
  // Only the two cipher modes map to an engine mode; any other mode gives -1.
  if (Mode() == kModeDecrypt) return TGOST28147::kFeedbackDecrypt;
  if (Mode() == kModeEncrypt) return TGOST28147::kFeedbackEncrypt;
  return -1;
}

void Ta12pGOST28147::SetPassword(std::string_view password) {
  password_ = Pkcs12Password(password);
  has_password_ = true;
}

bool Ta12pGOST28147::SetKey(DerData password) {
  // The raw bytes are read as ANSI text and converted, and the temporary copy is wiped afterwards.
  std::string text(password.begin(), password.end());
  SetPassword(text);
  Wipe(text);
  return true;
}

void Ta12pGOST28147::ResetKey() {
  password_.Clear();
  has_password_ = false;
}

bool Ta12pGOST28147::SetParameters(std::span<const uint8_t> salt, int iterations) {
  if (iterations < 1) return false;
  salt_ = ByteBuffer(salt);
  iterations_ = iterations;
  return true;
}

bool Ta12pGOST28147::PrepareEngine(TGOST28147& engine, ByteBuffer& iv) {
  // iterations_ starts at 0, so this check also refuses an object whose parameters were never set.
  if (!has_password_ || iterations_ < 1) return false;
  TaGOST34311 hash;
  if (!hash.SetMode(kModeHash)) return false;
  ByteBuffer key;
  // Both derivations use the same hash object and inputs and differ only in the purpose byte, so
  // the key and the IV are separate outputs of the derivation.
  if (!Pkcs12DeriveKey(hash, password_, salt_, iterations_, kPkcs12KeyMaterial, gost28147::kKeySize,
                       key) ||
      !Pkcs12DeriveKey(hash, password_, salt_, iterations_, kPkcs12InitialVector,
                       gost28147::kBlockSize, iv)) {
    return false;
  }
  return engine.SetSBox(DefaultSBox()) && engine.SetKey(key);
}

bool Ta12pGOST28147::DecodeParameters(DerData data, size_t& pos) {
  // Decoding works on a local position and commits it only on success, so a failed decode leaves
  // pos where it was. SetParameters also refuses iteration counts below 1 at this point.
  size_t p = pos;
  ASN1Frame frame;
  ByteBuffer salt;
  int32_t iterations = 0;
  if (!OpenSequence(data, p, frame) || !ReadOctetString(data, p, salt) ||
      !ReadInteger(data, p, iterations) || !CloseFrame(data, p, frame) ||
      !SetParameters(salt, iterations)) {
    return false;
  }
  pos = p;
  return true;
}

ByteBuffer Ta12pGOST28147::EncodeParameters() const {
  // Writes the same SEQUENCE { salt, iterations } shape that DecodeParameters reads.
  return EncodeSequence({EncodeOctetString(salt_), EncodeInteger(iterations_)});
}

}  // namespace quillon::ackseal
