/* The key token library "EKeyCr1.so": software key tokens kept in a token file (see
 * store/token_file.h), each holding one DSTU 4145 private key. It is loaded by name at run time
 * and every export is found by its exact name.
 *
 * Conventions of every export:
 *  - Arguments and results are 32-bit integers or addresses. A handle is a positive number; -1
 *    is never a handle. Results are the token result codes below unless stated otherwise.
 *  - The device list is read from the token file by C1EnumDevices. The file is named by the
 *    environment variable QUILLON_TOKEN_FILE, else it is "EKeyCr1.tokens" beside this library;
 *    a missing file is a list without devices.
 *  - A session (one handle) starts logged off; log-on and storage key last until C1LogOff or
 *    C1CloseDevice. A token without PIN needs no log-on; a token without storage password needs
 *    no storage key.
 *  - Calls are serialised; any thread may call.
 *
 * The TestOnly_ exports serve tests and nothing else: fault switches and counters. */
#pragma once

#include <stdint.h>

#define EKEY_API __attribute__((visibility("default")))

enum {
  C1_OK = 0,
  C1_TEST_FAILED = 1,
  C1_NOT_LOGGED = 2,
  C1_WRONG_PASSWORD = 3,
  C1_WRONG_PARAMETERS = 4,
  C1_WRONG_STORAGE_KEY = 5,
  C1_WRONG_PUBLIC_KEY = 6,
  C1_NO_SBOX = 7,
  C1_NO_PARAMETERS = 8,
  C1_NO_HASH = 9,
  C1_NO_PRIVATE_KEY = 10,
  C1_NO_STORAGE_KEY = 11,
  C1_NO_SHR_KEY = 12,
  C1_NO_DATA = 13,
  C1_BAD_DATA = 14,
  C1_SYSTEM_ERROR = -1
};

#define C1_SERIAL_NUMBER_SIZE 256
#define C1_HASH_SIZE 32

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the token file. Non-zero when the device list is available (also when it is empty); 0
 * when the file cannot be read or is malformed. */
EKEY_API int32_t C1EnumDevices(void);
/* Opens device index (0, 1, ...) of the list and stores a new handle at handle. Non-zero on
 * success; 0 when there is no such device (or no list) and then handle is left as it was. */
EKEY_API int32_t C1OpenDevice(int32_t index, int32_t* handle);
/* Ends the session; non-zero when the handle was open. */
EKEY_API int32_t C1CloseDevice(int32_t handle);
/* Writes the serial number, zero-terminated, into a buffer of C1_SERIAL_NUMBER_SIZE bytes.
 * Non-zero on success. */
EKEY_API int32_t C1QuerySerialNumber(int32_t handle, char* buffer);
/* Writes the device's name, zero-terminated, into a buffer of C1_SERIAL_NUMBER_SIZE bytes. */
EKEY_API int32_t C1QueryName(int32_t handle, char* buffer);
/* key: -1 (the token's key). Writes the public key (the compressed point in the token's byte
 * order) to buffer; length: in, the buffer's size; out, the bytes written. Needs log-on and the
 * storage key. */
EKEY_API int32_t C1RecoverPublicKey(int32_t handle, int32_t key, uint8_t* buffer, int32_t* length);
/* Logs on with the PIN (length bytes, at most 255). C1_WRONG_PASSWORD for a wrong PIN. */
EKEY_API int32_t C1LogOn(int32_t handle, const char* password, int32_t length);
/* Logs off and forgets the storage key. */
EKEY_API int32_t C1LogOff(int32_t handle);
/* Opens the private key with the storage password. Needs log-on; C1_WRONG_STORAGE_KEY for a wrong
 * password. */
EKEY_API int32_t C1ProvideStorageKey(int32_t handle, const char* password, int32_t length);
/* Signs the C1_HASH_SIZE bytes at hash with DSTU 4145. The signature goes to buffer as a DER
 * OCTET STRING holding r then s in the token's byte order; length: in, the buffer's size; out,
 * the bytes written. Needs log-on and the storage key. */
EKEY_API int32_t C1SignHash(int32_t handle, const uint8_t* hash, uint8_t* buffer, int32_t* length);

/* Present for the interface's sake; each answers C1_WRONG_PARAMETERS. */
EKEY_API int32_t C1SelfTest(void);
EKEY_API int32_t C1Format(void);
EKEY_API int32_t C1ChangePassword(void);
EKEY_API int32_t C1GenerateHrngSequence(void);
EKEY_API int32_t C1SetLongtermKeys(void);
EKEY_API int32_t C1HashPrivateKey(void);
EKEY_API int32_t C1GenerateKeys(void);
EKEY_API int32_t C1CalculateSharedKey(void);
EKEY_API int32_t C1ApplyPrivateKey(void);
EKEY_API int32_t C1ReadBackPrivateKey(void);
EKEY_API int32_t C1CheckPublicKey(void);
EKEY_API int32_t C1ErasePrivateKeys(void);
EKEY_API int32_t C1ProtectData(void);
EKEY_API int32_t C1UnprotectData(void);
EKEY_API int32_t C1StoreUserData(void);
EKEY_API int32_t C1LoadUserData(void);
EKEY_API int32_t C1EraseUserData(void);

/* ---- For tests only ---- */

/* Clears every fault switch and counter and forgets the device list. Open handles stay open. */
EKEY_API void TestOnly_Reset(void);
/* Fault switch of one export (by its exact name): after the next skip calls, count calls (-1:
 * every call) return result and do nothing else. Non-zero when the name is an export that has a
 * switch (C1EnumDevices, C1OpenDevice, C1QuerySerialNumber, C1RecoverPublicKey, C1LogOn,
 * C1LogOff, C1ProvideStorageKey, C1SignHash). */
EKEY_API int32_t TestOnly_SetFault(const char* function, int32_t result, int32_t skip,
                                   int32_t count);
/* Calls of an export since the last reset, faulted ones included. */
EKEY_API int32_t TestOnly_CallCount(const char* function);
/* Nanoseconds spent in the work of an export since the last reset (faulted calls do none): how
 * much of a caller's time the token takes. */
EKEY_API int64_t TestOnly_BusyNanoseconds(const char* function);
/* Handles opened and closed since the last reset, handles open now, and closes of handles that
 * were not open. Null addresses are skipped. */
EKEY_API void TestOnly_HandleCounts(int32_t* opened, int32_t* closed, int32_t* open_now,
                                    int32_t* bad_closes);

#ifdef __cplusplus
}
#endif
