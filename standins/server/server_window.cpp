/*
 * Listens for the notices that exclusive-mode consoles send while they work on the stores, and
 * writes each one to the server log. The constructor publishes the receiver's window in the shared
 * block, then starts a thread that waits up to 100 ms at a time for a message and reads the
 * data-set type and identifier hash from the block. The destructor withdraws the window only if
 * the block still names this one, then sets the stop flag and joins the thread.
 */
#include "server_window.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "foundation/ascii_text.h"

namespace quillon::server {

namespace {

// Names the four read and write messages; any other message gives nullptr, and Receive then logs
// its number instead.
const char* MessageName(uint32_t message) {
  switch (message) {
    case kMsgBeginRead:
      return "begins reading";
    case kMsgEndRead:
      return "ends reading";
    case kMsgBeginWrite:
      return "begins writing";
    case kMsgEndWrite:
      return "ends writing";
    default:
      return nullptr;
  }
}

// Eight upper-case digits.
std::string HexOf(uint32_t value) {
  std::string text;
  // Shifts 28, 24, ... 0 take the digits most significant first, so 0x1234ABCD gives "1234ABCD".
  for (int shift = 28; shift >= 0; shift -= 4) text += HexDigit(value >> shift, HexCase::kUpper);
  return text;
}

}  // namespace

TServerWindow::TServerWindow(TServerLog& log)
    : log_(log),
      block_(DefaultWindowNotifier(), ServerLinkName(kSharedBlockName),
             ServerLinkName(kLinkMutexName)),
      receiver_(static_cast<uint32_t>(::getpid())) {
  // Published before the thread starts, so a console can find the window from the start.
  block_.SetServerWindow(receiver_.Window());
  // Started last, once every member it uses is built.
  thread_ = std::thread([this] { Receive(); });
}

TServerWindow::~TServerWindow() {
  // A console that looks now finds no window and sends nothing.
  if (block_.ServerWindow() == receiver_.Window()) block_.SetServerWindow(0);
  // The thread checks the flag between receives, so it ends within one 100 ms wait and join
  // returns.
  stopping_ = true;
  thread_.join();
}

void TServerWindow::Receive() {
  // Each pass handles at most the messages that arrive within 100 ms, then rechecks the flag.
  while (!stopping_) {
    receiver_.Receive(std::chrono::milliseconds(100), [this](uint32_t message) {
      // The console holds the link mutex until the answer, so the notice is the one sent.
      const LinkNotice notice = block_.CurrentNotice();
      const char* name = MessageName(message);
      // An unknown message reads as "sends message 7 about data set type ...".
      const std::string what =
          name != nullptr ? name : "sends message " + std::to_string(message) + " about";
      log_.Write(kLogNote, "Exclusive mode: a console " + what + " data set type " +
                               std::to_string(notice.type) + " (identifier hash " +
                               HexOf(notice.uid_hash) + ")");
    });
  }
}

}  // namespace quillon::server
