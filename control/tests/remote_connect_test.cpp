/*
 * Tests TRemoteDrivers::ConnectRemote end to end against a TLS peer running a scripted server. In
 * local mode the parameters file in the current folder replaces the host, password, user and port
 * arguments, and the server's certificate file, when present, decides trust. A successful
 * connection logs on, fetches the driver list and the assignment, and is then shared with the job
 * commands. The failure cases cover missing or stale parameters, a failed logon, a refused
 * certificate and a driver list error; each checks the reported error lines and that no connection
 * is left.
 */
#include "control/remote_connect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/local_params.h"
#include "control/run_jobs.h"
#include "control/tests/tls_peer.h"
#include "drivers/driver_guid.h"
#include "drivers/driver_hooks.h"
#include "drivers/remote_codes.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using quillon::testing::TempFolder;
using testing::ErrorCapture;
using testing::LogonOutcome;
using testing::Params;
using testing::PeerSession;
using testing::SentPacket;
using testing::TlsPeer;

constexpr char kPassword[] = "local-secret";

// The console runs in the server's folder, where the server has written its connection
// parameters and its certificate.
class RemoteConnectTest : public ::testing::Test {
 protected:
  RemoteConnectTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.Path());
  }
  // ConnectRemote turns direct mode off, even when the parameters file is missing, so it is turned
  // back on here for the tests that follow.
  ~RemoteConnectTest() override {
    std::filesystem::current_path(previous_);
    SetDirectMode(true);
  }

  // The parameters file, and the certificate file unless the certificate is empty.
  void WriteServerFiles(int port, const std::string& password, const std::string& certificate_pem) {
    std::string bytes = {0, 0, 0, 0};
    bytes += static_cast<char>(port & 0xFF);
    bytes += static_cast<char>(port >> 8);
    // Braces build the two-character string {5, 0}, the length of "admin" low byte first, not five
    // NUL characters.
    bytes += std::string{5, 0} + "admin";
    bytes += std::string{static_cast<char>(password.size()), 0} + password;
    testing::WriteFile(folder_ / kLocalConnParamsFile, bytes);
    if (!certificate_pem.empty())
      testing::WriteFile(folder_ / kServerCertificateFile, certificate_pem);
  }

  // Used after failures to show that no reported line contains the password.
  void ExpectNothingSecretReported() {
    for (const std::string& line : errors_.Errors())
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }

  TempFolder folder_;
  std::filesystem::path previous_;
  ErrorCapture errors_;
  TlsPeer peer_;
  TRemoteDrivers drivers_;
};

// The server's answers to the driver list and the driver assignment: one driver, the default
// one, assigned to users.
void ServeDrivers(PeerSession& session) {
  // The GUID's raw bytes travel as a string parameter.
  const std::string guid(reinterpret_cast<const char*>(kDefaultDriverGuid.bytes.data()),
                         kDefaultDriverGuid.bytes.size());
  // The console asks for the driver list first and the assignment second. Each answer is a run of
  // element replies closed by an OK, and a request out of order ends the peer's script with an
  // exception.
  SentPacket list = session.ReadRequest();
  if (list.code != kReqDriverList) throw std::runtime_error("peer: driver list expected");
  session.Reply(list.id, kRemoteElement, Params(7, guid, "SQL store"));
  session.Reply(list.id, kRemoteOk);
  SentPacket assignment = session.ReadRequest();
  if (assignment.code != kReqDriverAssignment)
    throw std::runtime_error("peer: driver assignment expected");
  // The 3 here is the number that DriverFor(3) later resolves to the listed driver with the same
  // GUID.
  session.Reply(assignment.id, kRemoteElement, Params(3, guid));
  session.Reply(assignment.id, kRemoteOk);
}

TEST_F(RemoteConnectTest, LocalModeConnectsLogsOnAndFetchesTheDrivers) {
  WriteServerFiles(peer_.Port(), kPassword, testing::ServerCertificate().certificate_pem);
  std::string user;
  int32_t job_code = 0;
  // The script serves the logon, both driver requests and one job request, then waits until the
  // console closes the connection.
  peer_.Start([&](PeerSession& session) {
    user = ServeLogon(session, kPassword).user;
    ServeDrivers(session);
    SentPacket jobs = session.ReadRequest();
    job_code = jobs.code;
    session.Reply(jobs.id, kRemoteOk);
    session.ReadUntilClosed();
  });
  // The arguments give way to the server's file.
  ASSERT_TRUE(drivers_.ConnectRemote(true, "elsewhere", "wrong", "nobody", 1));
  EXPECT_TRUE(errors_.Errors().empty());
  EXPECT_FALSE(DirectMode());
  EXPECT_EQ(user, "admin");
  ASSERT_EQ(drivers_.Count(), 1);
  EXPECT_EQ(drivers_.Item(0)->DriverName(), "SQL store");
  EXPECT_EQ(drivers_.DriverFor(3), drivers_.Item(0));
  ASSERT_NE(drivers_.ControlConnection(), nullptr);

  // The shell's commands use the same connection.
  std::string error;
  // The job request arrives on the same peer session, after the driver requests.
  EXPECT_TRUE(RunAllEtrnAtrnJobs(*drivers_.ControlConnection(), error)) << error;
  EXPECT_EQ(job_code, kReqRunAllEtrnAtrns);

  // Disconnect clears both the connection and the driver list; the closed connection lets the
  // peer's ReadUntilClosed return so that Join can finish.
  drivers_.Disconnect();
  EXPECT_EQ(drivers_.Connection(), nullptr);
  EXPECT_EQ(drivers_.Count(), 0);
  EXPECT_EQ(peer_.Join(), "");
}

TEST_F(RemoteConnectTest, ADriverListFailureLeavesNothingConnected) {
  WriteServerFiles(peer_.Port(), kPassword, testing::ServerCertificate().certificate_pem);
  peer_.Start([](PeerSession& session) {
    ServeLogon(session, kPassword);
    SentPacket list = session.ReadRequest();
    session.Reply(list.id, kRemoteFailed);
    session.ReadUntilClosed();
  });
  // The logon succeeds here, yet a failed driver list still leaves no connection and no drivers.
  EXPECT_FALSE(drivers_.ConnectRemote(true, "", "", "", 0));
  EXPECT_EQ(errors_.Errors(), std::vector<std::string>{"Error getting driver list"});
  EXPECT_EQ(drivers_.Connection(), nullptr);
  EXPECT_EQ(drivers_.Count(), 0);
  EXPECT_EQ(peer_.Join(), "");
}

TEST_F(RemoteConnectTest, MissingLocalParametersAreReported) {
  EXPECT_FALSE(drivers_.ConnectRemote(true, "", "", "", 0));
  const std::string path =
      (std::filesystem::canonical(folder_.Path()) / kLocalConnParamsFile).string();
  EXPECT_EQ(errors_.Errors(),
            std::vector<std::string>{"Local connection parameters (" + path +
                                     ") not found (check if server is started and Control "
                                     "protocol enabled)."});
  // Direct mode is off even though no connection was made.
  EXPECT_FALSE(DirectMode());
  EXPECT_EQ(drivers_.Connection(), nullptr);
}

TEST_F(RemoteConnectTest, AFailedLogonLeavesNoConnection) {
  WriteServerFiles(peer_.Port(), kPassword, testing::ServerCertificate().certificate_pem);
  peer_.Start([](PeerSession& session) {
    // The peer works from a different password, so the console reports only the short
    // authentication text and, as the last check shows, nothing of its own password.
    ServeLogon(session, "the server's own password", LogonOutcome::kAccept);
    session.ReadUntilClosed();
  });
  EXPECT_FALSE(drivers_.ConnectRemote(true, "ignored", "ignored", "ignored", 1));
  EXPECT_EQ(errors_.Errors(), std::vector<std::string>{"Authentication failed"});
  EXPECT_EQ(drivers_.Connection(), nullptr);
  EXPECT_EQ(drivers_.Count(), 0);
  EXPECT_EQ(peer_.Join(), "");
  ExpectNothingSecretReported();
}

TEST_F(RemoteConnectTest, LocalModeRefusesAServerWithAnotherCertificate) {
  // The file pins a newly made certificate while the peer presents the usual test certificate, so
  // the pin does not match and the error names the presented fingerprint.
  const testing::TestCertificate other = testing::MakeCertificate("other", "IP:127.0.0.1");
  WriteServerFiles(peer_.Port(), kPassword, other.certificate_pem);
  peer_.Start([](PeerSession& session) { session.ReadUntilClosed(); });
  EXPECT_FALSE(drivers_.ConnectRemote(true, "", "", "", 0));
  ASSERT_EQ(errors_.Errors().size(), 1u);
  EXPECT_NE(errors_.Errors()[0].find("Presented fingerprint: " +
                                     testing::ServerCertificate().fingerprint),
            std::string::npos);
  EXPECT_EQ(drivers_.Connection(), nullptr);
}

// A server that writes only its connection parameters, as the server's own folder layout has
// it: the console's remote trust settings decide, and remember the server.
TEST_F(RemoteConnectTest, LocalModeWithoutACertificateFileTrustsAsRemoteModeDoes) {
  WriteServerFiles(peer_.Port(), kPassword, "");
  peer_.Start([](PeerSession& session) {
    ServeLogon(session, kPassword);
    ServeDrivers(session);
    session.ReadUntilClosed();
  });
  // The known-servers file is kept in the temporary folder, so pinning this server leaves the
  // default file untouched.
  const std::string known = folder_ / "known_servers";
  TRemoteDrivers accepting(TrustSettings{.known_servers_file = known},
                           TServerTrust::AcceptNewServers());
  ASSERT_TRUE(accepting.ConnectRemote(true, "", "", "", 0));
  EXPECT_TRUE(errors_.Errors().empty());
  EXPECT_EQ(FindKnownServer(known, "127.0.0.1:" + std::to_string(peer_.Port())),
            std::optional<std::string>(testing::ServerCertificate().fingerprint));
  accepting.Disconnect();
  EXPECT_EQ(peer_.Join(), "");
}

// A server that was killed leaves its parameters file behind, naming a port nobody listens on.
TEST_F(RemoteConnectTest, StaleLocalParametersSayTheServerIsNotRunning) {
  // Listening on port 0 takes a free port, and leaving the block destroys the probe, so nothing
  // listens on that port afterwards.
  int closed_port;
  {
    TSocketWrapper probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
    closed_port = probe.LocalPort();
  }
  WriteServerFiles(closed_port, kPassword, testing::ServerCertificate().certificate_pem);
  EXPECT_FALSE(drivers_.ConnectRemote(true, "", "", "", 0));
  const std::string path =
      (std::filesystem::canonical(folder_.Path()) / kLocalConnParamsFile).string();
  // In local mode a refused connection is reported as a leftover parameters file, naming both the
  // file and the address it tried.
  EXPECT_EQ(errors_.Errors(), std::vector<std::string>{
                                  "The server is not running: its connection parameters (" + path +
                                  ") are left from an earlier run, and nothing answers "
                                  "on 127.0.0.1:" +
                                  std::to_string(closed_port) + "."});
  EXPECT_EQ(drivers_.Connection(), nullptr);
  ExpectNothingSecretReported();
}

TEST_F(RemoteConnectTest, RemoteModeReportsAConnectionFailure) {
  int closed_port;
  {
    TSocketWrapper probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
    closed_port = probe.LocalPort();
  }
  // Remote mode uses the arguments as given, and a refused connection gives only the short text.
  EXPECT_FALSE(drivers_.ConnectRemote(false, "127.0.0.1", kPassword, "admin", closed_port));
  EXPECT_EQ(errors_.Errors(), std::vector<std::string>{"Connection failed"});
  EXPECT_EQ(drivers_.Connection(), nullptr);
}

}  // namespace
}  // namespace quillon
