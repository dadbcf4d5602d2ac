// Large fields: values the server sends as a length stub and hands out through ReadFieldData,
// and that are written back between BeginFieldUpdate and EndFieldUpdate. Both directions travel
// in pieces of at most kFieldPieceSize, each placed at its position.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "drivers/proxy_drv_holder.h"
#include "drivers/proxy_objects.h"
#include "foundation/tld_params.h"

#include "proxy_requests.h"

namespace quillon {

using namespace proxy;
using namespace driver_export;

// The handle resolves through RecordOf, and the proxy's own Position decides the answer, so an
// option record answers without a request; an unknown handle gives -1 like a failed request.
int32_t TProxyDrvHolder::GetFieldPosition(QHandle record, int32_t tag) {
  return Guard(kGetFieldPosition, -1, [&]() -> int32_t {
    TProxyRecord* proxy = RecordOf(record);
    return proxy ? proxy->Position(*this, tag) : -1;
  });
}

int32_t TProxyRecord::Position(TProxyDrvHolder& holder, int32_t tag) {
  int32_t position = -1;
  // `position` is only returned when the call succeeded; any failure of the request or its reply
  // gives -1.
  if (!holder.CallForInt(
          kReqGetFieldPosition,
          [&](TltldStream& s) {
            WriteIntParam(s, ServerHandle());
            WriteIntParam(s, tag);
          },
          position)) {
    return -1;
  }
  return position;
}

// The wire carries the position as 32 bits, so anything outside the int32 range (2^31, for
// example) is refused here without a request. The reply's body is ignored: the result only says
// whether the call went through.
bool TProxyDrvHolder::SendFieldPosition(const TProxyRecord& record, int32_t tag, int64_t position) {
  if (position < INT32_MIN || position > INT32_MAX) return false;
  return Call(
      kReqSetFieldPosition,
      [&](TltldStream& s) {
        WriteIntParam(s, record.ServerHandle());
        WriteIntParam(s, tag);
        WriteIntParam(s, static_cast<int32_t>(position));
      },
      [](TltldStream&, int64_t) { return true; });
}

void TProxyDrvHolder::SetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  GuardVoid(kSetFieldPosition, [&] {
    if (TProxyRecord* proxy = RecordOf(record)) proxy->Place(*this, tag, position);
  });
}

// The local position is set first, clamped at 0, so later piece-wise reads and writes start there
// even when the request below fails; its result is not checked.
void TProxyRecord::Place(TProxyDrvHolder& holder, int32_t tag, int32_t position) {
  SetFieldPosition(tag, position);
  holder.SendFieldPosition(*this, tag, position);
}

// Returns the count the server answered, or 0 when the call fails, the reply cannot be parsed, or
// the blob's size differs from `count`. On success the blob is copied into `out`.
int32_t TProxyDrvHolder::ReadPiece(const TProxyRecord& record, int32_t tag, int32_t count,
                                   uint8_t* out) {
  int32_t result = 0;
  const bool ok = Call(
      kReqReadFieldData,
      [&](TltldStream& s) {
        WriteIntParam(s, record.ServerHandle());
        WriteIntParam(s, tag);
        WriteIntParam(s, count);
      },
      [&](TltldStream& r, int64_t limit) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ReadIntParam(r, limit, result) || !ReadBlobParam(r, limit, data, size)) {
          return Malformed();
        }
        // A piece of another size than asked is refused whole.
        if (data == nullptr || size != static_cast<uint32_t>(count)) return false;
        std::memcpy(out, data, size);
        return true;
      });
  return ok ? result : 0;
}

// A non-positive count or a null buffer gives 0 without a request.
int32_t TProxyDrvHolder::ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  return Guard(kReadFieldData, 0, [&]() -> int32_t {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || count <= 0 || buffer == nullptr) return 0;
    return proxy->Read(*this, tag, count, buffer);
  });
}

// A field of at most one piece is a single request, and whatever it returned moves the position (0
// leaves it). A larger one goes through a staging buffer. For example, 2.5 pieces take three
// requests, the second and third preceded by a position request. The result is `count` or 0. After
// a failure the position has still moved by the pieces that arrived.
int32_t TProxyRecord::Read(TProxyDrvHolder& holder, int32_t tag, int32_t count, void* buffer) {
  if (static_cast<uint32_t>(count) <= kFieldPieceSize) {
    const int32_t got = holder.ReadPiece(*this, tag, count, static_cast<uint8_t*>(buffer));
    MoveFieldPosition(tag, got);
    return got;
  }
  // The caller's buffer receives nothing unless the whole field arrived.
  std::vector<uint8_t> data(static_cast<size_t>(count));
  for (size_t done = 0; done < data.size();) {
    const auto piece = static_cast<int32_t>(std::min<size_t>(kFieldPieceSize, data.size() - done));
    if (done > 0 && !holder.SendFieldPosition(*this, tag, FieldPosition(tag))) return 0;
    if (holder.ReadPiece(*this, tag, piece, data.data() + done) != piece) return 0;
    MoveFieldPosition(tag, piece);
    done += static_cast<size_t>(piece);
  }
  std::memcpy(buffer, data.data(), data.size());
  return count;
}

// Records the server does not know (server handle 0, as for option records) are skipped. Counting
// starts only for fields IsLargeField lists, and the position restarts at 0 for the writes that
// follow.
void TProxyDrvHolder::BeginFieldUpdate(QHandle record, int32_t tag) {
  GuardVoid(kBeginFieldUpdate, [&] {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || proxy->ServerHandle() == 0) return;
    Post(kReqBeginFieldUpdate, [&](TltldStream& s) {
      WriteIntParam(s, proxy->ServerHandle());
      WriteIntParam(s, tag);
    });
    proxy->BeginLargeField(tag);
    proxy->SetFieldPosition(tag, 0);
  });
}

// EndLargeField gives the local copy's stub the counted length, so FieldLength agrees with the
// server without a new fetch; the position goes back to 0.
void TProxyDrvHolder::EndFieldUpdate(QHandle record, int32_t tag) {
  GuardVoid(kEndFieldUpdate, [&] {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || proxy->ServerHandle() == 0) return;
    Post(kReqEndFieldUpdate, [&](TltldStream& s) {
      WriteIntParam(s, proxy->ServerHandle());
      WriteIntParam(s, tag);
    });
    proxy->EndLargeField(tag);
    proxy->SetFieldPosition(tag, 0);
  });
}

// Writes in pieces, re-placing the server's position before each piece after the first, and stops
// at the first failed call or short write. Example: for a count of 10 in one piece, a reply of 4
// adds 4 to the total, moves the position by 4, and returns 4. A reply above the piece is clamped
// to it, but the loop still stops because it differs.
int32_t TProxyDrvHolder::WriteFieldData(QHandle record, int32_t tag, int32_t count,
                                        const void* buffer) {
  return Guard(kWriteFieldData, 0, [&]() -> int32_t {
    TProxyRecord* proxy = RecordOf(record);
    if (proxy == nullptr || proxy->ServerHandle() == 0 || count <= 0 || buffer == nullptr) {
      return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t total = 0;
    while (total < count) {
      const auto piece = static_cast<uint32_t>(
          std::min<int64_t>(kFieldPieceSize, static_cast<int64_t>(count) - total));
      if (total > 0 && !SendFieldPosition(*proxy, tag, proxy->FieldPosition(tag))) break;
      int32_t written = 0;
      const bool ok = CallForInt(
          kReqWriteFieldData,
          [&](TltldStream& s) {
            WriteIntParam(s, proxy->ServerHandle());
            WriteIntParam(s, tag);
            WriteBlobParam(s, bytes + total, piece);
          },
          written);
      if (!ok) break;
      // The server cannot take more than it was sent.
      const int32_t taken = std::clamp<int32_t>(written, 0, static_cast<int32_t>(piece));
      total += taken;
      proxy->MoveFieldPosition(tag, taken);
      if (written != static_cast<int32_t>(piece)) break;
    }
    // The total counts toward the stub's new length only between BeginFieldUpdate and
    // EndFieldUpdate on a large field.
    proxy->AddLargeFieldBytes(tag, total);
    return total;
  });
}

}  // namespace quillon
