#pragma once
// The plug-in's side of ISequentialStream: an adapter over a TStream, and the memory stream that
// holds a signature while the host reads it.

#include <cstdint>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"
#include "ackseal/plugin/ackseal_api.h"
#include "foundation/stream.h"

namespace quillon::ackseal {

// ISequentialStream over a stream it does not own. Read and Write start at the stream's current
// position: S_OK with the count (which may be less than cb at the end of the data), S_FALSE when
// the stream fails, STG_E_INVALIDPOINTER for a null buffer; a Write that stores fewer bytes than
// given gives STG_E_CANTSAVE.
class TSequentialStreamAdapter final : public ISequentialStream {
 public:
  explicit TSequentialStreamAdapter(TStream& stream) : stream_(stream) {}
  ~TSequentialStreamAdapter() = default;

  HRESULT Read(void* pv, uint32_t cb, uint32_t* pcbRead) override;
  HRESULT Write(const void* pv, uint32_t cb, uint32_t* pcbWritten) override;

 private:
  TStream& stream_;
};

// A memory stream whose block is a ByteBuffer: every release of the memory (growth, Clear,
// destruction) wipes it first.
class TWipedMemoryStream final : public TStream {
 public:
  TWipedMemoryStream() = default;
  // A stream holding a copy of bytes, at position 0.
  explicit TWipedMemoryStream(DerData bytes);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(size_); }
  bool SetSize(int64_t size) override;

  DerData Bytes() const { return DerData(data_.data(), size_); }
  void Clear();

 private:
  ByteBuffer data_;  // capacity; the first size_ bytes are the stream
  size_t size_ = 0;
  int64_t position_ = 0;
};

}  // namespace quillon::ackseal
