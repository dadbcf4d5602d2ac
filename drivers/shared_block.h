#pragma once
// The block shared with a server on the same machine: the named shared memory
// "Quillon_FileMappingObject" (10240 bytes) and the mutex "QuillonLinkSynchroMutex", each named
// per server folder (ServerLinkName), so that several servers may run on one machine. The server
// puts its window handle at offset 0; the console puts its own at offset 4, and in direct mode
// tells the server about every read and write of a data set: under the mutex it writes the
// driver GUID, the data-set type and the identifier hash, then sends the server window one of
// the messages 1025 to 1028 and waits until the server has handled it.
//
// A window handle here is a process id, and a message to a window is a datagram holding the
// message number (4 bytes, little-endian) on the Unix socket
// RuntimeFolder() + "quillon-window-" + the handle in decimal; the receiver answers each with one
// byte once it has handled it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/guid.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"

namespace quillon {

inline constexpr char kSharedBlockName[] = "Quillon_FileMappingObject";
inline constexpr size_t kSharedBlockSize = 10240;
inline constexpr char kLinkMutexName[] = "QuillonLinkSynchroMutex";

// The name of the block or of the link mutex that belongs to the server of a folder (the current
// folder when empty): the base name, "-" and 16 hexadecimal digits of a hash of the folder's
// canonical path. Servers of one machine each have their own block, and a console finds the
// block of the server whose folder it works in, by any path to that folder.
std::string ServerLinkName(std::string_view base, const std::string& folder = {});

inline constexpr size_t kServerWindowOffset = 0;
inline constexpr size_t kConsoleWindowOffset = 4;
inline constexpr size_t kNoticeGuidOffset = 128;
inline constexpr size_t kNoticeTypeOffset = 144;
inline constexpr size_t kNoticeUidHashOffset = 148;

inline constexpr uint32_t kMsgBeginRead = 1025;
inline constexpr uint32_t kMsgEndRead = 1026;
inline constexpr uint32_t kMsgBeginWrite = 1027;
inline constexpr uint32_t kMsgEndWrite = 1028;

// Delivers a window message and waits until the window has handled it.
class ServerWindowNotifier {
 public:
  virtual ~ServerWindowNotifier() = default;
  // False when the message could not be delivered or was not handled in time.
  virtual bool Send(uint32_t window, uint32_t message) = 0;
};

// The socket of a window: RuntimeFolder() + "quillon-window-" + window.
std::string ServerWindowSocketPath(uint32_t window);

// Sends over the window's socket and waits for the answer at most `timeout`.
class SocketWindowNotifier : public ServerWindowNotifier {
 public:
  explicit SocketWindowNotifier(std::chrono::milliseconds timeout = std::chrono::seconds(5))
      : timeout_(timeout) {}
  bool Send(uint32_t window, uint32_t message) override;

 private:
  std::chrono::milliseconds timeout_;
};

// The process's SocketWindowNotifier.
ServerWindowNotifier& DefaultWindowNotifier();

// The receiving end of a window, as a server (or a stand-in for one) runs it.
class ServerWindowReceiver {
 public:
  // Binds the window's socket, replacing one left by a process that has gone. Throws
  // PlatformError when it cannot.
  explicit ServerWindowReceiver(uint32_t window);
  ~ServerWindowReceiver();
  ServerWindowReceiver(const ServerWindowReceiver&) = delete;
  ServerWindowReceiver& operator=(const ServerWindowReceiver&) = delete;

  uint32_t Window() const { return window_; }
  // Waits at most timeout for one message; runs on_message (when given) before answering, as
  // the sender waits for the message to be handled. The message, or nothing on time-out.
  std::optional<uint32_t> Receive(std::chrono::milliseconds timeout,
                                  const std::function<void(uint32_t)>& on_message = {});

 private:
  uint32_t window_;
  std::string path_;
  int fd_ = -1;
};

// What the last notification put into the block.
struct LinkNotice {
  TGuid driver;
  int32_t type = 0;
  uint32_t uid_hash = 0;
};

class TSharedBlock {
 public:
  // Opens the block and the link mutex, creating them when missing; a block this call created
  // starts with both window handles 0, an existing one keeps them. Throws PlatformError.
  explicit TSharedBlock(ServerWindowNotifier& notifier = DefaultWindowNotifier(),
                        const std::string& block_name = kSharedBlockName,
                        const std::string& mutex_name = kLinkMutexName);
  // Unmaps and closes; the console clears its window handle before.
  ~TSharedBlock();
  TSharedBlock(const TSharedBlock&) = delete;
  TSharedBlock& operator=(const TSharedBlock&) = delete;

  bool Created() const { return memory_->Created(); }
  uint8_t* Data() { return static_cast<uint8_t*>(memory_->Data()); }

  uint32_t ServerWindow() const { return Word(kServerWindowOffset).load(); }
  // Offset 0 belongs to the server; a stand-in server sets it here.
  void SetServerWindow(uint32_t window) { Word(kServerWindowOffset).store(window); }
  uint32_t ConsoleWindow() const { return Word(kConsoleWindowOffset).load(); }
  // 0 clears the console's handle.
  void RegisterConsoleWindow(uint32_t window) { Word(kConsoleWindowOffset).store(window); }

  // Under the link mutex: writes the notice at offsets 128 to 151, sends the message to the
  // server window when one is registered and waits for it to be handled, then releases the
  // mutex. True when the message was handled, or when there was no server window to send it to;
  // false, never an exception, on any failure.
  bool Notify(const TGuid& driver, int32_t type, uint32_t uid_hash, uint32_t message);

  // The notice as it stands; a server reads it while handling a message, when the console holds
  // the mutex.
  LinkNotice CurrentNotice() const;

 private:
  std::atomic_ref<uint32_t> Word(size_t offset) const;

  ServerWindowNotifier& notifier_;
  std::unique_ptr<platform::SharedMemory> memory_;
  std::unique_ptr<platform::NamedMutex> mutex_;
};

// The block the console opened at start-up, which sets notify through; nullptr when none.
void SetLinkBlock(TSharedBlock* block);
TSharedBlock* LinkBlock();

}  // namespace quillon
