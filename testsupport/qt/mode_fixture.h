#pragma once
// A demo server folder and the console's connection to it in one mode: exclusive (the stores
// opened directly) or remote (through the stand-in server program, started on the folder). A
// test program using it defines QUILLON_SERVER_PROGRAM besides what DemoFolderFixture needs, and
// links the control connection and the stand-in server's library.

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/remote_connect.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/registry_sets.h"
#include "standins/server/server_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::testing {

enum class TMode { kExclusive, kRemote };

inline const char* ModeName(TMode mode) {
  return mode == TMode::kExclusive ? "exclusive" : "remote";
}

class ModeFixture : public DemoFolderFixture {
 protected:
  void Connect(TMode mode) {
    namespace fs = std::filesystem;
    std::signal(SIGPIPE, SIG_IGN);
    if (mode == TMode::kExclusive) {
      fs::current_path(server_folder_);
      auto drivers = std::make_unique<TDrivers>();
      ASSERT_TRUE(OpenServerFolder(*drivers));
      drivers_ = std::move(drivers);
      return;
    }
    server_ = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, server_folder_,
                                                       std::vector<std::string>{"--quiet"});
    ASSERT_TRUE(server_->WaitReady()) << server_->Output();
    // Nothing of the server's folder on the console's side.
    fs::current_path(temp_.Path());
    TrustSettings trust;
    trust.known_servers_file = temp_.Path() + "known_servers";
    auto drivers = std::make_unique<TRemoteDrivers>(trust, TServerTrust::AcceptNewServers());
    ASSERT_TRUE(drivers->ConnectRemote(false, "127.0.0.1", "admin", "admin", server_->Port()));
    drivers_ = std::move(drivers);
  }
  void TearDown() override {
    if (drivers_) drivers_->Disconnect();
    drivers_.reset();
    server_.reset();
    DemoFolderFixture::TearDown();
  }

  TRefHolder<TOptions> Options() { return TRefHolder<TOptions>(OpenOptions(*drivers_)); }
  // What the store holds now, read through a set of its own.
  std::string Stored(const std::string& section, const std::string& key) {
    return Options()->ReadString(section, key, "<absent>");
  }
  void Put(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(Options()->WriteString(section, key, value)) << section << "." << key;
  }

  std::unique_ptr<server::TServerProcess> server_;
  std::unique_ptr<TDrivers> drivers_;
};

}  // namespace quillon::testing
