/*
 * Serves the token library's device calls from one TokenDevices object that lives for the whole
 * process. EnumDevices loads the token file into a list of shared, constant records, and
 * OpenDevice gives each session a numbered handle that points at one record. The key calls go
 * through OpenKey, which requires log-on when the record has a PIN and the storage password when
 * the key is sealed. Proven PINs and storage passwords are remembered as a SHA-256 digest stored
 * under the stored check, so a repeat costs one hash instead of PBKDF2, and a remembered storage
 * proof also keeps the unsealed key.
 */
#include "token_devices.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "ekeycr1.h"
#include "token_key.h"

namespace quillon::token {

namespace {

constexpr int32_t kMaxPasswordLength = 255;
constexpr char kDeviceName[] = "Software key token";

// Joins the raw iterations, salt and hash of the stored check; any change to the PIN in the file
// gives a new key, so proofs of the old PIN no longer apply.
std::string PinCheckKey(const PasswordCheck& stored) {
  std::string key = "pin:" + std::to_string(stored.iterations) + ":";
  key.append(stored.salt.begin(), stored.salt.end()).append(":");
  return key.append(stored.hash.begin(), stored.hash.end());
}

// Uses only the salt and the sealed key; a newly sealed key in the file gives a new key and so
// needs a new proof.
std::string StorageCheckKey(const TokenRecord& token) {
  std::string key = "storage:";
  key.append(token.storage_salt.begin(), token.storage_salt.end()).append(":");
  return key.append(token.sealed_key.begin(), token.sealed_key.end());
}

// SHA-256 over the stored check and the secret: a digest that only this secret matches.
std::vector<uint8_t> ProofDigest(const std::string& check, std::span<const uint8_t> secret) {
  // The check and the secret are joined in a SecretBytes buffer; the digest is cut to the 32 bytes
  // SHA-256 writes, or to empty when hashing fails, which ProvenBefore treats as no proof.
  SecretBytes text(check.size() + secret.size());
  std::memcpy(text.data(), check.data(), check.size());
  if (!secret.empty()) std::memcpy(text.data() + check.size(), secret.data(), secret.size());
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
    length = 0;
  digest.resize(length);
  return digest;
}

// Copies text and its terminating zero into a buffer of C1_SERIAL_NUMBER_SIZE bytes.
int32_t OutputText(const std::string& text, char* buffer) {
  // Text that leaves no room for the terminating zero is refused with 0, and the buffer is left
  // untouched.
  if (buffer == nullptr || text.size() >= C1_SERIAL_NUMBER_SIZE) return 0;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return 1;
}

}  // namespace

std::string TokenFilePath() {
  // An unset or empty variable falls through to kTokenFileName beside the module that holds this
  // function, found with dladdr, and last to that bare name, which resolves against the current
  // directory.
  if (const char* path = std::getenv(kTokenFileVariable); path != nullptr && *path != '\0') {
    return path;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&TokenFilePath), &info) != 0 && info.dli_fname != nullptr) {
    const std::string module = info.dli_fname;
    const size_t slash = module.rfind('/');
    if (slash != std::string::npos) return module.substr(0, slash + 1) + kTokenFileName;
  }
  return kTokenFileName;
}

TokenDevices& TokenDevices::Instance() {
  // Allocated once and never deleted, so no destructor for the device state runs at process exit.
  static TokenDevices* devices = new TokenDevices();
  return *devices;
}

TokenDevices::Session* TokenDevices::Find(int32_t handle) {
  const auto found = sessions_.find(handle);
  return found == sessions_.end() ? nullptr : &found->second;
}

int32_t TokenDevices::EnumDevices() {
  std::vector<TokenRecord> records;
  std::string error;
  const TokenFileStatus status = LoadTokenFile(TokenFilePath(), records, error);
  // A missing file loads no records and still counts as a list; only a bad file clears the list
  // and blocks OpenDevice until a later read succeeds.
  if (status == TokenFileStatus::kBad) {
    listed_ = false;
    devices_.clear();
    return 0;
  }
  devices_.clear();
  for (TokenRecord& record : records) {
    // Records are shared and constant, so sessions opened earlier keep their old record when the
    // file is read again.
    devices_.push_back(std::make_shared<const TokenRecord>(std::move(record)));
  }
  listed_ = true;
  return 1;
}

int32_t TokenDevices::OpenDevice(int32_t index, int32_t* handle) {
  if (!listed_ || handle == nullptr || index < 0 || static_cast<size_t>(index) >= devices_.size()) {
    return 0;
  }
  const int32_t opened = next_handle_;
  // Handles count up and wrap from INT32_MAX back to 1.
  next_handle_ = next_handle_ == INT32_MAX ? 1 : next_handle_ + 1;
  sessions_[opened].token = devices_[static_cast<size_t>(index)];
  ++opened_;
  *handle = opened;
  return 1;
}

int32_t TokenDevices::CloseDevice(int32_t handle) {
  // An unknown or already closed handle counts as a bad close.
  if (sessions_.erase(handle) == 0) {
    ++bad_closes_;
    return 0;
  }
  ++closed_;
  return 1;
}

int32_t TokenDevices::QuerySerialNumber(int32_t handle, char* buffer) {
  Session* session = Find(handle);
  return session == nullptr ? 0 : OutputText(session->token->serial_number, buffer);
}

int32_t TokenDevices::QueryName(int32_t handle, char* buffer) {
  return Find(handle) == nullptr ? 0 : OutputText(kDeviceName, buffer);
}

int32_t TokenDevices::OpenKey(Session& session) {
  const TokenRecord& token = *session.token;
  // The PIN is checked first, so a session that is not logged on learns nothing about whether the
  // key is sealed; a key already opened, clear or unsealed by ProvideStorageKey, is then used as
  // it is.
  if (!token.pin.empty() && !session.logged_on) return C1_NOT_LOGGED;
  if (session.key_open) return C1_OK;
  if (token.Sealed()) return C1_NO_STORAGE_KEY;
  session.private_key = token.private_key;
  session.key_open = true;
  return C1_OK;
}

bool TokenDevices::PasswordBytes(const char* password, int32_t length,
                                 std::span<const uint8_t>& bytes) {
  // A null pointer with length 0 is accepted as an empty password; more than 255 bytes is refused.
  if (length < 0 || length > kMaxPasswordLength || (password == nullptr && length > 0)) {
    return false;
  }
  bytes = {reinterpret_cast<const uint8_t*>(password), static_cast<size_t>(length)};
  return true;
}

int32_t TokenDevices::Output(std::span<const uint8_t> bytes, uint8_t* buffer, int32_t* length) {
  // On any failure *length keeps its value and nothing is written.
  if (buffer == nullptr || length == nullptr || *length < 0 ||
      static_cast<size_t>(*length) < bytes.size()) {
    return C1_WRONG_PARAMETERS;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  *length = static_cast<int32_t>(bytes.size());
  return C1_OK;
}

int32_t TokenDevices::RecoverPublicKey(int32_t handle, int32_t key, uint8_t* buffer,
                                       int32_t* length) {
  Session* session = Find(handle);
  if (session == nullptr || key != -1) return C1_WRONG_PARAMETERS;
  if (const int32_t code = OpenKey(*session); code != C1_OK) return code;
  std::vector<uint8_t> public_key;
  if (!ComputePublicKey(*session->token, session->private_key, public_key)) return C1_BAD_DATA;
  return Output(public_key, buffer, length);
}

int32_t TokenDevices::LogOn(int32_t handle, const char* password, int32_t length) {
  Session* session = Find(handle);
  std::span<const uint8_t> pin;
  if (session == nullptr || !PasswordBytes(password, length, pin)) return C1_WRONG_PARAMETERS;
  const PasswordCheck& stored = session->token->pin;
  const std::string check = PinCheckKey(stored);
  if (!ProvenBefore(check, pin, nullptr)) {
    // A failed check logs the whole session off and drops any open key; only a secret that passed
    // the full PBKDF2 check is remembered.
    if (!CheckPassword(stored, pin)) {
      LogOff(handle);
      return C1_WRONG_PASSWORD;
    }
    RememberProven(check, pin, nullptr);
  }
  session->logged_on = true;
  return C1_OK;
}

int32_t TokenDevices::LogOff(int32_t handle) {
  Session* session = Find(handle);
  if (session == nullptr) return C1_WRONG_PARAMETERS;
  session->logged_on = false;
  session->key_open = false;
  session->private_key.Clear();
  return C1_OK;
}

int32_t TokenDevices::ProvideStorageKey(int32_t handle, const char* password, int32_t length) {
  Session* session = Find(handle);
  std::span<const uint8_t> bytes;
  if (session == nullptr || !PasswordBytes(password, length, bytes)) return C1_WRONG_PARAMETERS;
  // An unsealed record accepts any password with C1_OK and leaves opening the key to OpenKey.
  if (!session->token->pin.empty() && !session->logged_on) return C1_NOT_LOGGED;
  if (!session->token->Sealed()) return C1_OK;
  SecretBytes key;
  const std::string check = StorageCheckKey(*session->token);
  // A remembered proof also returns the key unsealed with it, so no decryption runs.
  if (!ProvenBefore(check, bytes, &key)) {
    if (!UnsealPrivateKey(*session->token, bytes, key)) return C1_WRONG_STORAGE_KEY;
    RememberProven(check, bytes, &key);
  }
  session->private_key = std::move(key);
  session->key_open = true;
  return C1_OK;
}

int32_t TokenDevices::SignHash(int32_t handle, const uint8_t* hash, uint8_t* buffer,
                               int32_t* length) {
  Session* session = Find(handle);
  // Errors are reported in this order: handle, then hash, then log-on and storage state; the hash
  // is always C1_HASH_SIZE bytes.
  if (session == nullptr) return C1_WRONG_PARAMETERS;
  if (hash == nullptr) return C1_NO_HASH;
  if (const int32_t code = OpenKey(*session); code != C1_OK) return code;
  std::vector<uint8_t> signature;
  if (!token::SignHash(*session->token, session->private_key, {hash, C1_HASH_SIZE}, signature)) {
    return C1_BAD_DATA;
  }
  return Output(signature, buffer, length);
}

bool TokenDevices::ProvenBefore(const std::string& check, std::span<const uint8_t> secret,
                                SecretBytes* key) {
  const auto found = proven_.find(check);
  if (found == proven_.end()) return false;
  const std::vector<uint8_t> digest = ProofDigest(check, secret);
  // An empty or mismatched digest is no proof; CRYPTO_memcmp takes the same time whichever bytes
  // differ.
  if (digest.empty() || digest.size() != found->second.digest.size()) return false;
  if (CRYPTO_memcmp(digest.data(), found->second.digest.data(), digest.size()) != 0) return false;
  if (key != nullptr) *key = found->second.key;
  return true;
}

void TokenDevices::RememberProven(const std::string& check, std::span<const uint8_t> secret,
                                  const SecretBytes* key) {
  // One entry per check key, overwritten by each new proof; PIN proofs store an empty key.
  Proven& proven = proven_[check];
  proven.digest = ProofDigest(check, secret);
  proven.key = key != nullptr ? *key : SecretBytes();
}

void TokenDevices::ResetForTests() {
  // Open sessions and the next handle number are kept; the counters, fault switches and remembered
  // proofs start afresh.
  proven_.clear();
  faults_.Reset();
  listed_ = false;
  devices_.clear();
  opened_ = closed_ = bad_closes_ = 0;
}

void TokenDevices::HandleCounts(int32_t* opened, int32_t* closed, int32_t* open_now,
                                int32_t* bad_closes) const {
  if (opened != nullptr) *opened = opened_;
  if (closed != nullptr) *closed = closed_;
  // Open now is the number of sessions not yet closed; null outputs are skipped.
  if (open_now != nullptr) *open_now = static_cast<int32_t>(sessions_.size());
  if (bad_closes != nullptr) *bad_closes = bad_closes_;
}

}  // namespace quillon::token
