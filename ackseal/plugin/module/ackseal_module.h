#pragma once
// The plug-in's process-wide state and the work of its three exports. Every failure is a false
// result and one line through the host's LogFn; nothing is thrown out of Init, Sign or Fin.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/plugin/abstract_signer.h"
#include "ackseal/plugin/ackseal_api.h"
#include "ackseal/plugin/module/plugin_log.h"

namespace quillon::ackseal {

// The content is read in chunks of this size.
inline constexpr uint32_t kContentChunkSize = 10240;

class TAcksealModule {
 public:
  TAcksealModule() = default;
  TAcksealModule(const TAcksealModule&) = delete;
  TAcksealModule& operator=(const TAcksealModule&) = delete;
  ~TAcksealModule();

  // Frees what an earlier Init left before starting again.
  bool Init(const char* directory, SignedFn signed_fn, LogFn log_fn);
  // False before a successful Init. The content is read until a Read gives 0 bytes; a failing
  // Read fails the signature, so truncated content is never signed.
  bool Sign(uint32_t context1, uint32_t context2, ISequentialStream* content);
  void Fin();

  // The one object behind the exports.
  static TAcksealModule& Instance();

 private:
  // The DER ContentInfo of content; none after a failure that has been logged.
  std::optional<ByteBuffer> BuildSignature(ISequentialStream& content);
  void ApplyTransportSettings();
  void Release();

  TPluginLog log_;
  SignedFn signed_fn_ = nullptr;
  std::unique_ptr<TAbstractSigner> signer_;
  RandHandle rand_ = nullptr;
};

}  // namespace quillon::ackseal
