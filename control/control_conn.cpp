#include "control/control_conn.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "control/logon.h"
#include "drivers/driver_hooks.h"
#include "drivers/remote_codes.h"
#include "foundation/app_error_channel.h"
#include "foundation/secret.h"

namespace quillon {

namespace {

// How long one wait for the socket lasts before a stop is looked for again.
constexpr int kPollSliceMs = 200;

bool WouldWait(int code) {
  return code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE;
}

}  // namespace

// Reads the session in pieces of up to one TLS record and hands them out from memory, so that a
// run of small packets costs one call on the session per record rather than two per packet.
class TControlConn::SessionSource : public TByteSource {
 public:
  explicit SessionSource(TControlConn& connection) : connection_(connection) {}
  int Read(void* buffer, int size) override {
    if (size <= 0) return 0;
    if (start_ == end_) {
      const int got = connection_.ReadSome(piece_, sizeof piece_);
      if (got <= 0) return got;
      start_ = 0;
      end_ = static_cast<size_t>(got);
    }
    const size_t count = std::min(end_ - start_, static_cast<size_t>(size));
    std::memcpy(buffer, piece_ + start_, count);
    start_ += count;
    return static_cast<int>(count);
  }

 private:
  TControlConn& connection_;
  uint8_t piece_[16384];
  size_t start_ = 0;
  size_t end_ = 0;
};

TControlConn::TControlConn()
    : source_(std::make_unique<SessionSource>(*this)), keep_alive_([this] { SendKeepAlive(); }) {}

TControlConn::~TControlConn() {
  Stop();
}

bool TControlConn::InitTls(std::string& error) {
  context_.reset();
  auto context = std::make_unique<TSSLContext>(TlsRole::kClient);
  if (!context->SetVerify(1, 4)) {
    error = "Error setting certificate verification options";
    return false;
  }
  if (!context->SetOptions(false, true)) {
    error = "Error setting SSL/TLS options";
    return false;
  }
  if (!context->SetCipherList(kControlCipherList)) {
    ERR_clear_error();
    error = "Error setting cipher list (no valid ciphers)";
    return false;
  }
  context_ = std::move(context);
  return true;
}

bool TControlConn::Connect(const std::string& host, int port, TServerTrust& trust,
                           std::string& error) {
  if (started_ || terminated_) {
    error = kConnectionFailed;
    return false;
  }
  if (!context_ && !InitTls(error)) return false;

  auto socket = std::make_unique<TSocketWrapper>(AF_INET, SOCK_STREAM);
  if (!socket->Valid() || !socket->ConnectTo(host, port)) {
    connect_error_ = socket->LastError();
    error = kConnectionFailed;
    return false;
  }
  // Every request is waited for: holding a small one back gains nothing.
  socket->SetNoDelay();

  const bool verify_by_ca = !trust.CaFile().empty();
  if (verify_by_ca && !context_->LoadVerifyFile(trust.CaFile())) {
    ERR_clear_error();
    error = "Can't read the trusted certificates file (" + trust.CaFile() + ")";
    return false;
  }

  std::unique_ptr<TRealSSL> ssl;
  try {
    ssl = std::make_unique<TRealSSL>(socket->Handle(), true, *context_);
  } catch (const std::exception&) {
    ERR_clear_error();
    error = kHandshakeFailed;
    return false;
  }
  ssl->SetServerName(host);
  if (verify_by_ca && !ssl->RequirePeerVerification(host)) {
    ERR_clear_error();
    error = kHandshakeFailed;
    return false;
  }
  if (!ssl->Handshake()) {
    // The library's own account is of no use to the user; the verdict on the certificate is.
    TRealSSL::ErrorText();
    error = kHandshakeFailed;
    const long verdict = ssl->VerifyResult();
    if (verify_by_ca && verdict != X509_V_OK)
      error += std::string(" (server certificate not trusted: ") +
               X509_verify_cert_error_string(verdict) + ")";
    return false;
  }
  if (!trust.Accept(HostPortKey(host, port), ssl->PeerFingerprint(), error)) return false;
  if (!socket->SetNonBlocking(true)) {
    error = kConnectionFailed;
    return false;
  }

  socket_ = std::move(socket);
  ssl_ = std::move(ssl);
  {
    std::lock_guard lock(state_mutex_);
    started_ = true;
  }
  try {
    reader_ = std::thread([this] { Execute(); });
  } catch (const std::exception&) {
    Stop();
    error = kConnectionFailed;
    return false;
  }
  {
    // The reader's id is part of the logon challenge.
    std::unique_lock lock(state_mutex_);
    state_changed_.wait(lock, [this] { return reader_tid_.load() != 0; });
  }
  keep_alive_.Start(keep_alive_interval_);
  return true;
}

bool TControlConn::Logon(const std::string& user, const std::string& password) {
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  std::string error;
  bool ok = false;
  try {
    ok = RunMutualLogon(*this, user, password, LogonChallenge(seconds, reader_tid_.load()), error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The proof is no longer needed in the send buffer.
  if (send_.Size() > 0) WipeBytes(send_.Memory(), static_cast<size_t>(send_.Size()));
  if (ok) return true;
  ReportToErrorHook(error);
  Stop();
  return false;
}

void TControlConn::Stop() {
  std::lock_guard stop_lock(stop_mutex_);
  {
    std::lock_guard lock(state_mutex_);
    terminated_ = true;
  }
  state_changed_.notify_all();
  if (socket_) socket_->Shutdown();
  keep_alive_.Stop();
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
  // Closed only when nobody can be inside a call on the session any more: the handle's number
  // may be reused at once.
  {
    std::lock_guard lock(ssl_mutex_);
    if (socket_) socket_->Close();
  }
  // A batch asked for ahead will not come; the records it holds on to go now, while the
  // connection still exists for the frees they queue (which are not sent any more).
  std::lock_guard exchange(ExchangeMutex());
  DropAhead();
}

uint32_t TControlConn::NextPacketId() {
  uint32_t id = packet_id_.fetch_add(1) + 1;
  if (id == 0) id = packet_id_.fetch_add(1) + 1;
  return id;
}

TltldStream& TControlConn::BeginRequest() {
  send_.SetSize(0);
  send_.SetPosition(0);
  return send_;
}

bool TControlConn::SendBuiltRequest(uint32_t id, int32_t code) {
  const int64_t length = send_.Position();
  if (length < 0 || length > send_.Size()) return false;
  return SendPacket(id, code, send_.Memory(), static_cast<uint32_t>(length));
}

bool TControlConn::SendPacket(uint32_t id, int32_t code, const void* payload, uint32_t length) {
  if (length > kMaxPacketPayload || (length > 0 && payload == nullptr)) return false;
  std::vector<uint8_t> packet(kPacketHeaderSize + length);
  EncodePacketHeader(TPacketHeader{id, code, length}, packet.data());
  if (length > 0) std::memcpy(packet.data() + kPacketHeaderSize, payload, length);
  std::lock_guard lock(send_mutex_);
  return WriteAll(packet.data(), packet.size());
}

bool TControlConn::WaitReply() {
  waits_.fetch_add(1, std::memory_order_relaxed);
  // While this side holds the read token, nobody else reads and nothing is queued: the packet
  // is read at once, without the state lock. The reader thread takes the token back only when
  // it sees no read under way (see TakeIdleToken); both sides write their flag before they
  // read the other's, so at least one of them sees the other.
  if (requester_holds_.load(std::memory_order_relaxed)) {
    in_read_.store(true);
    if (requester_holds_.load()) {
      const bool ok = ReadPacket(header_, receive_);
      in_read_.store(false);
      return ok;
    }
    in_read_.store(false);
  }

  std::unique_lock lock(state_mutex_);
  if (!started_) return false;
  // The reader waits for room only when the queue is full: only then does taking a packet need
  // to wake it.
  bool reader_waits = false;
  for (;;) {
    if (terminated_) return false;
    if (queue_.empty()) {
      // Still ours: the reader thread looked while a read was under way and left it.
      if (requester_holds_.load()) break;
      if (!reading_) {
        reading_ = true;
        requester_holds_.store(true);
        break;
      }
      // The reader thread is reading: it hands over the packet it reads, or the token.
      request_waits_ = true;
      state_changed_.wait(lock, [this] { return !queue_.empty() || !reading_ || terminated_; });
      request_waits_ = false;
      continue;
    }
    reader_waits = reader_waits || queue_.size() >= kQueuedPacketLimit;
    QueuedPacket& front = queue_.front();
    // Abandoned after the reader had queued its reply.
    if (abandoned_.TakeIfFirst(front.header.id)) {
      queue_.pop_front();
      continue;
    }
    header_ = front.header;
    if (receive_.Size() < front.header.length) receive_.SetSize(front.header.length);
    if (!front.payload.empty())
      std::memcpy(receive_.Memory(), front.payload.data(), front.payload.size());
    receive_.SetPosition(0);
    queue_.pop_front();
    lock.unlock();
    if (reader_waits) state_changed_.notify_all();
    return true;
  }
  // Nobody else reads and nothing is queued: this thread reads its own reply, and keeps the
  // token for the next ones. The flag is set under the lock, before the reader can look.
  in_read_.store(true);
  lock.unlock();
  if (reader_waits) state_changed_.notify_all();
  const bool ok = ReadPacket(header_, receive_);
  in_read_.store(false);
  return ok;
}

bool TControlConn::TakeIdleToken() {
  if (!requester_holds_.load()) return false;
  requester_holds_.store(false);
  if (in_read_.load()) {
    // A read is under way after all: the token stays with the request.
    requester_holds_.store(true);
    return false;
  }
  reading_ = false;
  return true;
}

// The reader fills its own buffer, so the delivered packet needs no handing back: it stays in the
// receive buffer until the next WaitReply.
void TControlConn::ReleaseReply() {}

void TControlConn::Abandon(uint32_t id) {
  abandoned_.Add(id);
}

int TControlConn::ReadSome(void* buffer, int size) {
  for (;;) {
    int result;
    int code;
    {
      std::lock_guard lock(ssl_mutex_);
      if (terminated_ || !ssl_) return -1;
      ERR_clear_error();
      result = ssl_->Read(buffer, size);
      code = result > 0 ? SSL_ERROR_NONE : ssl_->ResultCode(result);
      ERR_clear_error();
    }
    if (result > 0) return result;
    if (!WouldWait(code)) return -1;
    WaitSocket(code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
  }
}

bool TControlConn::WriteAll(const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // A write that would wait is repeated with the same arguments, as the library requires.
    const int chunk = static_cast<int>(std::min<size_t>(size - done, INT_MAX));
    int result;
    int code;
    {
      std::lock_guard lock(ssl_mutex_);
      if (terminated_ || !ssl_) return false;
      ERR_clear_error();
      result = ssl_->Write(data + done, chunk);
      code = result > 0 ? SSL_ERROR_NONE : ssl_->ResultCode(result);
      ERR_clear_error();
    }
    if (result > 0) {
      done += static_cast<size_t>(result);
      continue;
    }
    if (!WouldWait(code)) return false;
    WaitSocket(code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
  }
  return true;
}

void TControlConn::WaitSocket(short events) {
  pollfd wait{socket_->Handle(), events, 0};
  ::poll(&wait, 1, kPollSliceMs);
}

bool TControlConn::ReadPacket(TPacketHeader& header, TltldStream& payload) {
  std::string error;
  if (ReadDeliverablePacket(*source_, abandoned_, header, payload, error)) return true;
  // A stop that was asked for is no receiving error.
  if (!terminated_) ReportToErrorHook(error);
  EndFromReader();
  return false;
}

void TControlConn::Execute() {
  {
    std::lock_guard lock(state_mutex_);
    reader_tid_.store(static_cast<int64_t>(::gettid()));
  }
  state_changed_.notify_all();
  try {
    TltldStream payload{4, 4};
    uint64_t waits_seen = UINT64_MAX;
    for (;;) {
      {
        std::unique_lock lock(state_mutex_);
        // Stands aside while requests come, and while the queue is full. After a whole slice
        // without one, it takes the token from the thread that made them.
        for (;;) {
          if (terminated_) return;
          const uint64_t waits = waits_.load(std::memory_order_relaxed);
          if (waits == waits_seen) TakeIdleToken();
          if (!reading_ && waits == waits_seen && queue_.size() < kQueuedPacketLimit) break;
          waits_seen = waits;
          state_changed_.wait_for(lock, std::chrono::milliseconds(kPollSliceMs));
        }
        reading_ = true;
      }
      TPacketHeader header;
      if (!ReadPacket(header, payload)) return;
      QueuedPacket packet{header, {payload.Memory(), payload.Memory() + header.length}};
      bool wake = false;
      {
        std::lock_guard lock(state_mutex_);
        queue_.push_back(std::move(packet));
        // A waiting request takes the packet and reads the rest itself.
        wake = request_waits_;
        reading_ = false;
      }
      if (wake) state_changed_.notify_all();
    }
  } catch (const std::exception& e) {
    AppError(2, std::string("Unexpected exception in 'TControlConn.Execute' ") + e.what());
    EndFromReader();
  } catch (...) {
    AppError(2, "Unexpected exception in 'TControlConn.Execute' ");
    EndFromReader();
  }
}

void TControlConn::EndFromReader() {
  {
    std::lock_guard lock(state_mutex_);
    terminated_ = true;
  }
  state_changed_.notify_all();
}

void TControlConn::SendKeepAlive() {
  SendPacket(kKeepAliveId, kReqKeepAlive, nullptr, 0);
}

}  // namespace quillon
