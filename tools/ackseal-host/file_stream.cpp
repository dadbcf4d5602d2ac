/*
 * Wraps a file opened for binary reading as the plug-in's read-only sequential stream. The
 * constructor opens or throws, Read hands out successive bytes from the current position, and the
 * destructor closes the file.
 */
#include "tools/ackseal-host/file_stream.h"

#include "foundation/error.h"

namespace quillon::ackseal {

TFileSequentialStream::TFileSequentialStream(const std::string& path)
    : file_(std::fopen(path.c_str(), "rb")) {
  if (file_ == nullptr) throw Error("Cannot open " + path);
}

TFileSequentialStream::~TFileSequentialStream() {
  std::fclose(file_);
}

HRESULT TFileSequentialStream::Read(void* pv, uint32_t cb, uint32_t* pcbRead) {
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  const size_t read = std::fread(pv, 1, cb, file_);
  // A short count with no stream error is end of file and still returns S_OK, so a caller reads
  // until the count is 0.
  if (read < cb && std::ferror(file_)) return kReadFault;
  if (pcbRead != nullptr) *pcbRead = static_cast<uint32_t>(read);
  return S_OK;
}

HRESULT TFileSequentialStream::Write(const void*, uint32_t, uint32_t* pcbWritten) {
  if (pcbWritten != nullptr) *pcbWritten = 0;
  return STG_E_CANTSAVE;
}

}  // namespace quillon::ackseal
