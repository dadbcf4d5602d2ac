#pragma once
// What the tests of the service option pages share: a connection to a demo server folder in
// exclusive mode or, through the stand-in server program, in remote mode; and the rows of a
// page's table as its controls show them.

#include <QWidget>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "control/remote_connect.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/registry_sets.h"
#include "pages/service_options/option_rows.h"
#include "standins/server/server_process.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages::service::testing {

enum class Mode { kExclusive, kRemote };

inline std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::kExclusive ? "Exclusive" : "Remote";
}

// A demo server folder opened in the mode of the test's parameter.
class ModeTest : public quillon::testing::DemoFolderFixture,
                 public ::testing::WithParamInterface<Mode> {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::signal(SIGPIPE, SIG_IGN);
    if (GetParam() == Mode::kExclusive) {
      std::filesystem::current_path(server_folder_);
      drivers_ = std::make_unique<TDrivers>();
      ASSERT_TRUE(OpenServerFolder(*drivers_));
      return;
    }
    server_ = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, server_folder_,
                                                       std::vector<std::string>{"--quiet"});
    ASSERT_TRUE(server_->WaitReady()) << server_->Output();
    // Nothing of the server's folder is at hand on the console's side.
    std::filesystem::current_path(temp_.Path());
    TrustSettings trust;
    trust.known_servers_file = temp_.Path() + "known_servers";
    auto remote = std::make_unique<TRemoteDrivers>(trust, TServerTrust::AcceptNewServers());
    ASSERT_TRUE(remote->ConnectRemote(false, "127.0.0.1", "admin", "admin", server_->Port()));
    drivers_ = std::move(remote);
  }
  void TearDown() override {
    if (drivers_) drivers_->Disconnect();
    drivers_.reset();
    server_.reset();
    DemoFolderFixture::TearDown();
  }

  TRefHolder<TOptions> Options() { return TRefHolder<TOptions>(OpenOptions(*drivers_)); }
  // The stored text of a key, read through a set of its own.
  std::string Stored(const std::string& section, const std::string& key) {
    return Options()->ReadString(section, key, "<absent>");
  }

  // Every key of the sections at once (one read per section, not one per key), by section and key.
  std::map<std::pair<std::string, std::string>, std::string> StoredSections(
      const std::vector<std::string>& sections) {
    std::map<std::pair<std::string, std::string>, std::string> values;
    TRefHolder<TOptions> options = Options();
    for (const std::string& section : sections) {
      for (const std::string& line : options->ReadSectionValues(section)) {
        const size_t equals = line.find('=');
        values[{section, line.substr(0, equals)}] =
            equals == std::string::npos ? "" : line.substr(equals + 1);
      }
    }
    return values;
  }

  std::unique_ptr<server::TServerProcess> server_;
  std::unique_ptr<TDrivers> drivers_;
};

// What a row's control shows, as text: an edit's text, "1" or "0" for a button, a drop-down
// list's item index.
std::u16string Shown(const QWidget* control);
// Gives the control what the administrator would enter for the text.
void Enter(QWidget* control, const std::u16string& text);
// What the row's control shows for the stored text.
std::u16string ShownOfStored(const TOptionRow& row, const std::string& stored);
// The row's default as stored text.
std::string StoredDefault(const TOptionRow& row);

// A value unlike the row's default: what the control is given, and the stored text it becomes.
struct TChange {
  std::u16string shown;
  std::string stored;
};
TChange ChangeOf(const TOptionRow& row);

// The control named after the key (the first one when several are).
QWidget* ControlOf(QWidget& page, const std::string& key);

}  // namespace quillon::pages::service::testing
