#pragma once
// The codes of the control protocol as both ends use them: request codes sent by the console,
// reply codes sent by the server, and the sizes the remote driver's exchanges rely on. The one
// list of them for the control connection, the remote driver, the stand-in server and the tests;
// it lives here, below control/, because the remote driver speaks the protocol too.
// The server answers every request with one packet carrying the request's id, except: the
// listing requests (81, 82, 516) get one code 3 packet per element and a closing code 0 packet;
// each of the two logon steps gets one packet under the logon's id; the keep-alive is answered
// under id 0. Requests the console abandons are answered all the same: the console discards
// those replies in the order of the requests, so a missing one would hold up the rest.

#include <cstddef>
#include <cstdint>

namespace quillon {

enum RemoteRequest : int32_t {
  // Connection.
  kReqLogon = 1,
  kReqKeepAlive = 5,
  kReqDriverList = 81,
  kReqDriverAssignment = 82,
  // Driver operations; every one begins with the remote driver id.
  kReqGetRecordCount = 261,
  kReqGetRecordByHandle = 265,
  kReqGetFieldPosition = 268,
  kReqSetFieldPosition = 269,
  kReqReadFieldData = 270,
  kReqUpdateRecord = 272,
  kReqDeleteRecord = 273,
  kReqGetNewKey = 274,
  kReqGetExistKey = 275,
  kReqClearDataSet = 276,
  kReqBeginFieldUpdate = 277,
  kReqEndFieldUpdate = 278,
  kReqWriteFieldData = 279,
  kReqNextRecordByValue = 280,
  kReqCountByValue = 281,
  kReqDoSpecial = 282,
  kReqOnBeginRead = 283,
  kReqOnEndRead = 284,
  kReqOnBeginWrite = 285,
  kReqOnEndWrite = 286,
  kReqFreeHandles = 513,
  kReqGetDataSetHandle = 514,
  kReqGetRecordHandle = 515,
  kReqNextRecords = 516,
  kReqInsertRecord = 517,
  kReqRefreshOptions = 519,
  kReqSendOptions = 520,
  // Console shell commands.
  kReqRunAllRemotePops = 769,
  kReqRunRemotePops = 770,
  kReqRunAllEtrnAtrns = 1025,
  kReqRunEtrnAtrns = 1026,
};

enum RemoteReply : int32_t {
  kRemoteOk = 0,
  kRemoteFailed = 1,
  // Only in the logon: the server's challenge.
  kRemoteContinue = 2,
  // One element of a list; more packets follow and a code 0 packet ends the list.
  kRemoteElement = 3,
};

// Records asked for by one NextRecord request (516).
inline constexpr int32_t kNextRecordBatch = 50;
// Server handles of freed proxies are sent (513) once more than this many are waiting.
inline constexpr size_t kFreeHandlesThreshold = 50;
// Large fields travel in pieces of at most this many bytes, so that a ReadFieldData reply (270)
// or a WriteFieldData request (279) with its parameters stays within one packet's payload.
inline constexpr uint32_t kFieldPieceSize = 31 * 1024;

}  // namespace quillon
