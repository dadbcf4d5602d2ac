#include "ackseal/plugin/crystal1_signer.h"

#include <algorithm>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/x509/certificate_file.h"
#include "foundation/ascii_text.h"
#include "foundation/error.h"

#include "token_result.h"

namespace quillon::ackseal {

namespace {}  // namespace

TCrystal1Signer::TCrystal1Signer(std::string token_library)
    : token_library_path_(std::move(token_library)) {}

TCrystal1Signer::~TCrystal1Signer() = default;

bool TCrystal1Signer::Init(const std::string& directory) {
  return Init(LoadSignerConfig(directory));
}

bool TCrystal1Signer::Init(SignerConfig config) {
  config_ = std::move(config);
  timestamp_enabled_ = config_.timestamp_enabled;
  timestamp_algorithm_ = config_.timestamp_algorithm;
  timestamp_url_ = config_.timestamp_url;

  library_ = TokenLibrary::Load(token_library_path_);
  certificate_ = LoadCertificateFile(config_.certificate_file);
  if (!certificate_) throw Error("Certificate = nil");
  key_id_ = certificate_->KeyId();
  if (key_id_.empty()) throw Error("KeyId = nil");
  ser_num_ = GetSerialNumberByKeyId();
  if (ser_num_.empty()) throw Error("SerNum = \"\"");
  return true;
}

// A log-on answered with "Not logged" is tried once more after a log-off, with the PIN again,
// both when the token is searched for and when it signs. The storage password is never offered
// as a log-on password: where it differs from the PIN the token takes it for a wrong PIN, and
// wrong PINs count against the token's retry limit, so every signature that met a stale session
// would bring the token closer to locking itself. The PIN is also the log-on that Init has
// already proved on this token.
void TCrystal1Signer::LogOn(TokenDevice& device) {
  int32_t code = device.LogOn(config_.pin);
  if (code == kTokenNotLogged) {
    device.LogOff();
    code = device.LogOn(config_.pin);
  }
  if (code != kTokenOk) ThrowTokenResult(code);
}

template <class Operation>
void TCrystal1Signer::WithCredentials(TokenDevice& device, Operation operation) {
  int32_t code = kTokenOk;
  for (int attempt = 1; attempt <= kMaxTokenAttempts; ++attempt) {
    code = operation();
    if (code == kTokenOk) return;
    if (attempt == kMaxTokenAttempts) break;
    if (code == kTokenNotLogged) {
      LogOn(device);
    } else if (code == kTokenNoStorageKey) {
      const int32_t provided = device.ProvideStorageKey(config_.pwd);
      if (provided != kTokenOk) ThrowTokenResult(provided);
    } else {
      break;
    }
  }
  ThrowTokenResult(code);
}

std::string TCrystal1Signer::GetSerialNumberByKeyId() {
  if (!library_->EnumDevices()) throw Error("GetSerialNumberByKeyId:FEnumDevices");
  for (int32_t index = 0;; ++index) {
    std::optional<TokenDevice> device = library_->OpenDevice(index);
    if (!device) throw Error("GetSerialNumberByKeyId:FOpenDevice");
    std::string serial;
    if (!device->QuerySerialNumber(serial)) {
      throw Error("GetSerialNumberByKeyId:FQuerySerialNumber");
    }
    ByteBuffer key;
    WithCredentials(*device, [&] { return device->RecoverPublicKey(key); });
    // Blanks and control characters at both ends go; bytes from 0x80 up are text and stay.
    if (KeyIdentifierHex(EncodeOctetString(key)) == key_id_)
      return std::string(TrimControls(serial));
  }
}

std::optional<TokenDevice> TCrystal1Signer::GetHandleBySerialNumber() {
  if (ser_num_.empty()) return std::nullopt;
  if (!library_->EnumDevices()) throw Error("GetHandleBySerialNumber:FEnumDevices");
  for (int32_t index = 0;; ++index) {
    std::optional<TokenDevice> device = library_->OpenDevice(index);
    if (!device) return std::nullopt;
    std::string serial;
    if (!device->QuerySerialNumber(serial)) {
      throw Error("GetHandleBySerialNumber:FQuerySerialNumber");
    }
    if (EqualsNoCase(serial, ser_num_)) return device;
  }
}

bool TCrystal1Signer::SignHashOn(TokenDevice& device, DerData hash, ByteBuffer& signature) {
  if (hash.size() != TaGOST34311::kHashSize) return false;
  ByteBuffer value;
  WithCredentials(device, [&] { return device.SignHash(hash, value); });
  signature = std::move(value);
  return true;
}

bool TCrystal1Signer::SignSignedAttributes(TsmAlgorithm& digest_algorithm,
                                           DerData signed_attributes, ByteBuffer& signature) {
  if (!library_) return false;
  std::optional<TokenDevice> device = GetHandleBySerialNumber();
  if (!device) return false;
  if (!digest_algorithm.SetMode(kModeHash)) throw Error("Sign:DigestAlgorithm.SetMode");
  ByteBuffer hash;
  if (!digest_algorithm.Apply(signed_attributes, hash)) throw Error("Sign:DigestAlgorithm.Apply");
  return SignHashOn(*device, hash, signature);
}

bool TCrystal1Signer::SignHash(DerData hash, ByteBuffer& signature) {
  if (!library_ || hash.size() != TaGOST34311::kHashSize) return false;
  std::optional<TokenDevice> device = GetHandleBySerialNumber();
  return device && SignHashOn(*device, hash, signature);
}

std::unique_ptr<THashPrimitive> TCrystal1Signer::CreateHashAlgorithm() const {
  return std::make_unique<TaGOST34311>();
}

}  // namespace quillon::ackseal
