#pragma once
// The general option pages over a demo server folder, in exclusive mode (the stores opened
// directly) or remote mode (through a running stand-in server), and over an empty in-memory
// option store; the messages the pages show, recorded.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/remote_connect.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "general_pages.h"
#include "model/registry_sets.h"
#include "standins/server/server_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {

enum class TMode { kExclusive, kRemote };

inline const char* ModeName(TMode mode) {
  return mode == TMode::kExclusive ? "exclusive" : "remote";
}

// The four pages, by the table they are made from.
enum class TPageId { kCommon, kProtocol, kSecurity, kNetworking };
inline constexpr TPageId kAllPages[] = {TPageId::kCommon, TPageId::kProtocol, TPageId::kSecurity,
                                        TPageId::kNetworking};

inline const char* PageName(TPageId id) {
  switch (id) {
    case TPageId::kCommon:
      return "common";
    case TPageId::kProtocol:
      return "protocols";
    case TPageId::kSecurity:
      return "security";
    case TPageId::kNetworking:
      return "networking";
  }
  return "?";
}

inline std::vector<std::string> NoConnections() {
  return {};
}

inline std::unique_ptr<TTablePage> MakePage(
    TPageId id, TRefHolder<TOptions> options,
    TNetworkingOptionsPage::TConnections connections = NoConnections) {
  switch (id) {
    case TPageId::kCommon:
      return std::make_unique<TCommonOptionsPage>(std::move(options));
    case TPageId::kProtocol:
      return std::make_unique<TProtocolOptionsPage>(std::move(options));
    case TPageId::kSecurity:
      return std::make_unique<TSecurityOptionsPage>(std::move(options));
    case TPageId::kNetworking:
      return std::make_unique<TNetworkingOptionsPage>(std::move(options), std::move(connections));
  }
  return nullptr;
}

// The messages shown, in order; questions answer Cancel.
class RecordedMessages : public IConfirmationService {
 public:
  RecordedMessages() : scope_(this) {}
  TAnswer Ask(std::string_view text) override {
    messages.emplace_back(text);
    return TAnswer::Cancel;
  }
  bool Confirm(std::string_view text) override {
    messages.emplace_back(text);
    return false;
  }
  void Inform(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;

 private:
  TScopedConfirmations scope_;
};

// A demo server folder and the console's connection to it in one mode.
class ModeFixture : public testing::DemoFolderFixture {
 protected:
  void Connect(TMode mode) {
    namespace fs = std::filesystem;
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

}  // namespace quillon::pages
