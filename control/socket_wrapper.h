#pragma once
// A blocking IPv4 stream socket: the carrier of the control connection on both sides. Failures
// never raise: they leave an error code in the wrapper (the system's errno value, or
// kErrorUnknownHost) and return false or a negative count.

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

class TSocketWrapper {
 public:
  // The error code of a host that is neither a dotted address nor a name that resolves.
  static constexpr int kErrorUnknownHost = 10049;

  explicit TSocketWrapper(int family = AF_INET, int type = SOCK_STREAM);
  // Takes over an open socket, such as one returned by accept.
  static std::unique_ptr<TSocketWrapper> Adopt(int handle);
  virtual ~TSocketWrapper();
  TSocketWrapper(const TSocketWrapper&) = delete;
  TSocketWrapper& operator=(const TSocketWrapper&) = delete;

  // host: a dotted address, else a name resolved to its first IPv4 address.
  bool ConnectTo(const std::string& host, int port);

  // Server side: binds to a dotted address ("" for every address) and port (0 lets the system
  // choose; see LocalPort) and listens.
  bool Listen(const std::string& address, int port, int backlog = 16);
  // Waits for the next connection on a listening socket; nil on failure.
  std::unique_ptr<TSocketWrapper> Accept();
  // The port the socket is bound to; 0 when unknown.
  int LocalPort() const;

  // Small writes go out at once instead of waiting for earlier ones to be acknowledged.
  bool SetNoDelay();
  // Blocking (the default) or not: a non-blocking call that would wait fails with EAGAIN.
  bool SetNonBlocking(bool non_blocking);
  // Shuts down both directions but keeps the handle: calls blocked on the socket, in any
  // thread, return at once.
  void Shutdown();
  // When open: shuts down both directions, marks the socket closed and closes the handle.
  void Close();

  // One recv call; the count, 0 at the end of data, or -1.
  virtual int Receive(void* buffer, int size);
  // One send call; the count or -1. Sending 0 bytes does nothing and returns 0. A peer that has
  // gone gives an error code, never a signal.
  virtual int Send(const void* data, int length);
  // Sends the bytes of a non-empty text with one Send.
  virtual int SendText(std::string_view text);

  int Handle() const { return handle_; }
  bool Valid() const { return handle_ >= 0; }
  // 0 after a successful call.
  int LastError() const { return last_error_; }
  uint64_t BytesReceived() const { return bytes_received_; }
  uint64_t BytesSent() const { return bytes_sent_; }

 private:
  struct AdoptTag {};
  TSocketWrapper(AdoptTag, int handle) : handle_(handle) {}

  int handle_ = -1;
  int last_error_ = 0;
  uint64_t bytes_received_ = 0;
  uint64_t bytes_sent_ = 0;
};

}  // namespace quillon
