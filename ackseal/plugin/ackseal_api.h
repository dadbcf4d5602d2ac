#pragma once
// What a host of the signing plug-in "Ackseal.so" sees: the stream interface through which
// content goes in and signatures come out, the two callbacks and the three exports. A host loads
// the library with dlopen and resolves "Init", "Sign" and "Fin" by name.
//
//   Init(directory, signed_fn, log_fn)  reads server.ini in directory, binds the key token and
//                                       loads the certificate; 1 on success, 0 otherwise.
//   Sign(context1, context2, content)   signs the bytes of content (a detached CMS SignedData)
//                                       and hands the DER to signed_fn; 1 when signed_fn was
//                                       called and returned normally, 0 otherwise.
//   Fin()                               frees what Init made; the library may then be unloaded.
//
// No error code crosses the boundary: a failure is a 0 result and one line through log_fn.

#include <cstdint>

namespace quillon::ackseal {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_CANTSAVE = static_cast<HRESULT>(0x80030103u);

inline constexpr bool Failed(HRESULT result) {
  return result < 0;
}

// A sequential byte stream. Read copies up to cb bytes and stores the count in *pcbRead when
// pcbRead is not null; a read of 0 bytes means the end. Write is symmetric. The side that made a
// stream owns it: the plug-in never frees the content stream, and the signature stream handed to
// SignedFn is valid only during that call.
class ISequentialStream {
 public:
  virtual HRESULT Read(void* pv, uint32_t cb, uint32_t* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, uint32_t cb, uint32_t* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};

// text: one zero-terminated log line, valid during the call.
using LogFn = void (*)(const char* text);
// The contexts given to Sign, unchanged, and the DER of the ContentInfo, from position 0.
using SignedFn = void (*)(uint32_t context1, uint32_t context2, ISequentialStream* signature);

using InitFn = uint8_t (*)(const char* directory, SignedFn signed_fn, LogFn log_fn);
using SignFn = uint8_t (*)(uint32_t context1, uint32_t context2, ISequentialStream* content);
using FinFn = void (*)();

inline constexpr char kAcksealLibraryName[] = "Ackseal.so";
inline constexpr char kInitExport[] = "Init";
inline constexpr char kSignExport[] = "Sign";
inline constexpr char kFinExport[] = "Fin";

extern "C" {
uint8_t Init(const char* directory, SignedFn signed_fn, LogFn log_fn);
uint8_t Sign(uint32_t context1, uint32_t context2, ISequentialStream* content);
void Fin();
}

}  // namespace quillon::ackseal
