#pragma once
// The signer over a key token: the token whose public key matches the signing certificate is
// found once by Init and remembered by its serial number; every signature opens it, logs on when
// it asks for the PIN, gives the storage password when it asks for it, lets it sign the 32-byte
// GOST 34.311 hash and closes it again. The private key never leaves the token.
//
// A token answers "Not logged" (2) and "No storage key" (11) to ask for credentials; each
// operation is tried at most kMaxTokenAttempts times, after which the last answer's text is
// raised. Every handle opened is closed exactly once, on every way out.
//
// PIN and password are never put into a text; the buffers holding them are wiped when released.

#include <memory>
#include <optional>
#include <string>

#include "ackseal/plugin/abstract_signer.h"
#include "ackseal/plugin/signer_config.h"
#include "ackseal/plugin/token_library.h"

namespace quillon::ackseal {

inline constexpr int kMaxTokenAttempts = 4;

class TCrystal1Signer : public TAbstractSigner {
 public:
  // token_library: the token library's path; empty for the usual search (token_library.h).
  explicit TCrystal1Signer(std::string token_library = {});
  // Frees the certificate and unloads the token library.
  ~TCrystal1Signer() override;

  // LoadSignerConfig(directory), then Init(config).
  bool Init(const std::string& directory) override;
  // Binds the token library (OsError), loads the certificate file ("LoadCertificate",
  // "LoadCertificate:DecodeArmor", "Certificate = nil", "KeyId = nil") and finds the token
  // ("GetSerialNumberByKeyId:FEnumDevices", "GetSerialNumberByKeyId:FOpenDevice" when no token
  // matches, "GetSerialNumberByKeyId:FQuerySerialNumber", the token's result texts,
  // "SerNum = \"\"").
  bool Init(SignerConfig config);

  // Opens the token (false when it is not present), puts digest_algorithm into hash mode
  // ("Sign:DigestAlgorithm.SetMode") and hashes signed_attributes ("Sign:DigestAlgorithm.Apply");
  // false when the hash is not 32 bytes; otherwise signature is the token's signature value, the
  // bytes exactly as they go into the SignerInfo. Also raises
  // "GetHandleBySerialNumber:FEnumDevices", "GetHandleBySerialNumber:FQuerySerialNumber" and the
  // token's result texts.
  bool SignSignedAttributes(TsmAlgorithm& digest_algorithm, DerData signed_attributes,
                            ByteBuffer& signature) override;
  // The token's signature of a 32-byte hash; false when the token is not present or the hash has
  // another length.
  bool SignHash(DerData hash, ByteBuffer& signature);

  // TaGOST34311.
  std::unique_ptr<THashPrimitive> CreateHashAlgorithm() const override;

  // Lower-case hexadecimal key identifier of the certificate's public key.
  const std::string& KeyId() const { return key_id_; }
  // Serial number of the token that holds the key.
  const std::string& SerNum() const { return ser_num_; }
  // The settings read by Init (the proxy settings are for the time-stamp requests).
  const SignerConfig& Config() const { return config_; }

 private:
  std::string GetSerialNumberByKeyId();
  std::optional<TokenDevice> GetHandleBySerialNumber();
  // Calls operation until the token answers 0, answering its requests for credentials.
  template <class Operation>
  void WithCredentials(TokenDevice& device, Operation operation);
  void LogOn(TokenDevice& device);
  bool SignHashOn(TokenDevice& device, DerData hash, ByteBuffer& signature);

  std::string token_library_path_;
  SignerConfig config_;
  std::string key_id_;
  std::string ser_num_;
  std::unique_ptr<TokenLibrary> library_;
};

}  // namespace quillon::ackseal
