#pragma once
// The control connection to a running server: one TCP connection with TLS, a reader thread that
// receives packets and hands each to the waiting request, and a keep-alive timer.
//
// Threads and locks. Requests are built, sent and awaited by one thread at a time (the thread
// that makes requests); the keep-alive timer sends from its own thread; the reader thread
// receives. After the handshake the socket is non-blocking and every call on the TLS session is
// made under one lock, which is held only for that call and never while waiting for the socket:
// a call that would wait returns at once, the lock is released, and the caller polls the socket
// (in bounded slices, so that a stop is seen) before it tries again. So reads never hold up
// sends, even when the library consumes records (such as session tickets) that carry no data.
// A second lock keeps each packet's bytes together on the wire.
//
// Who reads. One thread at a time holds the right to read the session (the read token). While
// requests keep coming, the thread that waits for a reply reads its own packets straight into
// the receive buffer: a listing of many reply packets then costs no thread switch at all. The
// reader thread stands aside while requests come; once a whole slice has passed without one it
// takes the token and reads whatever arrives (keep-alive replies, late replies, the end of the
// connection), putting each packet into a bounded queue (under a mutex and condition variable).
// A request takes queued packets first, in order, and reads itself only when the queue is empty
// and nobody else is reading; it then keeps the token, so that its next reads need no lock, until
// the reader thread takes it back. Replies to abandoned requests and keep-alive replies are dropped
// by whoever reads them, or, when a request was abandoned after its reply had been queued, when
// they reach the front.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/packet.h"
#include "control/packet_reader.h"
#include "control/server_trust.h"
#include "control/socket_wrapper.h"
#include "control/ssl_wrapper.h"
#include "control/timeout_timer.h"
#include "drivers/control_channel.h"

namespace quillon {

inline constexpr char kControlCipherList[] = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
inline constexpr char kConnectionFailed[] = "Connection failed";
inline constexpr char kHandshakeFailed[] = "SSL/TLS handshake failed";

class TControlConn final : public TControlChannel {
 public:
  static constexpr std::chrono::milliseconds kDefaultKeepAliveInterval{600000};

  TControlConn();
  // Stops.
  ~TControlConn() override;

  // The keep-alive period; takes effect at Connect.
  void SetKeepAliveInterval(std::chrono::milliseconds interval) { keep_alive_interval_ = interval; }

  // A fresh client TLS context: verification off during the handshake (the server's certificate
  // is judged afterwards by the trust policy), depth 4, no ephemeral Diffie-Hellman, automatic
  // retry, the cipher list kControlCipherList. False with "Error setting certificate verification
  // options", "Error setting SSL/TLS options" or "Error setting cipher list (no valid ciphers)".
  bool InitTls(std::string& error);
  // Connects to host (dotted address or name) and port, runs the TLS handshake and lets `trust`
  // judge the server's certificate; then starts the reader thread and the keep-alive timer.
  // False with "Connection failed", "SSL/TLS handshake failed" (with the reason when a CA file
  // refused the server) or the trust policy's text; nothing is left open then. A connection is
  // made once: after a stop the console connects again with a new object.
  bool Connect(const std::string& host, int port, TServerTrust& trust, std::string& error);
  // The mutual logon. On failure the reason goes to the error hook and the connection stops.
  bool Logon(const std::string& user, const std::string& password);
  // Marks the connection terminated, stops the timer, shuts the socket down, wakes a waiting
  // request (which then fails) and waits for the reader thread to end. Idempotent.
  void Stop() override;
  // True once stopped, by Stop or by the reader thread after a receive failure.
  bool Stopped() const { return terminated_.load(); }
  // The system's error code of a Connect that failed before TLS (ECONNREFUSED: nothing listens
  // on the port); 0 otherwise.
  int ConnectError() const { return connect_error_; }

  uint32_t NextPacketId() override;
  TltldStream& BeginRequest() override;
  bool SendBuiltRequest(uint32_t id, int32_t code) override;
  // False also for a payload longer than kMaxPacketPayload (the server would drop the
  // connection) and once stopped.
  bool SendPacket(uint32_t id, int32_t code, const void* payload, uint32_t length) override;
  bool WaitReply() override;
  void ReleaseReply() override;
  void Abandon(uint32_t id) override;
  uint32_t ReplyId() const override { return header_.id; }
  int32_t ReplyCode() const override { return header_.code; }
  uint32_t ReplyLength() const override { return header_.length; }
  TltldStream& ReplyBuffer() override { return receive_; }

  // Sets the packet id counter: the next id is value + 1 (skipping 0).
  void SetPacketIdCounter(uint32_t value) { packet_id_.store(value); }
  // The system id of the reader thread; 0 before Connect.
  int64_t ReaderThreadId() const { return reader_tid_.load(); }

 private:
  class SessionSource;

  // At least one byte from the session, waiting as needed; -1 on failure or stop.
  int ReadSome(void* buffer, int size);
  // Reads the next packet for a waiting request into header and payload, by the holder of the
  // read token; on failure the connection ends (reported unless a stop was asked for).
  bool ReadPacket(TPacketHeader& header, TltldStream& payload);
  // The reader thread's side of handing the token back: under the state lock, takes the token
  // from the requesting thread unless that thread is reading. True when the token is free now.
  bool TakeIdleToken();
  bool WriteAll(const uint8_t* data, size_t size);
  // Waits until the socket may be ready for `events`, at most one poll slice.
  void WaitSocket(short events);
  void Execute();
  // The reader's own end: terminated, and a waiting request woken.
  void EndFromReader();
  void SendKeepAlive();

  std::unique_ptr<TSocketWrapper> socket_;
  std::unique_ptr<TSSLContext> context_;
  std::unique_ptr<TRealSSL> ssl_;
  // Every call on ssl_, and closing the socket under it.
  std::mutex ssl_mutex_;
  // Keeps each packet's bytes together.
  std::mutex send_mutex_;

  // The header of the delivered packet and its payload.
  TPacketHeader header_;
  TltldStream receive_{4, 4};
  // Packets received and not yet delivered, at most kQueuedPacketLimit of them.
  struct QueuedPacket {
    TPacketHeader header;
    std::vector<uint8_t> payload;
  };
  static constexpr size_t kQueuedPacketLimit = 256;
  std::deque<QueuedPacket> queue_;
  // Where requests are built.
  TltldStream send_{4, 4};

  // The session's bytes read ahead, used by the holder of the read token.
  std::unique_ptr<SessionSource> source_;

  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  // The read token is held (by the reader thread or a waiting request).
  bool reading_ = false;
  // A request waits for a packet while the reader thread holds the token.
  bool request_waits_ = false;
  // Counts the waits for replies, so that the reader thread sees requests coming.
  std::atomic<uint64_t> waits_{0};
  // The read token is held by the thread that makes requests, between its reads as well.
  std::atomic<bool> requester_holds_{false};
  // That thread is reading with the token.
  std::atomic<bool> in_read_{false};
  bool started_ = false;
  int connect_error_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<int64_t> reader_tid_{0};

  std::atomic<uint32_t> packet_id_{0};
  TAbandonedIds abandoned_;
  std::chrono::milliseconds keep_alive_interval_ = kDefaultKeepAliveInterval;
  TTimeoutTimer keep_alive_;
  std::mutex stop_mutex_;
  std::thread reader_;
};

}  // namespace quillon
