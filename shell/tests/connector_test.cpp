// The login's connections through the driver registry: exclusive mode on the working folder,
// local mode to the server of the working folder, remote mode with a new server's certificate
// put to the administrator and pinned, a changed certificate refused, and logon failures in the
// Error Log without the password.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/config_tree.h"
#include "shell/login.h"
#include "shell/tests/shell_fixture.h"

namespace quillon::shell {
namespace {

namespace fs = std::filesystem;

// Answers the question about a new server and records it; there is no dialog.
class TrustUi : public ILoginUi {
 public:
  bool accept = true;
  std::vector<std::string> asked;
  TLoginFields RunDialog(const TLoginFields&) override {
    ADD_FAILURE() << "no dialog here";
    TLoginFields cancel;
    cancel.mode = TConnectionMode::kCancelled;
    return cancel;
  }
  void ShowErrorLog(const std::string&) override {}
  bool AcceptNewServer(const std::string& host_port, const std::string& fingerprint) override {
    asked.push_back(host_port + " " + fingerprint);
    return accept;
  }
};

class ConnectorTest : public ShellFixture {
 protected:
  TLoginFields Fields(TConnectionMode mode, const std::string& password = kAdminPassword,
                      int port = 0) {
    TLoginFields fields;
    fields.mode = mode;
    fields.host = "127.0.0.1";
    fields.user = kAdmin;
    fields.password = password;
    fields.port = std::to_string(port);
    return fields;
  }
  TrustSettings Trust() {
    TrustSettings settings;
    settings.known_servers_file = temp_.Path() + "known_servers";
    return settings;
  }
  TrustUi ui_;
};

TEST_F(ConnectorTest, ExclusiveModeOpensOnlyAServerFolder) {
  TDriversConnector connector(ui_, Trust());
  fs::current_path(CopyOfOrigin("exclusive"));
  ASSERT_TRUE(connector.Connect(Fields(TConnectionMode::kExclusive))) << ErrorLines();
  const std::vector<std::string> domains = ReadDomainNames(connector.Drivers());
  EXPECT_EQ(domains.size(), 3u);
  connector.Drivers().Disconnect();

  fs::create_directory(temp_.Path() + "empty");
  fs::current_path(temp_.Path() + "empty");
  EXPECT_FALSE(connector.Connect(Fields(TConnectionMode::kExclusive)));
  EXPECT_NE(ErrorLines().find("is not a server folder: it holds no Server.ini"), std::string::npos)
      << ErrorLines();
  EXPECT_EQ(connector.Drivers().Count(), 0);
}

TEST_F(ConnectorTest, LocalModeReachesTheServerOfTheWorkingFolder) {
  const std::string folder = CopyOfOrigin("local");
  TDriversConnector connector(ui_, Trust());
  fs::current_path(folder);
  EXPECT_FALSE(connector.Connect(Fields(TConnectionMode::kLocal)));
  EXPECT_NE(ErrorLines().find("SrvConnParams) not found"), std::string::npos) << ErrorLines();

  auto server = StartServer(folder);
  ErrorLog().Clear();
  // The dialog's texts do not count: the server's own parameters name the logon.
  ASSERT_TRUE(connector.Connect(Fields(TConnectionMode::kLocal, "ignored", 1))) << ErrorLines();
  EXPECT_EQ(ReadDomainNames(connector.Drivers()).size(), 3u);
  // The certificate the server keeps in its folder is trusted without a question.
  EXPECT_TRUE(ui_.asked.empty());
  connector.Drivers().Disconnect();
  EXPECT_EQ(server->Stop(), 0) << server->Output();
}

TEST_F(ConnectorTest, RemoteModePinsANewServerAndRefusesAChangedOne) {
  const std::string folder = CopyOfOrigin("remote");
  auto server = StartServer(folder);
  const int port = server->Port();
  fs::current_path(temp_.Path());
  const std::string known = temp_.Path() + "known_servers";
  const std::string host_port = "127.0.0.1:" + std::to_string(port);

  TDriversConnector connector(ui_, Trust());
  // Declined: nothing is pinned.
  ui_.accept = false;
  EXPECT_FALSE(connector.Connect(Fields(TConnectionMode::kRemote, kAdminPassword, port)));
  EXPECT_NE(ErrorLines().find("is not trusted"), std::string::npos) << ErrorLines();
  EXPECT_FALSE(quillon::testing::Exists(known));
  ASSERT_EQ(ui_.asked.size(), 1u);

  // Accepted: the fingerprint shown is the one pinned.
  ui_.accept = true;
  ErrorLog().Clear();
  ASSERT_TRUE(connector.Connect(Fields(TConnectionMode::kRemote, kAdminPassword, port)))
      << ErrorLines();
  ASSERT_EQ(ui_.asked.size(), 2u);
  const std::string pinned = quillon::testing::ReadFile(known);
  EXPECT_EQ(pinned, ui_.asked[1] + "\n");
  EXPECT_EQ(ui_.asked[1].rfind(host_port + " ", 0), 0u) << ui_.asked[1];
  connector.Drivers().Disconnect();

  // Known now: no question.
  ASSERT_TRUE(connector.Connect(Fields(TConnectionMode::kRemote, kAdminPassword, port)));
  EXPECT_EQ(ui_.asked.size(), 2u);
  connector.Drivers().Disconnect();

  // Another certificate under the same name is refused, whatever the administrator would say.
  quillon::testing::WriteFile(known, host_port + " " + std::string(64, 'a') + "\n");
  EXPECT_FALSE(connector.Connect(Fields(TConnectionMode::kRemote, kAdminPassword, port)));
  EXPECT_EQ(ui_.asked.size(), 2u);
  EXPECT_NE(ErrorLines().find("The certificate of server " + host_port + " has changed"),
            std::string::npos)
      << ErrorLines();
  EXPECT_EQ(server->Stop(), 0) << server->Output();
}

TEST_F(ConnectorTest, AFailedLogonReachesTheErrorLogWithoutThePassword) {
  const std::string folder = CopyOfOrigin("logon");
  auto server = StartServer(folder);
  fs::current_path(temp_.Path());
  TDriversConnector connector(ui_, Trust());
  const std::string wrong = "Wrong-Pass-4417";
  EXPECT_FALSE(connector.Connect(Fields(TConnectionMode::kRemote, wrong, server->Port())));
  const std::string lines = ErrorLines();
  EXPECT_NE(lines.find("Authentication failed"), std::string::npos) << lines;
  EXPECT_EQ(lines.find(wrong), std::string::npos);
  EXPECT_EQ(server->Stop(), 0) << server->Output();
}

}  // namespace
}  // namespace quillon::shell
