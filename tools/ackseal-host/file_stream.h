#pragma once
// Content and signature files as the plug-in's sequential streams.

#include <cstdio>
#include <string>

#include "ackseal/plugin/ackseal_api.h"

namespace quillon::ackseal {

// STG_E_READFAULT: the file could not be read.
inline constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8003001Eu);

// A file opened for reading. Read fills the whole buffer unless the file ends (a short count is
// the end); a read error gives kReadFault. Write gives STG_E_CANTSAVE.
class TFileSequentialStream final : public ISequentialStream {
 public:
  // Throws quillon::Error "Cannot open <path>" when the file does not open.
  explicit TFileSequentialStream(const std::string& path);
  ~TFileSequentialStream();
  TFileSequentialStream(const TFileSequentialStream&) = delete;
  TFileSequentialStream& operator=(const TFileSequentialStream&) = delete;

  HRESULT Read(void* pv, uint32_t cb, uint32_t* pcbRead) override;
  HRESULT Write(const void* pv, uint32_t cb, uint32_t* pcbWritten) override;

 private:
  std::FILE* file_;
};

}  // namespace quillon::ackseal
