#pragma once
// One control session as the server sees it: the mutual logon, then every request of the
// console turned into operations of the loaded drivers, each answered with one reply packet (a
// listing with several). Handles given to the console are numbers of the session's own table;
// when the session ends, every operation it left open is ended and every handle it holds is
// freed. The session knows nothing of sockets: it takes a request and returns reply packets, so
// that it runs the same over TLS, in tests and under the fuzzer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/packet.h"
#include "standins/server/server_log.h"
#include "standins/server/server_stores.h"
#include "standins/server/wire_handles.h"

namespace quillon::server {

struct TReplyPacket {
  uint32_t id = 0;
  int32_t code = 0;
  std::vector<uint8_t> payload;
};

struct TSessionOptions {
  // Test switch: the server's logon proof is made wrong, as a server that does not know the
  // password would send.
  bool forge_proof = false;
  // Handles one session may hold at once.
  size_t max_handles = 100000;
  // Failed logons after which the session is ended.
  int max_failed_logons = 3;
  // How long a logon waits for the administrators' file held by a writer.
  std::chrono::milliseconds admins_wait = std::chrono::seconds(10);
  // Asked when a logon has proved the password: false refuses it ("Too many sessions") and ends
  // the session. Unset admits every logon.
  std::function<bool()> admit;
};

inline constexpr char kLogonMethod[] = "MUTUAL-CRAM-MD5";

class TServerSession {
 public:
  // peer: how log lines name the other end.
  TServerSession(TServerStores& stores, TServerLog& log, std::string peer,
                 TSessionOptions options = {});
  ~TServerSession();
  TServerSession(const TServerSession&) = delete;
  TServerSession& operator=(const TServerSession&) = delete;

  // Handles one request whose payload holds header.length bytes (at most kMaxPacketPayload) and
  // appends its replies. False when the session must end once the replies are sent.
  bool Handle(const TPacketHeader& header, const uint8_t* payload,
              std::vector<TReplyPacket>& replies);

  bool LoggedOn() const { return logged_on_; }
  // Logon proofs refused so far.
  int FailedLogons() const { return failed_logons_; }
  const std::string& User() const { return user_; }
  size_t OpenHandles() const { return handles_.Count(); }

  // Ends every operation still open and frees every handle. The destructor calls it.
  void Close();
  // Takes back the payload buffers of replies that have been sent, for the next replies, and
  // empties the list.
  void Recycle(std::vector<TReplyPacket>& replies);

 private:
  class Request;
  class Reply;

  // A payload buffer holding the stream's bytes, from the buffers taken back if there is one.
  std::vector<uint8_t> PayloadOf(const TltldStream& params);
  std::vector<std::vector<uint8_t>> spare_payloads_;

  bool HandleLogon(Request& request, std::vector<TReplyPacket>& replies);
  void HandleDriverList(Request& request, std::vector<TReplyPacket>& replies);
  void HandleAssignment(Request& request, std::vector<TReplyPacket>& replies);
  void HandleRunJobs(Request& request, std::vector<TReplyPacket>& replies);
  void HandleDriverRequest(Request& request, std::vector<TReplyPacket>& replies);

  // The driver requests, after the driver id.
  void GetDataSetHandle(Request& r, TDrvHolder& holder, Reply& reply);
  void GetRecordCount(Request& r, TDrvHolder& holder, Reply& reply);
  void GetRecordHandle(Request& r, TDrvHolder& holder, Reply& reply);
  void NextRecords(Request& r, TDrvHolder& holder, std::vector<TReplyPacket>& replies);
  void GetRecord(Request& r, TDrvHolder& holder, Reply& reply);
  void FieldPosition(Request& r, TDrvHolder& holder, Reply& reply, bool set);
  void ReadFieldData(Request& r, TDrvHolder& holder, Reply& reply);
  void InsertRecord(Request& r, TDrvHolder& holder, Reply& reply);
  void UpdateRecord(Request& r, TDrvHolder& holder, Reply& reply);
  void DeleteRecord(Request& r, TDrvHolder& holder, Reply& reply);
  void GetKey(Request& r, TDrvHolder& holder, Reply& reply, bool exist);
  void ClearDataSet(Request& r, TDrvHolder& holder, Reply& reply);
  void FieldUpdate(Request& r, TDrvHolder& holder, Reply& reply, bool begin);
  void WriteFieldData(Request& r, TDrvHolder& holder, Reply& reply);
  void NextRecordByValue(Request& r, TDrvHolder& holder, Reply& reply);
  void CountByValue(Request& r, TDrvHolder& holder, Reply& reply);
  void DoSpecial(Request& r, TDrvHolder& holder, Reply& reply);
  void LockBoundary(Request& r, TDrvHolder& holder, Reply& reply, bool write, bool begin);
  void FreeHandles(Request& r, TDrvHolder& holder, Reply& reply);
  // Adds the list elements of a refresh larger than one packet to `elements`.
  void ReadOptions(Request& r, TDrvHolder& holder, Reply& reply,
                   std::vector<TReplyPacket>& elements);
  void WriteOptions(Request& r, TDrvHolder& holder, Reply& reply);

  // A handle of this driver of the kind asked for, or nullptr.
  TWireEntry* SetOf(const TDrvHolder& holder, int32_t wire);
  TWireEntry* RecordOf(const TDrvHolder& holder, int32_t wire);
  // Ends the open operations of a handle and frees it; false when there was none. Call without
  // the store lock.
  bool Release(uint32_t wire);
  // Registers a driver handle; frees it and gives 0 when the table is full. Call with the store
  // lock held.
  uint32_t Register(TDrvHolder& holder, QHandle handle, bool is_set, int32_t type);
  void ResetLogon();
  void Log(int kind, const std::string& text);

  TServerStores& stores_;
  TServerLog& log_;
  const std::string peer_;
  const TSessionOptions options_;
  TWireHandleTable handles_;

  bool logged_on_ = false;
  std::string user_;
  int failed_logons_ = 0;
  // Between the two steps of a logon.
  bool awaiting_proof_ = false;
  uint32_t logon_id_ = 0;
  bool logon_user_known_ = false;
  std::string logon_user_;
  std::string logon_password_;
  std::string client_challenge_;
  std::string server_challenge_;
};

}  // namespace quillon::server
