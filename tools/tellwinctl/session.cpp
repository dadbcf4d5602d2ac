/*
 * Opens exclusive mode: the server folder becomes current, the server's link block is opened and
 * registered, and the drivers are opened from that folder. TExclusiveSession depends on the order
 * of its members. They are built in declaration order, so the folder is already current when
 * OpenLinkBlock names the block. They are destroyed in reverse, so the drivers go first, then the
 * registration, then the block, and the previous folder comes back last.
 */
#include "tools/tellwinctl/session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "drivers/builtin_settings.h"
#include "drivers/driver_hooks.h"
#include "drivers/server_options.h"
#include "drivers/shared_block.h"
#include "tools/tellwinctl/errors.h"

namespace quillon::tellwinctl {

// The folder before is read first so the destructor can return to it; either failure throws from
// the constructor, so no destructor runs and nothing needs restoring.
TFolderSwitch::TFolderSwitch(const std::string& folder) {
  std::error_code error;
  previous_ = std::filesystem::current_path(error).string();
  if (error) throw TCommandError("can't tell the current folder: " + error.message());
  if (::chdir(folder.c_str()) != 0) {
    throw TCommandError("can't enter the server folder '" + folder + "': " + std::strerror(errno));
  }
}

TFolderSwitch::~TFolderSwitch() {
  // Nothing to be done when the folder before has gone; the program ends soon after.
  [[maybe_unused]] const int result = ::chdir(previous_.c_str());
}

namespace {

// The link block registered for the sets' notifications while it exists.
class TLinkRegistration {
 public:
  explicit TLinkRegistration(TSharedBlock* block) { SetLinkBlock(block); }
  ~TLinkRegistration() { SetLinkBlock(nullptr); }
  TLinkRegistration(const TLinkRegistration&) = delete;
  TLinkRegistration& operator=(const TLinkRegistration&) = delete;
};

std::unique_ptr<TSharedBlock> OpenLinkBlock(const TConsoleIo& io) {
  try {
    // The block of the server whose folder this is: the current folder by now.
    return std::make_unique<TSharedBlock>(DefaultWindowNotifier(),
                                          ServerLinkName(io.link_block_name),
                                          ServerLinkName(io.link_mutex_name));
  } catch (const std::exception& error) {
    throw TCommandError(std::string("Can't create file mapping (") + error.what() + ")");
  }
}

class TExclusiveSession : public TSession {
 public:
  TExclusiveSession(const std::string& folder, const TConsoleIo& io)
      : folder_(folder), block_(OpenLinkBlock(io)), link_(block_.get()) {
    // Throwing here skips the destructor body, so Disconnect is not called, but the members
    // already built are still destroyed in reverse: registration cleared, block freed, folder
    // restored.
    if (!OpenServerFolder(drivers_))
      throw TCommandError("can't open the server folder '" + folder + "'");
  }
  // Disconnect runs before any member is destroyed, while the block is still registered and the
  // folder is still current.
  ~TExclusiveSession() override { drivers_.Disconnect(); }

  TDrivers& Drivers() override { return drivers_; }
  bool Exclusive() const override { return true; }
  bool RunJobs(TJobKind, const std::vector<uint32_t>&, std::string& error) override {
    error = kExclusiveRefusal;
    return false;
  }

 private:
  TFolderSwitch folder_;
  std::unique_ptr<TSharedBlock> block_;
  TLinkRegistration link_;
  TDrivers drivers_;
};

}  // namespace

std::unique_ptr<TSession> OpenExclusiveSession(const std::string& folder, const TConsoleIo& io) {
  // Checked before any folder is changed or any block is made.
  if (folder.empty()) throw TUsageError("-exclusive needs the server folder");
  return std::make_unique<TExclusiveSession>(folder, io);
}

}  // namespace quillon::tellwinctl
