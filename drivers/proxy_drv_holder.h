#pragma once
// The remote driver: a driver holder whose operations become requests on the control connection
// to the server, which runs the real driver. Handles are pointers to proxy objects
// (proxy_objects.h); records are cached as received, so reading fields costs no round trip;
// NextRecord fetches records in batches, and asks for the next batch as soon as one is known to
// go on, so that the server reads it while the caller goes through this one; freed server handles
// are sent in groups; option data sets (types 15 and 16) are served from a mirror that travels as
// differences. The holder finds the proxy object behind a handle and lets it carry out the
// operation (proxy_objects.h): a data set or record of the server sends requests, an option
// mirror works locally. The code is split by concern: proxy_drv_holder.cpp (requests and the
// operations' entry points), proxy_records.cpp (records and batches), proxy_large_fields.cpp,
// proxy_option_mirror.cpp and proxy_handle_frees.cpp.
//
// Operations never raise and never report through the error hook on ordinary failures (a request
// that cannot be sent or waited for, or a refusal): they give the neutral result. Replies whose
// data cannot be read give the neutral result too and report "Invalid data format"; a reply with
// another id than its request's, which means the replies are out of step with the requests,
// reports "Packet IDs mismatch". Requests from several threads take turns: each holds the
// channel's exchange lock from building its request to taking its last reply.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/control_channel.h"
#include "drivers/drv_holder.h"
#include "foundation/guid.h"

namespace quillon {

class TProxyDataSet;
class TProxyObject;
class TProxyOptDataSet;
class TProxyRecord;
enum class TLockBoundary;

#define QUILLON_PROXY_OPERATION(name, result, params, args) result name params override;
#define QUILLON_PROXY_BOUNDARY(name, result, params, args) \
  void name(QHandle data_set, int64_t* stamp) override;

class TProxyDrvHolder : public TDrvHolder {
 public:
  // The channel must outlive every request of the holder; the holder itself never touches it
  // when it goes.
  TProxyDrvHolder(std::string_view name, const TGuid& guid, int32_t remote_id,
                  TControlChannel& channel);
  // Cuts the proxies still alive loose, so that their end no longer reaches the holder.
  ~TProxyDrvHolder() override;

  int32_t RemoteId() const { return remote_id_; }
  TControlChannel& Channel() const { return channel_; }
  // Server handles of destroyed proxies not yet sent to the server.
  std::vector<uint32_t> PendingFrees() const;

  // Marks the holder loaded; there is no library. Unload clears the mark.
  bool Load(const std::string& file_name) override;

  // The driver operations (QUILLON_DRIVER_CALLS in driver_abi.h), each a request or local work:
  // - Initialize returns -1; Finalize sends the pending server handles (513) and returns -1;
  //   FreeHandle releases the proxy object.
  // - ReadFieldData reads count bytes in pieces of at most kFieldPieceSize, each piece after the
  //   first placed with SetFieldPosition; it gives count only when every piece arrived whole (a
  //   single piece gives the server's result), else 0 with nothing copied.
  // - WriteFieldData writes in the same pieces and gives the bytes the server took, stopping at
  //   the first piece that was not taken whole.
  // - The key of GetNewKey and GetExistKey stays valid until the next of them on this holder.
  // - DoSpecial code 4 (the change stamp) never travels: its parameter is an address in this
  //   process. The stamp comes with the lock-boundary operations instead.
  QUILLON_DRIVER_CALLS(QUILLON_PROXY_OPERATION)
  QUILLON_DRIVER_BOUNDARIES(QUILLON_PROXY_BOUNDARY)

  // Reads fields of records of any remote holder.
  TFieldReader FieldReader() const override;

 private:
  // The proxies carry out their own operations with the holder's requests (proxy_requests.h).
  friend class TProxyObject;
  friend class TProxyDataSet;
  friend class TProxyOptDataSet;
  friend class TProxyRecord;
  class TBusy;
  class TBatchAhead;

  // Called by a proxy that goes; sends the list once it is longer than kFreeHandlesThreshold,
  // unless an exchange is under way (then right after it).
  void QueueFree(uint32_t server_handle);
  // A reply that names a new server handle and then a blob. False when the handle is 0, or when
  // the reply is malformed (reported; a handle read before the fault goes back to the server).
  bool ReadNewHandleAndBlob(TltldStream& reply, int64_t limit, uint32_t& server,
                            const uint8_t*& blob, uint32_t& size);
  // Sends the list at once, in as many 513 requests as it takes: the server holds every handle
  // open until it hears of the free.
  void SendPendingFrees();

  // The send buffer, emptied, with the remote driver id written.
  TltldStream& StartRequest();
  // A request whose one reply is waited for: true when a reply with the request's id and code 0
  // arrived and `read`(buffer, payload length) returned true. The reader is released after. A
  // request that would not fit in one packet is not sent ("Data sending error").
  template <typename Build, typename Read>
  bool Call(int32_t code, Build&& build, Read&& read);
  // A waited request whose reply is one int: true with `value` set when it arrived; a reply
  // without it is malformed (reported).
  template <typename Build>
  bool CallForInt(int32_t code, Build&& build, int32_t& value);
  // A request answered by list elements (code 3) and then a reply 0, each handed to `read`: true
  // when the whole answer arrived and every `read` returned true. After a bad element the rest
  // is still read, so that no packet of the answer is left for the next request.
  template <typename Build, typename Read>
  bool CallList(int32_t code, Build&& build, Read&& read);
  // Builds and sends a request whose replies are waited for; its id, or 0 when it was not sent.
  template <typename Build>
  uint32_t SendCall(int32_t code, Build&& build);
  // A request whose reply nobody waits for: built, its id abandoned, then sent; refused as Call
  // refuses it when too large.
  template <typename Build>
  bool Post(int32_t code, Build&& build);

  // A live data set of this holder, or nullptr.
  TProxyDataSet* DataSetOf(QHandle handle) const;
  // A live record of this holder, or nullptr.
  TProxyRecord* RecordOf(QHandle handle) const;
  // The server handles of the chain's records (any remote holder's), 4 bytes each; false when
  // an entry is no remote record.
  static bool ChainHandles(const TParentChain* chain, std::vector<uint8_t>& handles);
  // A record received from the server, or nullptr with "Invalid data format" reported.
  TProxyRecord* MakeRecord(int32_t type, uint32_t server_handle, const uint8_t* items,
                           uint32_t size);
  // Fetches one batch (516) after start into the data set's cache, taking the batch asked for
  // ahead when it is that one.
  bool FetchBatch(TProxyDataSet& set, uint32_t start);
  // Sends a 516 request; its id, or 0 when it could not be sent.
  uint32_t SendBatchRequest(const TProxyDataSet& set, uint32_t start);
  // Sends a 516 request after `after` and keeps it as the channel's exchange sent ahead.
  TBatchAhead* AskAhead(TProxyDataSet& set, uint32_t after);
  // Takes the replies of a 516 request into the set's cache (with `keep`; otherwise the handles
  // go back to the server). With `ask_ahead`, the next batch is asked for as soon as this one is
  // known to go on, so that the server reads it while the caller goes through this one.
  bool ReceiveBatch(TProxyDataSet& set, uint32_t id, bool ask_ahead, bool keep);
  // The batch asked for ahead for this set, or nullptr.
  TBatchAhead* AheadFor(const TProxyDataSet& set) const;
  // Sends a lock-boundary request: waited for, with the stamp read, when a stamp is asked for.
  void LockBoundary(int32_t code, TProxyDataSet& set, int64_t* stamp);
  // The operation's lock boundary on the data set behind the handle; the stamp reads 0 unless
  // the boundary brings one.
  void Boundary(int export_index, TLockBoundary boundary, QHandle data_set, int64_t* stamp);
  const uint8_t* KeyRequest(int32_t code, int32_t type, const TParentChain* chain,
                            const TParentChain* second_chain);
  int32_t ReadPiece(const TProxyRecord& record, int32_t tag, int32_t count, uint8_t* out);
  // SetFieldPosition (269), waited for; false when it failed or the position does not fit.
  bool SendFieldPosition(const TProxyRecord& record, int32_t tag, int64_t position);

  const int32_t remote_id_;
  TControlChannel& channel_;
  int busy_ = 0;
  mutable std::mutex frees_guard_;
  std::vector<uint32_t> pending_frees_;
  std::mutex key_guard_;
  std::vector<uint8_t> key_buffer_;
  bool has_key_ = false;
};
#undef QUILLON_PROXY_OPERATION
#undef QUILLON_PROXY_BOUNDARY

}  // namespace quillon
