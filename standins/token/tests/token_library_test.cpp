// The token library through its exports: the device list from the token file, sessions with
// log-on and storage key, public keys and signatures that the curve library verifies, and the
// test hooks (fault switches and handle counters).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "standins/token/tests/token_fixture.h"

namespace quillon::token::testing {
namespace {

using TokenLibrary = TokenFolder;

// The four figures from TestOnly_HandleCounts: handles opened and closed since the last reset,
// sessions open now, and closes of handles that were not open.
struct Counts {
  int32_t opened = 0, closed = 0, open_now = 0, bad_closes = 0;
};

Counts HandleCounts() {
  Counts counts;
  TestOnly_HandleCounts(&counts.opened, &counts.closed, &counts.open_now, &counts.bad_closes);
  return counts;
}

// C1OpenDevice returns nonzero on success; -1 marks a refused open, and the tests expect real
// handles to be positive.
int32_t Open(int32_t index) {
  int32_t handle = -1;
  return C1OpenDevice(index, &handle) != 0 ? handle : -1;
}

// The buffer has the C1_SERIAL_NUMBER_SIZE bytes the export writes into, and "(failed)" marks a
// refused query.
std::string Serial(int32_t handle) {
  char buffer[C1_SERIAL_NUMBER_SIZE] = {};
  return C1QuerySerialNumber(handle, buffer) != 0 ? std::string(buffer) : "(failed)";
}

int32_t LogOn(int32_t handle, const std::string& pin) {
  return C1LogOn(handle, pin.data(), static_cast<int32_t>(pin.size()));
}

int32_t ProvideStorageKey(int32_t handle, const std::string& password) {
  return C1ProvideStorageKey(handle, password.data(), static_cast<int32_t>(password.size()));
}

// Key number -1 is the only one the library accepts; length goes in as the buffer size and comes
// back as the key's size.
int32_t PublicKey(int32_t handle, std::vector<uint8_t>& key) {
  uint8_t buffer[127];
  int32_t length = sizeof buffer;
  const int32_t code = C1RecoverPublicKey(handle, -1, buffer, &length);
  if (code == C1_OK) key.assign(buffer, buffer + length);
  return code;
}

// The public key the curve library makes of the token's private key, compressed, in the token's
// byte order.
std::vector<uint8_t> ExpectedPublicKey(const SoftTokenSpec& spec) {
  // Number reverses the key into the library's order, and the compressed point comes back in that
  // same order, which is the token's little-endian form; a big-endian token hands out the reverse.
  const L4145Context curve = Curve163();
  L4145Number d = Number(spec.private_key);
  L4145Point q{};
  L4145Number compressed{};
  EXPECT_EQ(MakePublicKey4145(curve, 0, &d, &q), L4145_OK);
  EXPECT_EQ(CompressPoint4145(curve, &q, &compressed), L4145_OK);
  DeleteCryptoContext(curve);
  std::vector<uint8_t> key(compressed.bytes, compressed.bytes + compressed.length);
  if (spec.big_endian) std::reverse(key.begin(), key.end());
  return key;
}

// Verifies a token signature (an OCTET STRING in the token's byte order) of hash.
bool Verifies(const SoftTokenSpec& spec, const uint8_t* hash, std::vector<uint8_t> signature) {
  // The signature must be tag 0x04 followed by one length byte equal to the number of bytes after
  // it, for example 04 2A and then 42 bytes of value.
  if (signature.size() < 2 || signature[0] != 0x04 || signature[1] != signature.size() - 2) {
    return false;
  }
  std::vector<uint8_t> value(signature.begin() + 2, signature.end());
  // Both the value and the public key are put back into the library's order before the library
  // sees them.
  if (spec.big_endian) std::reverse(value.begin(), value.end());
  std::vector<uint8_t> compressed = ExpectedPublicKey(spec);
  if (spec.big_endian) std::reverse(compressed.begin(), compressed.end());
  const L4145Context curve = Curve163();
  L4145Number number{};
  number.length = static_cast<uint32_t>(compressed.size());
  std::copy(compressed.begin(), compressed.end(), number.bytes);
  L4145Point q{};
  // && skips the signature test when the point does not decompress; the context is deleted either
  // way.
  const bool ok = DecompressPoint4145(curve, &number, &q) == L4145_OK &&
                  TestSignature4145(curve, &q, hash, C1_HASH_SIZE, value.data(),
                                    static_cast<uint32_t>(value.size())) == L4145_OK;
  DeleteCryptoContext(curve);
  return ok;
}

TEST_F(TokenLibrary, DevicesComeFromTheTokenFile) {
  // No file: a list without devices.
  EXPECT_NE(C1EnumDevices(), 0);
  // Enumeration of the missing file succeeded above, with a list that holds no devices.
  EXPECT_EQ(Open(0), -1);

  WriteTokens({Spec("CR1-0001", "", ""), Spec("\xC1\xE0-0002", "", "")});
  EXPECT_EQ(Open(0), -1) << "the list is read by C1EnumDevices";
  ASSERT_NE(C1EnumDevices(), 0);
  const int32_t first = Open(0);
  const int32_t second = Open(1);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(Open(2), -1);
  EXPECT_EQ(Open(-1), -1);
  EXPECT_EQ(Serial(first), "CR1-0001");
  EXPECT_EQ(Serial(second), "\xC1\xE0-0002");
  EXPECT_EQ(Serial(12345), "(failed)");

  EXPECT_NE(C1CloseDevice(first), 0);
  // The second close of the same handle fails and counts as one bad close.
  EXPECT_EQ(C1CloseDevice(first), 0);
  EXPECT_EQ(Serial(first), "(failed)");
  EXPECT_NE(C1CloseDevice(second), 0);
  const Counts counts = HandleCounts();
  EXPECT_EQ(counts.opened, 2);
  EXPECT_EQ(counts.closed, 2);
  EXPECT_EQ(counts.open_now, 0);
  EXPECT_EQ(counts.bad_closes, 1);

  // A malformed file: no list at all.
  FILE* file = fopen(path_.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("[Token1]\nSerialNumber=\n", file);
  fclose(file);
  // A malformed file drops the earlier two-device list as well, so nothing can be opened until a
  // good file is read.
  EXPECT_EQ(C1EnumDevices(), 0);
  EXPECT_EQ(Open(0), -1);
}

TEST_F(TokenLibrary, SessionsAskForPinAndStorageKeyThenSign) {
  struct Case {
    const char* what;
    SoftTokenSpec spec;
  };
  const Case cases[] = {
      {"no PIN, key in clear", Spec("CR1-0001", "", "")},
      {"PIN", Spec("CR1-0002", "1234", "")},
      {"PIN and storage password", Spec("CR1-0003", "1234", "storage pass")},
      {"PIN and storage password, big-endian", Spec("CR1-0004", "1234", "storage pass", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SoftTokenSpec& spec = c.spec;
    // Each case rewrites the file and reads the list again, so device 0 is always this case's
    // token.
    WriteTokens({spec});
    ASSERT_NE(C1EnumDevices(), 0);
    const int32_t handle = Open(0);
    ASSERT_GT(handle, 0);
    std::vector<uint8_t> key;
    uint8_t hash[C1_HASH_SIZE];
    for (size_t i = 0; i < sizeof hash; ++i) hash[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t signature[127];
    int32_t length = sizeof signature;

    // Before log-on, every key call and even the storage password are refused with C1_NOT_LOGGED,
    // and a wrong PIN is refused.
    if (!spec.pin.empty()) {
      EXPECT_EQ(PublicKey(handle, key), C1_NOT_LOGGED);
      EXPECT_EQ(C1SignHash(handle, hash, signature, &length), C1_NOT_LOGGED);
      EXPECT_EQ(ProvideStorageKey(handle, spec.storage_password), C1_NOT_LOGGED);
      EXPECT_EQ(LogOn(handle, "4321"), C1_WRONG_PASSWORD);
      EXPECT_EQ(LogOn(handle, spec.pin), C1_OK);
    }
    // After log-on a sealed key stays closed until the storage password is given, and a wrong
    // password leaves it closed.
    if (!spec.storage_password.empty()) {
      EXPECT_EQ(PublicKey(handle, key), C1_NO_STORAGE_KEY);
      EXPECT_EQ(ProvideStorageKey(handle, "wrong"), C1_WRONG_STORAGE_KEY);
      EXPECT_EQ(C1SignHash(handle, hash, signature, &length), C1_NO_STORAGE_KEY);
      EXPECT_EQ(ProvideStorageKey(handle, spec.storage_password), C1_OK);
    }
    ASSERT_EQ(PublicKey(handle, key), C1_OK);
    EXPECT_EQ(key, ExpectedPublicKey(spec));
    ASSERT_EQ(C1SignHash(handle, hash, signature, &length), C1_OK);
    EXPECT_TRUE(Verifies(spec, hash, std::vector<uint8_t>(signature, signature + length)));
    hash[0] ^= 1;
    EXPECT_FALSE(Verifies(spec, hash, std::vector<uint8_t>(signature, signature + length)));

    // Log-off forgets log-on and storage key.
    EXPECT_EQ(C1LogOff(handle), C1_OK);
    // A token without a PIN opens its clear key again at once; a token with a PIN needs a new
    // log-on.
    EXPECT_EQ(PublicKey(handle, key), spec.pin.empty() ? C1_OK : C1_NOT_LOGGED);
    // Secrets proven once are quick to prove again, and wrong ones are still refused.
    if (!spec.pin.empty()) {
      // A wrong PIN also logs the session off, so the right one must be given again; with a
      // storage password the key must then be unsealed again too.
      EXPECT_EQ(LogOn(handle, "4321"), C1_WRONG_PASSWORD);
      EXPECT_EQ(LogOn(handle, spec.pin), C1_OK);
    }
    if (!spec.storage_password.empty()) {
      EXPECT_EQ(ProvideStorageKey(handle, "wrong"), C1_WRONG_STORAGE_KEY);
      EXPECT_EQ(ProvideStorageKey(handle, spec.storage_password), C1_OK);
      ASSERT_EQ(PublicKey(handle, key), C1_OK);
      EXPECT_EQ(key, ExpectedPublicKey(spec));
    }
    EXPECT_NE(C1CloseDevice(handle), 0);
  }
  EXPECT_EQ(HandleCounts().open_now, 0);
}

// The library remembers proven PINs by the stored iterations, salt and hash, so a new PIN in the
// file is not satisfied by the proof of the old one.
TEST_F(TokenLibrary, ANewPinInTheFileRefusesTheOldOne) {
  WriteTokens({Spec("CR1-0009", "1111", "")});
  ASSERT_NE(C1EnumDevices(), 0);
  int32_t handle = Open(0);
  EXPECT_EQ(LogOn(handle, "1111"), C1_OK);
  EXPECT_NE(C1CloseDevice(handle), 0);

  WriteTokens({Spec("CR1-0009", "2222", "")});
  ASSERT_NE(C1EnumDevices(), 0);
  handle = Open(0);
  EXPECT_EQ(LogOn(handle, "1111"), C1_WRONG_PASSWORD);
  EXPECT_EQ(LogOn(handle, "2222"), C1_OK);
  EXPECT_NE(C1CloseDevice(handle), 0);
}

TEST_F(TokenLibrary, RefusesBadArguments) {
  WriteTokens({Spec("CR1-0001", "", "")});
  ASSERT_NE(C1EnumDevices(), 0);
  const int32_t handle = Open(0);
  uint8_t hash[C1_HASH_SIZE] = {1};
  uint8_t buffer[127];
  int32_t small = 10;
  // A 10-byte buffer is too small for a signature; the call fails and leaves the length as it was.
  EXPECT_EQ(C1SignHash(handle, hash, buffer, &small), C1_WRONG_PARAMETERS);
  EXPECT_EQ(small, 10);
  EXPECT_EQ(C1RecoverPublicKey(handle, -1, buffer, &small), C1_WRONG_PARAMETERS);
  int32_t length = sizeof buffer;
  EXPECT_EQ(C1RecoverPublicKey(handle, 3, buffer, &length), C1_WRONG_PARAMETERS);
  // The handle is checked before the hash, so a valid handle with no hash gives C1_NO_HASH.
  EXPECT_EQ(C1SignHash(handle, nullptr, buffer, &length), C1_NO_HASH);
  EXPECT_EQ(C1SignHash(handle + 1000, hash, buffer, &length), C1_WRONG_PARAMETERS);
  // A password must have a length of 0 to 255 bytes and, when it is not empty, a pointer.
  EXPECT_EQ(C1LogOn(handle, nullptr, 4), C1_WRONG_PARAMETERS);
  EXPECT_EQ(C1LogOn(handle, "x", -1), C1_WRONG_PARAMETERS);
  EXPECT_EQ(C1LogOn(handle, std::string(256, 'x').c_str(), 256), C1_WRONG_PARAMETERS);
  EXPECT_EQ(C1SelfTest(), C1_WRONG_PARAMETERS);
  char name[C1_SERIAL_NUMBER_SIZE] = {};
  EXPECT_NE(C1QueryName(handle, name), 0);
  EXPECT_GT(std::strlen(name), 0u);
  EXPECT_NE(C1CloseDevice(handle), 0);
}

TEST_F(TokenLibrary, FaultSwitchesAnswerInsteadOfTheToken) {
  WriteTokens({Spec("CR1-0001", "", ""), Spec("CR1-0002", "", "")});
  // As the cases below use them, the arguments are the code to return, the calls to let through
  // first and the calls to fail, with -1 meaning every call; C1CloseDevice and unknown names have
  // no switch.
  EXPECT_EQ(TestOnly_SetFault("C1CloseDevice", 0, 0, 1), 0) << "no switch";
  EXPECT_EQ(TestOnly_SetFault("NoSuchExport", 0, 0, 1), 0);

  ASSERT_NE(TestOnly_SetFault("C1EnumDevices", 0, 0, 1), 0);
  // A code of 0 makes the one faulted call report failure; the next call reads the file again.
  EXPECT_EQ(C1EnumDevices(), 0);
  EXPECT_NE(C1EnumDevices(), 0);

  // Skip one call, then fail one: device 0 opens, device 1 is "missing", then it opens again.
  ASSERT_NE(TestOnly_SetFault("C1OpenDevice", 0, 1, 1), 0);
  const int32_t first = Open(0);
  EXPECT_GT(first, 0);
  EXPECT_EQ(Open(1), -1);
  const int32_t second = Open(1);
  EXPECT_GT(second, 0);

  // Every call until reset.
  ASSERT_NE(TestOnly_SetFault("C1SignHash", 16, 0, -1), 0);
  uint8_t hash[C1_HASH_SIZE] = {};
  uint8_t buffer[127];
  int32_t length = sizeof buffer;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(C1SignHash(first, hash, buffer, &length), 16);
  EXPECT_EQ(TestOnly_CallCount("C1SignHash"), 3);
  // The counts include faulted calls: one successful open, one faulted open and one more
  // successful open.
  EXPECT_EQ(TestOnly_CallCount("C1OpenDevice"), 3);
  // Faulted calls do no work; the calls that did (reading the token file) took some time.
  EXPECT_EQ(TestOnly_BusyNanoseconds("C1SignHash"), 0);
  EXPECT_GT(TestOnly_BusyNanoseconds("C1EnumDevices"), 0);
  EXPECT_EQ(TestOnly_BusyNanoseconds("NoSuchExport"), 0);

  C1CloseDevice(first);
  C1CloseDevice(second);
  // The reset zeroes the counters and clears the switches and the device list, so the list must be
  // read again before opening.
  TestOnly_Reset();
  EXPECT_EQ(TestOnly_CallCount("C1SignHash"), 0);
  EXPECT_EQ(TestOnly_BusyNanoseconds("C1EnumDevices"), 0);
  ASSERT_NE(C1EnumDevices(), 0);
  const int32_t again = Open(0);
  EXPECT_EQ(C1SignHash(again, hash, buffer, &length), C1_OK);
  EXPECT_GT(TestOnly_BusyNanoseconds("C1SignHash"), 0);
  C1CloseDevice(again);
  const Counts counts = HandleCounts();
  EXPECT_EQ(counts.opened, 1);
  EXPECT_EQ(counts.closed, 1);
}

}  // namespace
}  // namespace quillon::token::testing
