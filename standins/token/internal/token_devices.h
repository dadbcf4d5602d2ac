#pragma once
// The token library's state: the device list read from the token file, the open sessions (one
// per handle) and the counters of the test hooks. Every member expects the caller to hold
// Mutex().

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "standins/token/store/token_file.h"

#include "fault_switches.h"

namespace quillon::token {

inline constexpr char kTokenFileVariable[] = "QUILLON_TOKEN_FILE";
inline constexpr char kTokenFileName[] = "EKeyCr1.tokens";

class TokenDevices {
 public:
  static TokenDevices& Instance();
  std::mutex& Mutex() { return mutex_; }
  FaultSwitches& Faults() { return faults_; }

  // The results of the exports of the same names (see ekeycr1.h).
  int32_t EnumDevices();
  int32_t OpenDevice(int32_t index, int32_t* handle);
  int32_t CloseDevice(int32_t handle);
  int32_t QuerySerialNumber(int32_t handle, char* buffer);
  int32_t QueryName(int32_t handle, char* buffer);
  int32_t RecoverPublicKey(int32_t handle, int32_t key, uint8_t* buffer, int32_t* length);
  int32_t LogOn(int32_t handle, const char* password, int32_t length);
  int32_t LogOff(int32_t handle);
  int32_t ProvideStorageKey(int32_t handle, const char* password, int32_t length);
  int32_t SignHash(int32_t handle, const uint8_t* hash, uint8_t* buffer, int32_t* length);

  void ResetForTests();
  void HandleCounts(int32_t* opened, int32_t* closed, int32_t* open_now, int32_t* bad_closes) const;

 private:
  struct Session {
    std::shared_ptr<const TokenRecord> token;
    bool logged_on = false;
    bool key_open = false;
    SecretBytes private_key;
  };

  Session* Find(int32_t handle);
  // C1_OK when the session may use the private key, else the code that asks for credentials.
  int32_t OpenKey(Session& session);
  static bool PasswordBytes(const char* password, int32_t length, std::span<const uint8_t>& bytes);
  static int32_t Output(std::span<const uint8_t> bytes, uint8_t* buffer, int32_t* length);

  // A real token checks a PIN or storage password in its own hardware at once. The file keeps
  // them as slow salted hashes, so a secret once proven is remembered for this process as a fast
  // salted digest (with the key it unsealed), keyed by the stored check it passed: a changed
  // file never matches an old entry.
  struct Proven {
    std::vector<uint8_t> digest;
    SecretBytes key;
  };
  bool ProvenBefore(const std::string& check, std::span<const uint8_t> secret, SecretBytes* key);
  void RememberProven(const std::string& check, std::span<const uint8_t> secret,
                      const SecretBytes* key);

  std::mutex mutex_;
  FaultSwitches faults_;
  std::map<std::string, Proven> proven_;
  bool listed_ = false;
  std::vector<std::shared_ptr<const TokenRecord>> devices_;
  std::map<int32_t, Session> sessions_;
  int32_t next_handle_ = 1;
  int32_t opened_ = 0;
  int32_t closed_ = 0;
  int32_t bad_closes_ = 0;
};

// Where the token file is: the environment variable, else beside this library.
std::string TokenFilePath();

}  // namespace quillon::token
