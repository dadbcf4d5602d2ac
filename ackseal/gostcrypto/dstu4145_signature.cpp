/*
 * Runs the DSTU 4145 signature algorithms: a GOST 34.311 hash of the data, then signing or
 * verifying that hash through a key object of the variant's byte order. The key object is built
 * lazily from the decoded parameters and receives the stored parameters, random state and mode.
 * Replacing the parameters drops it, so the next use rebuilds it. The parameters' given dke also
 * becomes the hash's S-box.
 */
#include "ackseal/gostcrypto/dstu4145_signature.h"

#include "ackseal/asn1/oid_registry.h"

namespace quillon::ackseal {

namespace {

// The key object's mode for a signature mode.
int KeyMode(int mode) {
  // Verify maps to the key's public-key verify mode; every other mode, sign included, maps to the
  // key's encrypt mode.
  return mode == kModeVerify ? kModeVerifyPublic : kModeEncrypt;
}

}  // namespace

TaGOST34311& TaGOST34311_DSTU4145_Abstract::Hash() {
  // Set again on every call so the S-box follows the current parameters; an empty table makes
  // HashInit use the default one.
  hash_.SetSBox(params_.SBoxGiven() ? params_.SBox() : ByteBuffer());
  return hash_;
}

TaDSTU4145_Abstract& TaGOST34311_DSTU4145_Abstract::Key() {
  if (!key_) {
    key_ = MakeKey();
    key_->SetParameters(params_);
    key_->SetParametersAbsent(ParametersAbsent());
    // A random state set before the key object existed is carried over here.
    if (rand_ != nullptr) key_->SetRandState(rand_);
    // With mode 0 the key object keeps its own mode; a later SetMode passes the mapped mode on.
    if (Mode() != 0) key_->SetMode(KeyMode(Mode()));
  }
  return *key_;
}

bool TaGOST34311_DSTU4145_Abstract::DecodeParameters(DerData data, size_t& pos) {
  TDSTU4145Params params;
  if (!params.Decode(data, pos)) return false;
  // Assigned only after a successful decode, so a failure leaves the old parameters and key object
  // in place.
  params_ = params;
  // The key object was built from the old parameters; the next Key() rebuilds it from the new
  // ones.
  key_.reset();
  return true;
}

bool TaGOST34311_DSTU4145_Abstract::SetMode(int mode) {
  if (!TsmAlgorithm::SetMode(mode)) return false;
  return Key().SetMode(KeyMode(mode));
}

bool TaGOST34311_DSTU4145_Abstract::SetKey(DerData key) {
  return Mode() != 0 && Key().SetKey(key);
}

bool TaGOST34311_DSTU4145_Abstract::HashData(DerData data, ByteBuffer& hash) {
  TaGOST34311& h = Hash();
  return h.HashInit() && h.HashUpdate(data) && h.HashFinal(hash);
}

bool TaGOST34311_DSTU4145_Abstract::Apply(DerData data, ByteBuffer& result) {
  // VerifyData and VerifyHash make no such mode check here.
  if (Mode() != kModeSign) return false;
  ByteBuffer hash;
  return HashData(data, hash) && Key().Apply(hash, result);
}

bool TaGOST34311_DSTU4145_Abstract::VerifyData(DerData data, DerData signature) {
  ByteBuffer hash;
  return HashData(data, hash) && VerifyHash(hash, signature);
}

bool TaGOST34311_DSTU4145_Abstract::VerifyHash(DerData hash, DerData signature) {
  return Key().VerifyHash(hash, signature);
}

void TaGOST34311_DSTU4145_Abstract::ResetKey() {
  if (key_) key_->ResetKey();
}

bool TaGOST34311_DSTU4145_Abstract::SetRandState(RandHandle handle) {
  rand_ = handle;
  if (key_) key_->SetRandState(handle);
  return true;
}

ObjectFactory TaGOST34311_DSTU4145_Abstract::CompanionClass() const {
  // A throwaway key object is made only to ask its byte order.
  return MakeKey()->BigEndian() ? &MakeObject<TaDSTU4145_Big_Endian>
                                : &MakeObject<TaDSTU4145_Little_Endian>;
}

void RegisterDstu4145Classes() {
  oid_registry::RegisterClass<TaGOST34311_DSTU4145_Little_Endian>(oid::kDstu4145LittleEndian);
  oid_registry::RegisterClass<TaGOST34311_DSTU4145_Big_Endian>(oid::kDstu4145BigEndian);
}

}  // namespace quillon::ackseal
