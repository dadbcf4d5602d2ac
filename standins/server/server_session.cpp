/*
 * Serves one console connection. Handle takes each request packet and runs the two-step challenge
 * logon; after that it dispatches driver requests to handlers. Each handler reads its parameters
 * through Request, calls the driver while holding the stores' guard, and fills a single Reply,
 * though listings and option refreshes push element packets ahead of it. Driver handles stay on
 * the server: the console gets wire numbers from handles_, and every use checks the number's
 * driver and kind. Release and Close end any read or write operations still open before freeing a
 * handle, and Recycle and PayloadOf pass sent payload buffers back for reuse.
 */
#include "standins/server/server_session.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <utility>

#include "drivers/drv_holder.h"
#include "drivers/remote_codes.h"
#include "drivers/remote_option_blocks.h"
#include "foundation/ascii_text.h"
#include "foundation/counted_value.h"
#include "foundation/hmac_md5.h"
#include "foundation/little_endian.h"
#include "foundation/secret.h"
#include "foundation/tld_block.h"
#include "foundation/tld_params.h"

namespace quillon::server {

namespace {

// Ancestors of a data set: the deepest chain the console builds is three records.
constexpr uint32_t kMaxChainLength = 8;
// Read and write operations one data set may have open at once.
constexpr int kMaxOpenOperations = 1000;
// Records one listing request may ask for.
constexpr int32_t kMaxBatch = 500;
// The payload of a reply holding one integer parameter and one blob: the blob's room.
constexpr uint32_t kIntAndBlobOverhead = 8 + 4;

// Fixed suffixes of the two HMAC inputs in HandleLogon. Together with the swapped order of the
// challenges, they make the console's proof and the server's answer differ, so one cannot stand
// for the other.
const char* const kClientHello = "CLIENT HELLO";
const char* const kServerHello = "SERVER HELLO";

// The server's challenge: "<" random "." time ">", unpredictable and never repeated.
std::string NewChallenge() {
  uint8_t random[16];
  // The exception reaches the try block in Handle, which sends the console "Internal server error"
  // in place of a challenge.
  if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("no random bytes");
  return "<" + HexOf(random, HexCase::kLower) + "." + std::to_string(std::time(nullptr)) + ">";
}

// CRYPTO_memcmp takes the same time wherever the first differing byte lies. Texts of different
// sizes return false at once, before any byte is compared.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A name from the network as log lines show it: one line, of bounded length.
std::string Printable(std::string_view text) {
  // Example: "a\nb" shows as "a?b", and a 70-byte name shows as its first 64 bytes followed by
  // "...". Bytes from 0x80 up are kept unchanged.
  constexpr size_t kMaxShown = 64;
  std::string shown;
  for (const char c : text.substr(0, kMaxShown)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (text.size() > kMaxShown) shown += "...";
  return shown;
}

// A counted value (length word and bytes) built from a blob parameter, as drivers take keys,
// parameter blocks and record blocks: a nil blob keeps its length -1.
std::vector<uint8_t> CountedOf(const uint8_t* data, uint32_t size) {
  // Example: a 3-byte blob becomes 7 bytes, the length word 3 followed by the bytes. A nil blob
  // with size 0 becomes 4 bytes of 0xFF, the length -1.
  std::vector<uint8_t> counted(4 + size);
  StoreLe32(counted.data(), data == nullptr ? 0xFFFFFFFFu : size);
  if (size != 0) std::memcpy(counted.data() + 4, data, size);
  return counted;
}

// The item area of a record block a driver returned, or nothing.
struct BlockView {
  // The defaults describe a nil block, which is what ViewBlock returns for a null pointer.
  const uint8_t* items = nullptr;
  uint32_t size = 0;
  bool nil = true;
};

BlockView ViewBlock(const uint8_t* block) {
  if (block == nullptr) return {};
  // A driver's block starts with the little-endian length of its items; the items follow right
  // after that word.
  return {block + 4, LoadLe32(block), false};
}

void WriteBlock(TltldStream& s, const BlockView& block) {
  // A nil block goes out as a nil blob, so the console can tell "no record" from a record with no
  // items.
  WriteBlobParam(s, block.nil ? nullptr : block.items, block.size);
}

}  // namespace

// The parameters of one request, read in order; the first failure sticks, so a handler reads
// everything and then checks Ok().
class TServerSession::Request {
 public:
  // The payload is copied into a stream so parameters can be read in sequence. Handle has already
  // refused any length above kMaxPacketPayload. The rewind is needed because writing leaves the
  // position at the end.
  Request(const TPacketHeader& header, const uint8_t* payload) : header_(header) {
    if (header.length != 0) stream_.Write(payload, header.length);
    stream_.SetPosition(0);
  }

  const TPacketHeader& Header() const { return header_; }
  int32_t Code() const { return header_.code; }
  bool Ok() const { return ok_; }

  // After a failure nothing more is read, and the value is 0. The reads after a failure therefore
  // cannot pick up bytes out of place.
  int32_t Int() {
    int32_t value = 0;
    if (ok_ && !ReadIntParam(stream_, header_.length, value)) ok_ = false;
    return value;
  }
  // A blob; data is nullptr for a nil blob. Points into the request until it is destroyed.
  void Blob(const uint8_t*& data, uint32_t& size) {
    data = nullptr;
    size = 0;
    if (ok_ && !ReadBlobParam(stream_, header_.length, data, size)) ok_ = false;
  }
  std::string Str() {
    std::string value;
    if (ok_ && !ReadStrParam(stream_, header_.length, value)) ok_ = false;
    return value;
  }
  // Goes through Blob, so a nil blob keeps length -1 and a failed read yields a nil counted value
  // as well.
  std::vector<uint8_t> Counted() {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    Blob(data, size);
    return CountedOf(data, size);
  }
  // The two option blocks of a request that sends option changes.
  TOptionChanges OptionChanges() {
    TOptionChanges changes;
    if (ok_ && !ReadOptionBlocks(stream_, header_.length, changes)) ok_ = false;
    return changes;
  }

 private:
  TPacketHeader header_;
  TltldStream stream_;
  bool ok_ = true;
};

// The one reply packet of a request; a refusal carries its reason as one string parameter.
class TServerSession::Reply {
 public:
  explicit Reply(uint32_t id) : id_(id) {}

  TltldStream& Params() { return stream_; }
  // Clears any parameters already written, so the refusal packet carries nothing but its reason. A
  // later refusal replaces an earlier one.
  void Refuse(std::string reason) {
    code_ = kRemoteFailed;
    reason_ = std::move(reason);
    stream_.Clear();
    WriteParams(stream_, reason_);
  }
  bool Refused() const { return code_ != kRemoteOk; }
  const std::string& Reason() const { return reason_; }
  // The packet; a payload that outgrew a packet becomes a refusal.
  TReplyPacket Packet() {
    // A payload larger than a packet is swapped for a refusal before it is copied, so the caller
    // always gets a packet it can send.
    if (static_cast<uint64_t>(stream_.Size()) > kMaxPacketPayload) Refuse("Reply too large");
    TReplyPacket packet{id_, code_, {}};
    packet.payload.assign(stream_.Memory(), stream_.Memory() + stream_.Size());
    return packet;
  }

 private:
  uint32_t id_;
  int32_t code_ = kRemoteOk;
  std::string reason_;
  TltldStream stream_;
};

// The wire handle table is sized by options.max_handles; Full and a failed Add both follow from
// this bound.
TServerSession::TServerSession(TServerStores& stores, TServerLog& log, std::string peer,
                               TSessionOptions options)
    : stores_(stores),
      log_(log),
      peer_(std::move(peer)),
      options_(options),
      handles_(options.max_handles) {}

// Close runs first, so open operations are ended and handles freed before the logon secrets are
// wiped.
TServerSession::~TServerSession() {
  Close();
  ResetLogon();
}

void TServerSession::Log(int kind, const std::string& text) {
  log_.Write(kind, "[" + peer_ + "] " + text);
}

// Returns false when the connection must close, and true when it stays open, even after a refusal.
// The length check comes before the payload is copied into a Request.
bool TServerSession::Handle(const TPacketHeader& header, const uint8_t* payload,
                            std::vector<TReplyPacket>& replies) {
  if (header.length > kMaxPacketPayload) {
    Log(kLogError, "Data length is too big");
    return false;
  }
  Request request(header, payload);
  // Remembered so that an exception can drop every packet this request had already pushed, such as
  // listing elements. The console then sees only the refusal.
  const size_t first_reply = replies.size();
  try {
    // Logon is routed before the logged-on check, because it is the one request allowed before
    // logon.
    if (header.code == kReqLogon) return HandleLogon(request, replies);
    if (!logged_on_) {
      // A request that arrives between the two logon steps abandons the logon.
      ResetLogon();
      Reply reply(header.id);
      reply.Refuse("Not logged on");
      replies.push_back(reply.Packet());
      Log(kLogError, "Request " + std::to_string(header.code) + " refused before logon");
      return true;
    }
    switch (header.code) {
      case kReqKeepAlive:
        // A keep-alive is answered with an empty OK packet and touches no driver.
        replies.push_back(TReplyPacket{header.id, kRemoteOk, {}});
        break;
      case kReqDriverList:
        HandleDriverList(request, replies);
        break;
      case kReqDriverAssignment:
        HandleAssignment(request, replies);
        break;
      case kReqRunAllRemotePops:
      case kReqRunRemotePops:
      case kReqRunAllEtrnAtrns:
      case kReqRunEtrnAtrns:
        HandleRunJobs(request, replies);
        break;
      default:
        HandleDriverRequest(request, replies);
        break;
    }
  } catch (const std::exception& error) {
    replies.resize(first_reply);
    Reply reply(header.id);
    reply.Refuse("Internal server error");
    replies.push_back(reply.Packet());
    Log(kLogError, "Request " + std::to_string(header.code) + " failed: " + error.what());
  }
  return true;
}

// Called at the start of every first logon step, after every proof, on any other request before
// logon, and from the destructor. The password is wiped, not just released.
void TServerSession::ResetLogon() {
  awaiting_proof_ = false;
  logon_id_ = 0;
  logon_user_known_ = false;
  logon_user_.clear();
  WipeAndClear(logon_password_);
  client_challenge_.clear();
  server_challenge_.clear();
}

// Two steps linked by the request id. The first stores the user, C and a new server challenge S,
// and answers kRemoteContinue with S. A second request with the same id carries the proof. A logon
// with any other id starts again at the first step.
bool TServerSession::HandleLogon(Request& request, std::vector<TReplyPacket>& replies) {
  const uint32_t id = request.Header().id;
  Reply reply(id);
  if (logged_on_) {
    reply.Refuse("Already logged on");
    replies.push_back(reply.Packet());
    return true;
  }

  if (awaiting_proof_ && id == logon_id_) {
    // Second step: the console's proof D over C + S, answered with the server's own proof.
    const std::string proof = request.Str();
    // Copies are taken because ResetLogon, just below, wipes the members the copies come from.
    std::string password = logon_password_;
    const std::string user = logon_user_;
    const bool known = logon_user_known_;
    // The expected proof is HMAC-MD5 keyed by the password over C + S + "CLIENT HELLO". The answer
    // uses S + C + "SERVER HELLO".
    const std::string expected =
        HmacMd5Hex(password, client_challenge_ + server_challenge_ + kClientHello);
    std::string answer = HmacMd5Hex(password, server_challenge_ + client_challenge_ + kServerHello);
    WipeAndClear(password);
    // The state is cleared whatever the outcome, so each proof gets one try against its challenge;
    // another attempt needs a new first step and a new S.
    ResetLogon();
    // An unknown name, or a password that could not be decoded, fails here whatever proof it
    // sends. It fails just like a wrong proof.
    if (!request.Ok() || !known || !SameText(proof, expected)) {
      // failed_logons_ lives as long as the session. Once it reaches the limit the refusal is
      // still queued, and then the connection is closed.
      ++failed_logons_;
      reply.Refuse("Authentication failed");
      replies.push_back(reply.Packet());
      Log(kLogError, "Logon of '" + Printable(user) + "' failed");
      if (failed_logons_ >= options_.max_failed_logons) {
        Log(kLogError, "Too many failed logons, closing the connection");
        return false;
      }
      return true;
    }
    // Admission is checked only after a correct proof. A refusal here closes the connection.
    if (options_.admit && !options_.admit()) {
      reply.Refuse("Too many sessions");
      replies.push_back(reply.Packet());
      Log(kLogError, "Logon of '" + Printable(user) + "' refused: too many sessions");
      return false;
    }
    // With forge_proof set, the first hex digit of the answer changes: '0' becomes '1' and any
    // other digit becomes '0'. The answer then differs from the one the console computes.
    if (options_.forge_proof) answer[0] = answer[0] == '0' ? '1' : '0';
    logged_on_ = true;
    user_ = user;
    WriteParams(reply.Params(), answer);
    replies.push_back(reply.Packet());
    Log(kLogSessionStart, "Administrator '" + Printable(user) + "' logged on");
    return true;
  }

  // First step: method, user name and the console's challenge C.
  ResetLogon();
  // All three strings are read before Ok is checked, as Request requires.
  const std::string method = request.Str();
  const std::string user = request.Str();
  const std::string client_challenge = request.Str();
  if (!request.Ok()) {
    reply.Refuse("Invalid data format");
  } else if (method != kLogonMethod) {
    reply.Refuse("Unsupported authentication method");
  }
  if (reply.Refused()) {
    replies.push_back(reply.Packet());
    Log(kLogError, "Logon refused: " + reply.Reason());
    return true;
  }
  TAdminCredentials admin;
  // An empty name would find the first administrator; nobody logs on without a name.
  const AdminLookup found =
      user.empty() ? AdminLookup::kNotFound : stores_.FindAdmin(user, admin, options_.admins_wait);
  // An unavailable administrators' file refuses at the first step, before any challenge is issued.
  if (found == AdminLookup::kUnavailable) {
    reply.Refuse("Global administrators are not available");
    replies.push_back(reply.Packet());
    Log(kLogError,
        "Logon of '" + Printable(user) + "' refused: the administrators' file is not available");
    return true;
  }
  // The name with an undecodable password is logged, then treated as unknown: logon_user_known_
  // stays false and the proof must fail.
  if (found == AdminLookup::kBadPassword)
    Log(kLogError,
        "The password of administrator '" + Printable(admin.name) + "' cannot be decoded");
  // An unknown name gets a challenge all the same and fails at the proof, so that a logon does
  // not tell which names exist.
  awaiting_proof_ = true;
  logon_id_ = id;
  logon_user_known_ = found == AdminLookup::kFound;
  // A known user is stored under the name from the credentials; an unknown one keeps the name as
  // sent, for the log lines.
  logon_user_ = logon_user_known_ ? admin.name : user;
  logon_password_ = std::move(admin.password);
  // A moved-from string has an unspecified state, so the source is wiped as well.
  WipeAndClear(admin.password);
  client_challenge_ = client_challenge;
  server_challenge_ = NewChallenge();
  // Built directly, not through Reply, because Reply only ever carries kRemoteOk or kRemoteFailed
  // and this step must answer kRemoteContinue.
  TReplyPacket packet{id, kRemoteContinue, {}};
  TltldStream params;
  WriteParams(params, server_challenge_);
  packet.payload.assign(params.Memory(), params.Memory() + params.Size());
  replies.push_back(std::move(packet));
  return true;
}

// Sends one element per driver, holding its remote id, its 16-byte GUID and its name. A closing
// kRemoteOk packet with no parameters ends the list.
void TServerSession::HandleDriverList(Request& request, std::vector<TReplyPacket>& replies) {
  const uint32_t id = request.Header().id;
  for (int i = 0; i < stores_.DriverCount(); ++i) {
    const TDrvHolder* holder = stores_.DriverAt(i);
    TltldStream params;
    WriteIntParam(params, stores_.RemoteId(i));
    WriteBlobParam(params, holder->DriverGuid().bytes.data(), 16);
    WriteParams(params, holder->DriverName());
    replies.push_back(TReplyPacket{id, kRemoteElement, PayloadOf(params)});
  }
  replies.push_back(TReplyPacket{id, kRemoteOk, {}});
}

void TServerSession::HandleAssignment(Request& request, std::vector<TReplyPacket>& replies) {
  const uint32_t id = request.Header().id;
  // Types run from 1 to kDataSetTypeCount. A type with no driver is skipped, so the list can hold
  // fewer elements than there are types.
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type) {
    const TDrvHolder* holder = stores_.DriverFor(type);
    if (holder == nullptr) continue;
    TltldStream params;
    WriteIntParam(params, type);
    WriteBlobParam(params, holder->DriverGuid().bytes.data(), 16);
    replies.push_back(TReplyPacket{id, kRemoteElement, PayloadOf(params)});
  }
  replies.push_back(TReplyPacket{id, kRemoteOk, {}});
}

// The four codes split two ways: remote POP or ETRN/ATRN, and all jobs or a listed few. Only the
// listed variants read a blob of job numbers.
void TServerSession::HandleRunJobs(Request& request, std::vector<TReplyPacket>& replies) {
  const int32_t code = request.Code();
  const bool remote_pop = code == kReqRunAllRemotePops || code == kReqRunRemotePops;
  const bool selected = code == kReqRunRemotePops || code == kReqRunEtrnAtrns;
  const char* what = remote_pop ? "remote POP" : "ETRN/ATRN";
  Reply reply(request.Header().id);

  std::vector<int32_t> numbers;
  if (selected) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    request.Blob(data, size);
    // A nil blob, or one whose size is not a multiple of 4, is refused. An empty blob gives an
    // empty list, which passes the check below.
    if (!request.Ok() || data == nullptr || size % 4 != 0) {
      reply.Refuse("Invalid list of jobs");
      replies.push_back(reply.Packet());
      return;
    }
    // Example: a 12-byte blob yields three little-endian numbers.
    for (uint32_t at = 0; at < size; at += 4)
      numbers.push_back(static_cast<int32_t>(LoadLe32(data + at)));

    // Every job named must exist.
    const int32_t type = remote_pop ? kRemotePops : kEtrnAtrns;
    TDrvHolder* holder = stores_.DriverFor(type);
    std::optional<int32_t> unknown;
    {
      auto lock = stores_.Guard();
      // The job set is opened with no parameters and an empty parent chain.
      const std::vector<uint8_t> no_params = CountedOf(nullptr, 0);
      const TParentChain no_chain{0, nullptr};
      const QHandle jobs =
          holder != nullptr ? holder->GetDataSetHandle(type, no_params.data(), &no_chain) : 0;
      if (jobs == 0) {
        // When the job set cannot be opened, the first listed number is reported as unknown. An
        // empty list passes, because there is nothing to look up.
        unknown = numbers.empty() ? std::nullopt : std::optional<int32_t>(numbers.front());
      } else {
        holder->OnBeginRead(jobs, nullptr);
        for (int32_t number : numbers) {
          uint8_t key[8];
          // The key is a counted value: length word 4, then the job number.
          StoreLe32(key, 4);
          StoreLe32(key + 4, static_cast<uint32_t>(number));
          const QHandle job = holder->GetRecordHandle(jobs, key);
          if (job == 0) {
            unknown = number;
            break;
          }
          // Only existence is checked, so each job record is freed as soon as it is found.
          holder->FreeHandle(job);
        }
        // The read operation ends and the set is freed while the guard is still held, so nothing
        // stays open after a refusal.
        holder->OnEndRead(jobs, nullptr);
        holder->FreeHandle(jobs);
      }
    }
    if (unknown) {
      reply.Refuse("Unknown " + std::string(what) + " job: " + std::to_string(*unknown));
      replies.push_back(reply.Packet());
      Log(kLogError, reply.Reason());
      return;
    }
  }

  std::string list;
  // Example: numbers 3, 7 and 9 make the list "3, 7, 9".
  for (int32_t number : numbers) list += (list.empty() ? "" : ", ") + std::to_string(number);
  Log(kLogNote, "Would run " + std::string(selected ? "" : "all ") + what + " jobs" +
                    (selected ? " " + list : "") + " for '" + Printable(user_) +
                    "' (this server has no mail transport)");
  // An OK reply with no parameters; no job is started here.
  replies.push_back(reply.Packet());
}

// The first parameter of every driver request is the driver id. The handler chosen by the code
// reads the rest from the same Request.
void TServerSession::HandleDriverRequest(Request& request, std::vector<TReplyPacket>& replies) {
  Reply reply(request.Header().id);
  const int32_t driver_id = request.Int();
  // The driver is looked up only when the id was read, so a failed read never finds a driver.
  TDrvHolder* holder = request.Ok() ? stores_.DriverById(driver_id) : nullptr;
  if (!request.Ok()) {
    reply.Refuse("Invalid parameters");
  } else if (holder == nullptr) {
    reply.Refuse("Unknown driver " + std::to_string(driver_id));
  } else {
    switch (request.Code()) {
      case kReqGetDataSetHandle:
        GetDataSetHandle(request, *holder, reply);
        break;
      case kReqGetRecordCount:
        GetRecordCount(request, *holder, reply);
        break;
      case kReqGetRecordHandle:
        GetRecordHandle(request, *holder, reply);
        break;
      case kReqNextRecords:
        // A listing sends its own packets.
        NextRecords(request, *holder, replies);
        return;
      case kReqGetRecordByHandle:
        GetRecord(request, *holder, reply);
        break;
      case kReqGetFieldPosition:
        FieldPosition(request, *holder, reply, false);
        break;
      case kReqSetFieldPosition:
        FieldPosition(request, *holder, reply, true);
        break;
      case kReqReadFieldData:
        ReadFieldData(request, *holder, reply);
        break;
      case kReqInsertRecord:
        InsertRecord(request, *holder, reply);
        break;
      case kReqUpdateRecord:
        UpdateRecord(request, *holder, reply);
        break;
      case kReqDeleteRecord:
        DeleteRecord(request, *holder, reply);
        break;
      case kReqGetNewKey:
        GetKey(request, *holder, reply, false);
        break;
      case kReqGetExistKey:
        GetKey(request, *holder, reply, true);
        break;
      case kReqClearDataSet:
        ClearDataSet(request, *holder, reply);
        break;
      case kReqBeginFieldUpdate:
        FieldUpdate(request, *holder, reply, true);
        break;
      case kReqEndFieldUpdate:
        FieldUpdate(request, *holder, reply, false);
        break;
      case kReqWriteFieldData:
        WriteFieldData(request, *holder, reply);
        break;
      case kReqNextRecordByValue:
        NextRecordByValue(request, *holder, reply);
        break;
      case kReqCountByValue:
        CountByValue(request, *holder, reply);
        break;
      case kReqDoSpecial:
        DoSpecial(request, *holder, reply);
        break;
      case kReqOnBeginRead:
        LockBoundary(request, *holder, reply, false, true);
        break;
      case kReqOnEndRead:
        LockBoundary(request, *holder, reply, false, false);
        break;
      case kReqOnBeginWrite:
        LockBoundary(request, *holder, reply, true, true);
        break;
      case kReqOnEndWrite:
        LockBoundary(request, *holder, reply, true, false);
        break;
      case kReqFreeHandles:
        FreeHandles(request, *holder, reply);
        break;
      case kReqRefreshOptions:
        ReadOptions(request, *holder, reply, replies);
        break;
      case kReqSendOptions:
        WriteOptions(request, *holder, reply);
        break;
      default:
        reply.Refuse("Unknown request " + std::to_string(request.Code()));
        break;
    }
  }
  // Every refusal from a handler is logged with its request code before the single reply is
  // queued.
  if (reply.Refused())
    Log(kLogError, "Request " + std::to_string(request.Code()) + " refused: " + reply.Reason());
  replies.push_back(reply.Packet());
}

// Only an entry that names a data set of this same driver is returned. A record number, or a
// number from another driver, counts as unknown. A negative wire value becomes a large unsigned
// number.
TWireEntry* TServerSession::SetOf(const TDrvHolder& holder, int32_t wire) {
  TWireEntry* entry = handles_.Find(static_cast<uint32_t>(wire));
  return entry != nullptr && entry->is_set && entry->holder == &holder ? entry : nullptr;
}

// The counterpart of SetOf: only record entries of this driver pass.
TWireEntry* TServerSession::RecordOf(const TDrvHolder& holder, int32_t wire) {
  TWireEntry* entry = handles_.Find(static_cast<uint32_t>(wire));
  return entry != nullptr && !entry->is_set && entry->holder == &holder ? entry : nullptr;
}

// A wire number 0 means the table took no entry. The driver handle is then freed at once, and the
// caller refuses with "Too many open handles".
uint32_t TServerSession::Register(TDrvHolder& holder, QHandle handle, bool is_set, int32_t type) {
  TWireEntry entry;
  entry.holder = &holder;
  entry.handle = handle;
  entry.is_set = is_set;
  entry.type = type;
  const uint32_t wire = handles_.Add(std::move(entry));
  if (wire == 0) holder.FreeHandle(handle);
  return wire;
}

bool TServerSession::Release(uint32_t wire) {
  // Take removes the entry first, so releasing the same number twice returns false the second
  // time.
  TWireEntry entry = handles_.Take(wire);
  if (entry.holder == nullptr) return false;
  // Computed before the loops below count writes down to 0. Releasing an administrators' set with
  // a write still open therefore still notifies.
  const bool admins_written = entry.is_set && entry.type == kGlobalAdmins && entry.writes > 0;
  {
    auto lock = stores_.Guard();
    // An operation left open would keep a transaction or a file lock of the driver.
    for (; entry.writes > 0; --entry.writes) entry.holder->OnEndWrite(entry.handle, nullptr);
    for (; entry.reads > 0; --entry.reads) entry.holder->OnEndRead(entry.handle, nullptr);
    entry.holder->FreeHandle(entry.handle);
  }
  // The notice is sent after the guard is released.
  if (admins_written) stores_.NotifyAdminsWritten();
  return true;
}

// Takes the payload buffers of replies the caller has finished with, then empties the list.
// Buffers with no capacity are not kept.
void TServerSession::Recycle(std::vector<TReplyPacket>& replies) {
  // As many as one listing uses.
  constexpr size_t kSpareLimit = 64;
  for (TReplyPacket& reply : replies) {
    if (spare_payloads_.size() >= kSpareLimit) break;
    if (reply.payload.capacity() != 0) spare_payloads_.push_back(std::move(reply.payload));
  }
  replies.clear();
}

std::vector<uint8_t> TServerSession::PayloadOf(const TltldStream& params) {
  std::vector<uint8_t> payload;
  if (!spare_payloads_.empty()) {
    payload = std::move(spare_payloads_.back());
    spare_payloads_.pop_back();
  }
  // assign reuses the capacity of a recycled buffer, so a long listing need not allocate a buffer
  // for every element.
  payload.assign(params.Memory(), params.Memory() + params.Size());
  return payload;
}

void TServerSession::Close() {
  // Counted before the loop, because Release empties the table.
  const size_t count = handles_.Count();
  // Each number goes through Release, so any operations left open on it are ended before its
  // handle is freed.
  for (uint32_t wire : handles_.NewestFirst()) Release(wire);
  if (count != 0) Log(kLogNote, "Freed " + std::to_string(count) + " handles left open");
}

namespace {

// The parent chain named by a blob of wire handles, each a record of this session.
bool ReadChain(const uint8_t* data, uint32_t size, TWireHandleTable& handles,
               std::vector<TParentEntry>& out) {
  // Example: 12 bytes name three parents; more than kMaxChainLength entries are refused. An empty
  // blob gives an empty chain.
  if (size % 4 != 0 || size / 4 > kMaxChainLength) return false;
  for (uint32_t at = 0; at < size; at += 4) {
    const TWireEntry* entry = handles.Find(LoadLe32(data + at));
    if (entry == nullptr || entry->is_set) return false;
    // A parent is not checked against the requesting driver; each parent is read through its own
    // holder's FieldReader.
    out.push_back(TParentEntry{entry->holder->FieldReader(), entry->handle});
  }
  return true;
}

// A record block from the network: whole, and every item within it.
bool ValidBlock(const std::vector<uint8_t>& counted) {
  // A nil block (length -1) is refused before its items are validated.
  return LoadLe32(counted.data()) != 0xFFFFFFFFu &&
         ValidateRecordBlock(counted.data(), counted.size());
}

// A tagged item from the network: an 8-byte header whose length covers exactly the rest.
bool ValidItem(const uint8_t* data, uint32_t size) {
  // Example: a 12-byte item needs a non-zero first word and 4 in its length word.
  return data != nullptr && size >= 8 && LoadLe32(data + 4) == size - 8 && LoadLe32(data) != 0;
}

}  // namespace

// Reads the type, counted parameters and a blob of parent wire numbers. It answers with the new
// wire number and the set's UID as a counted value.
void TServerSession::GetDataSetHandle(Request& r, TDrvHolder& holder, Reply& reply) {
  const int32_t type = r.Int();
  const std::vector<uint8_t> params = r.Counted();
  const uint8_t* chain_data = nullptr;
  uint32_t chain_size = 0;
  r.Blob(chain_data, chain_size);
  std::vector<TParentEntry> entries;
  if (!r.Ok() || !ReadChain(chain_data, chain_size, handles_, entries))
    return reply.Refuse("Invalid parameters");
  // Checked before the driver is asked, so no driver handle is created that the table cannot take.
  if (handles_.Full()) return reply.Refuse("Too many open handles");
  const TParentChain chain{static_cast<int32_t>(entries.size()), entries.data()};
  auto lock = stores_.Guard();
  const QHandle handle = holder.GetDataSetHandle(type, params.data(), &chain);
  if (handle == 0) return reply.Refuse("Data set " + std::to_string(type) + " is not available");
  // The UID is taken before Register, because a failed Register frees the handle.
  const uint8_t* uid = holder.GetDataSetUID(handle);
  const uint32_t wire = Register(holder, handle, true, type);
  if (wire == 0) return reply.Refuse("Too many open handles");
  WriteIntParam(reply.Params(), static_cast<int32_t>(wire));
  WriteCountedParam(reply.Params(), uid);
}

void TServerSession::GetRecordCount(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  auto lock = stores_.Guard();
  // A count of 0 can mean an empty set or a failed read. If the driver's report count moved during
  // the call, it was a failure.
  const uint64_t reports = DriverReportsOnThisThread();
  const int32_t count = holder.GetRecordCount(set->handle);
  if (count == 0 && DriverReportsOnThisThread() != reports)
    return reply.Refuse("The data set could not be read");
  WriteIntParam(reply.Params(), count);
}

void TServerSession::GetRecordHandle(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  const std::vector<uint8_t> key = r.Counted();
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  if (handles_.Full()) return reply.Refuse("Too many open handles");
  auto lock = stores_.Guard();
  const QHandle record = holder.GetRecordHandle(set->handle, key.data());
  // A missing record is not a refusal: the reply holds wire 0 and a nil blob.
  if (record == 0) {
    WriteIntParam(reply.Params(), 0);
    WriteBlobParam(reply.Params(), nullptr, 0);
    return;
  }
  const BlockView block = ViewBlock(holder.GetRecord(record));
  // A record whose block would not fit in the reply is freed and refused, not registered.
  if (block.size > kMaxPacketPayload - 2 * kIntAndBlobOverhead) {
    holder.FreeHandle(record);
    return reply.Refuse("Record too large");
  }
  const uint32_t wire = Register(holder, record, false, set->type);
  if (wire == 0) return reply.Refuse("Too many open handles");
  WriteIntParam(reply.Params(), static_cast<int32_t>(wire));
  WriteBlock(reply.Params(), block);
}

// Reads the set, the record to continue after (0 means from the start) and the number wanted. Each
// record found becomes an element packet holding its wire number and block. The last packet is the
// OK reply or a refusal.
void TServerSession::NextRecords(Request& r, TDrvHolder& holder,
                                 std::vector<TReplyPacket>& replies) {
  const uint32_t id = r.Header().id;
  TWireEntry* set = SetOf(holder, r.Int());
  const int32_t after_wire = r.Int();
  const int32_t count = r.Int();
  const TWireEntry* after = after_wire == 0 ? nullptr : RecordOf(holder, after_wire);
  Reply failure(id);
  if (!r.Ok() || set == nullptr || (after_wire != 0 && after == nullptr) || count < 1) {
    failure.Refuse("Invalid parameters");
  } else {
    auto lock = stores_.Guard();
    QHandle previous = after == nullptr ? 0 : after->handle;
    // Example: a request for 1000 records gets at most 500 elements.
    const int32_t limit = std::min(count, kMaxBatch);
    // Room for every element, the end marker and the closing reply.
    replies.reserve(replies.size() + static_cast<size_t>(limit) + 2);
    // One buffer for the parameters of every element.
    TltldStream params;
    for (int32_t n = 0; n < limit; ++n) {
      const uint64_t reports = DriverReportsOnThisThread();
      const QHandle record = holder.NextRecord(set->handle, previous);
      // The one buffer is emptied and rewound for each element; PayloadOf copies its bytes out.
      params.SetSize(0);
      params.SetPosition(0);
      if (record == 0 && DriverReportsOnThisThread() != reports) {
        // The store could not be read: an end here would show the console a shorter list.
        failure.Refuse("The data set could not be read");
        break;
      }
      if (record == 0) {
        // The end of the data set: a record handle 0.
        WriteIntParam(params, 0);
        WriteBlobParam(params, nullptr, 0);
        // The end marker goes out as an element, before the closing reply.
        replies.push_back(TReplyPacket{id, kRemoteElement, PayloadOf(params)});
        break;
      }
      const BlockView block = ViewBlock(holder.GetRecord(record));
      if (block.size > kMaxPacketPayload - 2 * kIntAndBlobOverhead) {
        holder.FreeHandle(record);
        failure.Refuse("Record too large");
        break;
      }
      const uint32_t wire = Register(holder, record, false, set->type);
      if (wire == 0) {
        failure.Refuse("Too many open handles");
        break;
      }
      WriteIntParam(params, static_cast<int32_t>(wire));
      WriteBlock(params, block);
      replies.push_back(TReplyPacket{id, kRemoteElement, PayloadOf(params)});
      // The next driver call continues after this record's driver handle, not its wire number.
      previous = record;
    }
  }
  // Elements pushed before a failure stay in replies, and their records stay registered. The
  // refusal follows them as the closing packet.
  if (failure.Refused())
    Log(kLogError, "Request " + std::to_string(r.Code()) + " refused: " + failure.Reason());
  replies.push_back(failure.Packet());
}

void TServerSession::GetRecord(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* record = RecordOf(holder, r.Int());
  if (!r.Ok() || record == nullptr) return reply.Refuse("Invalid parameters");
  auto lock = stores_.Guard();
  const BlockView block = ViewBlock(holder.GetRecord(record->handle));
  // Here the reply carries the block alone.
  if (block.size > kMaxPacketPayload - kIntAndBlobOverhead) return reply.Refuse("Record too large");
  WriteBlock(reply.Params(), block);
}

void TServerSession::FieldPosition(Request& r, TDrvHolder& holder, Reply& reply, bool set) {
  TWireEntry* record = RecordOf(holder, r.Int());
  const int32_t tag = r.Int();
  // Only the set form reads a third parameter; the get form answers with the position.
  const int32_t position = set ? r.Int() : 0;
  if (!r.Ok() || record == nullptr) return reply.Refuse("Invalid parameters");
  auto lock = stores_.Guard();
  if (set) {
    holder.SetFieldPosition(record->handle, tag, position);
  } else {
    WriteIntParam(reply.Params(), holder.GetFieldPosition(record->handle, tag));
  }
}

void TServerSession::ReadFieldData(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* record = RecordOf(holder, r.Int());
  const int32_t tag = r.Int();
  const int32_t count = r.Int();
  // A negative count is refused before it is used as a size.
  if (!r.Ok() || record == nullptr || count < 0) return reply.Refuse("Invalid parameters");
  // The data travels in one reply packet.
  if (static_cast<uint32_t>(count) > kMaxPacketPayload - kIntAndBlobOverhead - 4)
    return reply.Refuse("Too many bytes asked for");
  // The buffer starts zero-filled and is sent whole. The integer before it says how many bytes are
  // valid.
  std::vector<uint8_t> buffer(static_cast<size_t>(count));
  int32_t result = 0;
  {
    auto lock = stores_.Guard();
    result = holder.ReadFieldData(record->handle, tag, count, buffer.data());
  }
  // A driver reports at most what was asked for.
  result = std::clamp(result, 0, count);
  WriteIntParam(reply.Params(), result);
  WriteBlobParam(reply.Params(), buffer.data(), static_cast<uint32_t>(buffer.size()));
}

void TServerSession::InsertRecord(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  const std::vector<uint8_t> block = r.Counted();
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  if (!ValidBlock(block)) return reply.Refuse("Malformed record block");
  if (handles_.Full()) return reply.Refuse("Too many open handles");
  auto lock = stores_.Guard();
  QHandle record = 0;
  // The driver's result is sent as it is; the driver may set record even when it reports
  // something.
  const int32_t result = holder.InsertRecord(set->handle, block.data(), &record);
  uint32_t wire = 0;
  BlockView stored;
  if (record != 0) {
    stored = ViewBlock(holder.GetRecord(record));
    if (stored.size > kMaxPacketPayload - 3 * kIntAndBlobOverhead) {
      // Stored, but too large to show: the console sees the insert without its record.
      holder.FreeHandle(record);
      stored = {};
    } else {
      wire = Register(holder, record, false, set->type);
      // Register has already freed the handle, so the console gets wire 0 and a nil block together
      // with the result.
      if (wire == 0) stored = {};
    }
  }
  // The reply holds the result, then the wire number, then the stored block.
  WriteIntParam(reply.Params(), result);
  WriteIntParam(reply.Params(), static_cast<int32_t>(wire));
  WriteBlock(reply.Params(), stored);
}

void TServerSession::UpdateRecord(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  const std::vector<uint8_t> changes = r.Counted();
  const std::vector<uint8_t> key = r.Counted();
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  // Only the changes are validated as a record block; the key goes to the driver as a counted
  // value.
  if (!ValidBlock(changes)) return reply.Refuse("Malformed record block");
  auto lock = stores_.Guard();
  // The driver's result is sent as the only parameter.
  WriteIntParam(reply.Params(), holder.UpdateRecord(set->handle, changes.data(), key.data()));
}

void TServerSession::DeleteRecord(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  const std::vector<uint8_t> key = r.Counted();
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  auto lock = stores_.Guard();
  // As with update, the driver's result is the whole reply.
  WriteIntParam(reply.Params(), holder.DeleteRecord(set->handle, key.data()));
}

void TServerSession::GetKey(Request& r, TDrvHolder& holder, Reply& reply, bool exist) {
  const int32_t type = r.Int();
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  std::vector<TParentEntry> first;
  std::vector<TParentEntry> second;
  r.Blob(data, size);
  // ReadChain is skipped once the request has failed. A second chain is read only for an existing
  // key.
  bool chains_ok = r.Ok() && ReadChain(data, size, handles_, first);
  if (exist) {
    r.Blob(data, size);
    chains_ok = chains_ok && r.Ok() && ReadChain(data, size, handles_, second);
  }
  if (!r.Ok() || !chains_ok) return reply.Refuse("Invalid parameters");
  const TParentChain chain{static_cast<int32_t>(first.size()), first.data()};
  const TParentChain second_chain{static_cast<int32_t>(second.size()), second.data()};
  auto lock = stores_.Guard();
  const uint8_t* key =
      exist ? holder.GetExistKey(type, &chain, &second_chain) : holder.GetNewKey(type, &chain);
  // A nil pointer and a length of -1 pass. Any other key whose length would not fit in the reply
  // is refused.
  if (key != nullptr && LoadLe32(key) != 0xFFFFFFFFu &&
      LoadLe32(key) > kMaxPacketPayload - kIntAndBlobOverhead)
    return reply.Refuse("Key too large");
  WriteCountedParam(reply.Params(), key);
}

void TServerSession::ClearDataSet(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  auto lock = stores_.Guard();
  // The reply carries no parameters.
  holder.ClearDataSet(set->handle);
}

void TServerSession::FieldUpdate(Request& r, TDrvHolder& holder, Reply& reply, bool begin) {
  TWireEntry* record = RecordOf(holder, r.Int());
  const int32_t tag = r.Int();
  if (!r.Ok() || record == nullptr) return reply.Refuse("Invalid parameters");
  auto lock = stores_.Guard();
  if (begin) {
    // Both forms answer with an empty reply.
    holder.BeginFieldUpdate(record->handle, tag);
  } else {
    holder.EndFieldUpdate(record->handle, tag);
  }
}

void TServerSession::WriteFieldData(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* record = RecordOf(holder, r.Int());
  const int32_t tag = r.Int();
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  r.Blob(data, size);
  if (!r.Ok() || record == nullptr) return reply.Refuse("Invalid parameters");
  // The driver gets its own copy: the request's bytes are not aligned for it.
  const std::vector<uint8_t> bytes(data, data + size);
  auto lock = stores_.Guard();
  WriteIntParam(
      reply.Params(),
      holder.WriteFieldData(record->handle, tag, static_cast<int32_t>(bytes.size()), bytes.data()));
}

void TServerSession::NextRecordByValue(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  const int32_t after_wire = r.Int();
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  r.Blob(data, size);
  const int32_t match = r.Int();
  const TWireEntry* after = after_wire == 0 ? nullptr : RecordOf(holder, after_wire);
  // The item must be a well-formed tagged item, and a non-zero previous wire must name a record of
  // this driver.
  if (!r.Ok() || set == nullptr || (after_wire != 0 && after == nullptr) || !ValidItem(data, size))
    return reply.Refuse("Invalid parameters");
  if (handles_.Full()) return reply.Refuse("Too many open handles");
  // The driver gets a copy of the item, not a pointer into the request.
  const std::vector<uint8_t> item(data, data + size);
  auto lock = stores_.Guard();
  const QHandle record = holder.NextRecordByValue(set->handle, after == nullptr ? 0 : after->handle,
                                                  match, item.data());
  // No match is not a refusal: the reply holds wire 0. A match that cannot be registered is
  // refused.
  const uint32_t wire = record == 0 ? 0 : Register(holder, record, false, set->type);
  if (record != 0 && wire == 0) return reply.Refuse("Too many open handles");
  WriteIntParam(reply.Params(), static_cast<int32_t>(wire));
}

void TServerSession::CountByValue(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  r.Blob(data, size);
  const int32_t match = r.Int();
  if (!r.Ok() || set == nullptr || !ValidItem(data, size))
    return reply.Refuse("Invalid parameters");
  const std::vector<uint8_t> item(data, data + size);
  auto lock = stores_.Guard();
  // The driver takes the item before the match value here, the reverse of the order on the wire.
  WriteIntParam(reply.Params(), holder.CountByValue(set->handle, item.data(), match));
}

void TServerSession::DoSpecial(Request& r, TDrvHolder& holder, Reply& reply) {
  const int32_t wire = r.Int();
  const int32_t code = r.Int();
  r.Int();  // The parameter: for the codes served here it is not a value of the console's.
  // The number may name a set or a record; only its driver is checked.
  TWireEntry* entry = handles_.Find(static_cast<uint32_t>(wire));
  if (!r.Ok() || entry == nullptr || entry->holder != &holder)
    return reply.Refuse("Invalid parameters");
  // A driver may take the parameter for an address, so only the codes whose parameter is known
  // are passed on, each with a parameter of the server's own.
  intptr_t result = 0;
  auto lock = stores_.Guard();
  switch (code) {
    case kSpecialIsCorrupted:
    case kSpecialRepair:
      // These two codes get a parameter of 0.
      result = holder.DoSpecial(entry->handle, code, 0);
      break;
    case kSpecialGetStamp: {
      int64_t stamp = 0;
      // This code gets the address of a local 64-bit value.
      result = holder.DoSpecial(entry->handle, code, reinterpret_cast<intptr_t>(&stamp));
      break;
    }
    default:
      return reply.Refuse("Unsupported special operation " + std::to_string(code));
  }
  // Any non-zero answer stays non-zero in 32 bits.
  WriteIntParam(
      reply.Params(),
      result == 0 ? 0 : (static_cast<int32_t>(result) != 0 ? static_cast<int32_t>(result) : 1));
}

void TServerSession::LockBoundary(Request& r, TDrvHolder& holder, Reply& reply, bool write,
                                  bool begin) {
  TWireEntry* set = SetOf(holder, r.Int());
  if (!r.Ok() || set == nullptr) return reply.Refuse("Invalid parameters");
  // A reference to the entry's counter, so Release can later end whatever this session left open.
  int& open = write ? set->writes : set->reads;
  if (begin && open >= kMaxOpenOperations) return reply.Refuse("Too many open operations");
  // An end with no matching begin is refused, so the counters never drop below 0.
  if (!begin && open == 0)
    return reply.Refuse(write ? "No write operation to end" : "No read operation to end");
  int64_t stamp = 0;
  if (begin) {
    // A beginning may wait for another session's operation to end (the administrators' file is
    // held for a whole operation), and that session needs the store lock to end it.
    if (write) {
      holder.OnBeginWrite(set->handle, &stamp);
    } else {
      holder.OnBeginRead(set->handle, &stamp);
    }
    // The count rises only after the driver call has returned.
    ++open;
  } else {
    {
      auto lock = stores_.Guard();
      if (write) {
        holder.OnEndWrite(set->handle, &stamp);
      } else {
        holder.OnEndRead(set->handle, &stamp);
      }
    }
    --open;
    // Every ended write on the administrators' set notifies, outside the guard.
    if (write && set->type == kGlobalAdmins) stores_.NotifyAdminsWritten();
  }
  // The stamp the driver left is sent back; it stays 0 if the driver did not set it.
  WriteParams(reply.Params(), stamp);
}

void TServerSession::FreeHandles(Request& r, TDrvHolder& holder, Reply& reply) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  r.Blob(data, size);
  // A nil or empty blob frees nothing and still gets an OK reply.
  if (!r.Ok() || size % 4 != 0) return reply.Refuse("Invalid parameters");
  // Numbers this session does not hold for this driver are skipped.
  for (uint32_t at = 0; at < size; at += 4) {
    const uint32_t wire = LoadLe32(data + at);
    const TWireEntry* entry = handles_.Find(wire);
    // Release ends any open operations of the handle before freeing it.
    if (entry != nullptr && entry->holder == &holder) Release(wire);
  }
}

namespace {

// Adds an empty section unless it exists: a key written and deleted again leaves it behind.
void EnsureSection(platform::IniFile& ini, const std::string& section) {
  if (ini.SectionExists(section)) return;
  // The placeholder key is written and at once deleted, which leaves the section behind with no
  // keys.
  ini.WriteString(section, "(Default)", "");
  ini.DeleteKey(section, "(Default)");
}

// Every section and key of a set of option sections, read through its driver.
platform::IniFile ReadOptionSet(TDrvHolder& holder, QHandle sections) {
  // Walks the section records, reading field 1 as the section name. It opens each section's key
  // set with the section as a one-parent chain and reads fields 1 and 2 as key name and value. The
  // caller holds the guard.
  platform::IniFile options;
  holder.OnBeginRead(sections, nullptr);
  const std::vector<uint8_t> no_params = CountedOf(nullptr, 0);
  // The next record is fetched before the current one is freed, because NextRecord needs the
  // current handle as its position.
  for (QHandle section = holder.NextRecord(sections, 0); section != 0;) {
    const std::string name = CountedToStr(holder.GetField(section, 1));
    // A section with an empty name is skipped, but its record is still freed below.
    if (!name.empty()) {
      EnsureSection(options, name);
      const TParentEntry parent{holder.FieldReader(), section};
      const TParentChain chain{1, &parent};
      const QHandle keys = holder.GetDataSetHandle(kOptionKeys, no_params.data(), &chain);
      if (keys != 0) {
        for (QHandle key = holder.NextRecord(keys, 0); key != 0;) {
          const std::string key_name = CountedToStr(holder.GetField(key, 1));
          // A name the block format cannot carry is left out.
          try {
            if (!key_name.empty())
              options.WriteString(name, key_name, CountedToStr(holder.GetField(key, 2)));
          } catch (const std::invalid_argument&) {
          }
          const QHandle next = holder.NextRecord(keys, key);
          holder.FreeHandle(key);
          key = next;
        }
        holder.FreeHandle(keys);
      }
    }
    const QHandle next = holder.NextRecord(sections, section);
    holder.FreeHandle(section);
    section = next;
  }
  holder.OnEndRead(sections, nullptr);
  return options;
}

// Item 1 holds the name and item 2 the value, if one is given. Example: a section record carries
// only its name. The block starts with the length word of its items.
std::vector<uint8_t> NameBlock(const std::string& name, const std::string* value) {
  TltldStream items;
  items.WriteStrItem(1, name);
  if (value != nullptr) items.WriteStrItem(2, *value);
  std::vector<uint8_t> block(4 + static_cast<size_t>(items.Size()));
  StoreLe32(block.data(), static_cast<uint32_t>(items.Size()));
  if (items.Size() != 0) std::memcpy(block.data() + 4, items.Memory(), block.size() - 4);
  return block;
}

// Applies option changes through the driver, inside a write operation of the set so that they
// reach the option file: first the new values, then the removals. False when the driver refused
// one of them.
bool WriteOptionSet(TDrvHolder& holder, QHandle sections, const TOptionChanges& changes) {
  bool ok = true;
  const std::vector<uint8_t> no_params = CountedOf(nullptr, 0);
  // Runs body over the key set of a section; a missing section is made when asked for.
  const auto with_keys = [&](const std::string& section, bool create, auto&& body) {
    const std::vector<uint8_t> key = StrToCounted(section);
    QHandle record = holder.GetRecordHandle(sections, key.data());
    if (record == 0 && create) {
      const std::vector<uint8_t> block = NameBlock(section, nullptr);
      // A non-zero insert result counts as refused, and the section is treated as missing.
      if (holder.InsertRecord(sections, block.data(), &record) != 0) record = 0;
    }
    if (record == 0) return !create;
    const TParentEntry parent{holder.FieldReader(), record};
    const TParentChain chain{1, &parent};
    const QHandle keys = holder.GetDataSetHandle(kOptionKeys, no_params.data(), &chain);
    bool done = keys != 0;
    if (done) {
      done = body(keys);
      holder.FreeHandle(keys);
    }
    holder.FreeHandle(record);
    return done;
  };

  holder.OnBeginWrite(sections, nullptr);
  for (const TOptionBlockSection& section : changes.changed) {
    // with_keys runs before "&& ok", so every section is still written after an earlier failure.
    ok = with_keys(section.name, true,
                   [&](QHandle set) {
                     bool all = true;
                     for (const auto& [name, value] : section.keys) {
                       const std::vector<uint8_t> block = NameBlock(name, &value);
                       if (holder.InsertRecord(set, block.data(), nullptr) != 0) all = false;
                     }
                     return all;
                   }) &&
         ok;
  }
  for (const TOptionBlockSection& section : changes.removed) {
    // A removal with no keys deletes the whole section record. The driver's result is not checked.
    if (section.keys.empty()) {
      const std::vector<uint8_t> key = StrToCounted(section.name);
      holder.DeleteRecord(sections, key.data());
      continue;
    }
    ok = with_keys(section.name, false,
                   [&](QHandle set) {
                     for (const auto& entry : section.keys) {
                       const std::vector<uint8_t> key = StrToCounted(entry.first);
                       // Deletion results are not checked, so a removal counts as done once the
                       // key set could be opened.
                       holder.DeleteRecord(set, key.data());
                     }
                     return true;
                   }) &&
         ok;
  }
  // The write operation ends after every change and removal, whether they succeeded or not.
  holder.OnEndWrite(sections, nullptr);
  return ok;
}

}  // namespace

void TServerSession::ReadOptions(Request& r, TDrvHolder& holder, Reply& reply,
                                 std::vector<TReplyPacket>& elements) {
  TWireEntry* set = SetOf(holder, r.Int());
  // Only a set of type kOptionSections is accepted.
  if (!r.Ok() || set == nullptr || set->type != kOptionSections)
    return reply.Refuse("Invalid parameters");
  platform::IniFile now;
  {
    auto lock = stores_.Guard();
    now = ReadOptionSet(holder, set->handle);
  }
  // Created empty on the first refresh, so the first refresh sends every option as a change.
  if (!set->option_baseline) set->option_baseline = std::make_unique<platform::IniFile>();
  std::vector<std::pair<std::string, std::string>> left_out;
  // Both blocks with their length words fit in one packet. Changes that take more come as list
  // elements of two blocks each, the reply 0 carrying the last two, so that the console's mirror
  // is complete after the one refresh.
  const std::vector<TOptionChanges> parts =
      SplitOptionChanges(DiffOptions(*set->option_baseline, now), kMaxPacketPayload - 8, &left_out);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    TltldStream params;
    WriteOptionBlocks(params, parts[i]);
    elements.push_back(TReplyPacket{r.Header().id, kRemoteElement, PayloadOf(params)});
  }
  // The reply carries the last part; any earlier parts went out above as elements.
  WriteOptionBlocks(reply.Params(), parts.back());
  // The baseline takes exactly what was sent. Keys left out are in no part, so the baseline does
  // not take them.
  for (const TOptionChanges& part : parts) ApplyOptionChanges(*set->option_baseline, part);
  for (const auto& [section, key] : left_out)
    Log(kLogError, "Option '" + Printable(key) + "' of section '" + Printable(section) +
                       "' is too large to send");
}

void TServerSession::WriteOptions(Request& r, TDrvHolder& holder, Reply& reply) {
  TWireEntry* set = SetOf(holder, r.Int());
  // The changes are read before any check, as Request requires.
  const TOptionChanges changes = r.OptionChanges();
  if (!r.Ok() || set == nullptr || set->type != kOptionSections)
    return reply.Refuse("Invalid parameters");
  bool ok = false;
  {
    auto lock = stores_.Guard();
    ok = WriteOptionSet(holder, set->handle, changes);
  }
  // The console now takes its working copy as agreed; so does the server, whatever the driver
  // kept, so that the next refresh shows the console the options as they really are.
  if (!set->option_baseline) set->option_baseline = std::make_unique<platform::IniFile>();
  ApplyOptionChanges(*set->option_baseline, changes);
  // The refusal comes after the baseline has been updated, so the baseline holds the changes even
  // when the driver refused some.
  if (!ok) return reply.Refuse("Some option changes were not stored");
  Log(kLogNote, "Options changed by '" + Printable(user_) + "'");
}

}  // namespace quillon::server
