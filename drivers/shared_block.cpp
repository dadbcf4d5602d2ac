/*
 * Links the console with a server window through Unix datagram sockets and a named shared-memory
 * block. A notifier sends one 4-byte little-endian message to the socket path derived from a
 * window number, then waits for a one-byte answer. A receiver binds that path, passes each message
 * to a callback and answers the sender. TSharedBlock holds the block and its named mutex. Notify
 * writes the driver GUID, type and hash under the mutex and signals the server window, and
 * CurrentNotice reads those fields back. An atomic pointer publishes the block in use.
 */
#include "drivers/shared_block.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "foundation/ascii_text.h"
#include "foundation/little_endian.h"
#include "platform/error.h"
#include "platform/folders.h"

namespace quillon {

namespace {

// The socket address of a path; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
  // Zeroing fills the rest of the path with NULs; the size check below keeps room for at least one
  // terminating NUL.
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Waits for the socket to become readable; false on time-out or failure.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The remaining time is recomputed on each try, so a retry after EINTR does not extend the
    // total wait; once the deadline has passed, poll runs once with 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    // A time-out or any error other than EINTR ends the wait; an interrupted poll is retried.
    if (ready == 0 || errno != EINTR) return false;
  }
}

class Socket {
 public:
  // Holds -1 when socket() fails, and callers check get() before use.
  Socket() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::atomic<TSharedBlock*> link_block{nullptr};

}  // namespace

std::string ServerLinkName(std::string_view base, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // An empty folder stands for the current one. weakly_canonical resolves links and dots, falling
  // back to an absolute normal form on error, so different spellings of one folder give the same
  // name.
  fs::path path = folder.empty() ? fs::current_path(error) : fs::path(folder);
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) canonical = fs::absolute(path, error).lexically_normal();
  std::string text = canonical.string();
  // A trailing separator names the same folder.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // FNV-1a, 64 bits.
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001B3u;
  }
  std::string name(base);
  name += '-';
  // Sixteen uppercase hex digits, for shifts from 60 down to 0, so the name is base + "-" + a
  // fixed-width hash.
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += HexDigit(static_cast<unsigned>(hash >> shift), HexCase::kUpper);
  }
  return name;
}

std::string ServerWindowSocketPath(uint32_t window) {
  return platform::RuntimeFolder() + "quillon-window-" + std::to_string(window);
}

bool SocketWindowNotifier::Send(uint32_t window, uint32_t message) {
  sockaddr_un target{};
  std::string path;
  try {
    // A runtime folder that cannot be resolved makes the send fail instead of throwing.
    path = ServerWindowSocketPath(window);
  } catch (const platform::PlatformError&) {
    return false;
  }
  if (!SocketAddress(path, target)) return false;
  const Socket socket;
  if (socket.get() < 0) return false;
  // An address of the system's choosing, so that the window can answer.
  sockaddr_un own{};
  own.sun_family = AF_UNIX;
  // Binding with only the family's size is Linux autobind, which gives an abstract address the
  // receiver can reply to.
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&own), sizeof(sa_family_t)) != 0) {
    return false;
  }
  uint8_t datagram[4];
  StoreLe32(datagram, message);
  ssize_t sent;
  do {
    sent = sendto(socket.get(), datagram, sizeof datagram, 0,
                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof datagram)) return false;
  // The message counts as delivered only when the window answers within timeout_.
  if (!WaitReadable(socket.get(), timeout_)) return false;
  uint8_t answer = 0;
  return recv(socket.get(), &answer, 1, 0) == 1;
}

ServerWindowNotifier& DefaultWindowNotifier() {
  static SocketWindowNotifier notifier;
  return notifier;
}

ServerWindowReceiver::ServerWindowReceiver(uint32_t window)
    : window_(window), path_(ServerWindowSocketPath(window)) {
  sockaddr_un address{};
  if (!SocketAddress(path_, address)) {
    // Checked before the socket is created, so a path that is too long throws without opening a
    // descriptor.
    platform::ThrowPlatformError("Cannot bind window socket \"" + path_ + "\"", ENAMETOOLONG);
  }
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) platform::ThrowPlatformError("Cannot create window socket", errno);
  // Removes a socket file left at the path, because bind fails on an existing file.
  unlink(path_.c_str());
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    // Closed before throwing, because the destructor does not run for a constructor that throws.
    close(fd_);
    platform::ThrowPlatformError("Cannot bind window socket \"" + path_ + "\"", error);
  }
}

ServerWindowReceiver::~ServerWindowReceiver() {
  close(fd_);
  unlink(path_.c_str());
}

std::optional<uint32_t> ServerWindowReceiver::Receive(
    std::chrono::milliseconds timeout, const std::function<void(uint32_t)>& on_message) {
  if (!WaitReadable(fd_, timeout)) return std::nullopt;
  // Only the first 4 bytes are used; a shorter datagram is dropped without an answer.
  uint8_t datagram[16];
  sockaddr_un sender{};
  socklen_t sender_size = sizeof sender;
  const ssize_t got = recvfrom(fd_, datagram, sizeof datagram, 0,
                               reinterpret_cast<sockaddr*>(&sender), &sender_size);
  if (got < 4) return std::nullopt;
  const uint32_t message = LoadLe32(datagram);
  // The callback runs before the answer, so the sender's timed wait also covers the callback's
  // work.
  if (on_message) on_message(message);
  // A sender without an address cannot be answered.
  if (sender_size > sizeof(sa_family_t)) {
    const uint8_t answer = 1;
    // Non-blocking, so an answer that cannot be queued does not hold up the receiver.
    sendto(fd_, &answer, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&sender), sender_size);
  }
  return message;
}

TSharedBlock::TSharedBlock(ServerWindowNotifier& notifier, const std::string& block_name,
                           const std::string& mutex_name)
    : notifier_(notifier),
      memory_(platform::OpenSharedMemory(block_name, kSharedBlockSize)),
      mutex_(platform::OpenNamedMutex(mutex_name)) {
  // A new block comes zero-filled, so both windows already read 0. Writing them here would race
  // with a second opener that got the block a moment later and has already set its window.
}

TSharedBlock::~TSharedBlock() = default;

std::atomic_ref<uint32_t> TSharedBlock::Word(size_t offset) const {
  // The block is page-aligned, so the handle words at offsets 0 and 4 are aligned words.
  auto* base = static_cast<uint8_t*>(memory_->Data());
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base + offset));
}

bool TSharedBlock::Notify(const TGuid& driver, int32_t type, uint32_t uid_hash, uint32_t message) {
  try {
    // Held from writing the notice until the send returns, so the notice stays as written until
    // the window answers or the send fails.
    const platform::NamedMutexLock lock(*mutex_);
    uint8_t* data = Data();
    std::memcpy(data + kNoticeGuidOffset, driver.bytes.data(), driver.bytes.size());
    StoreLe32(data + kNoticeTypeOffset, static_cast<uint32_t>(type));
    StoreLe32(data + kNoticeUidHashOffset, uid_hash);
    const uint32_t server = ServerWindow();
    // With no server window recorded (0) there is nobody to tell, and the notice counts as sent.
    return server == 0 || notifier_.Send(server, message);
  } catch (const std::exception&) {
    // The mutex could not be taken or released; the sets go on without the server's knowledge.
    return false;
  }
}

LinkNotice TSharedBlock::CurrentNotice() const {
  // Reads the fields at the offsets Notify writes to, without taking the mutex.
  const auto* data = static_cast<const uint8_t*>(memory_->Data());
  LinkNotice notice;
  std::memcpy(notice.driver.bytes.data(), data + kNoticeGuidOffset, notice.driver.bytes.size());
  notice.type = static_cast<int32_t>(LoadLe32(data + kNoticeTypeOffset));
  notice.uid_hash = LoadLe32(data + kNoticeUidHashOffset);
  return notice;
}

void SetLinkBlock(TSharedBlock* block) {
  // An atomic store, so another thread's LinkBlock sees either the old pointer or the new one; the
  // block is not deleted here.
  link_block.store(block);
}

TSharedBlock* LinkBlock() {
  return link_block.load();
}

}  // namespace quillon
