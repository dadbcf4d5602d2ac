// QuillonM as a process on a demo folder, reached over TLS by a client written from the wire
// format: start-up files, logon, the packet limit, the same data as exclusive mode, the fault
// switches, and a clean stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "drivers/driver_guid.h"
#include "drivers/driver_registry.h"
#include "drivers/remote_codes.h"
#include "drivers/shared_block.h"
#include "foundation/password_encoding.h"
#include "platform/ini_file.h"
#include "standins/demo_server/server_files.h"
#include "standins/server/server_process.h"
#include "standins/server/tests/demo_folder.h"
#include "standins/server/tests/wire_client.h"

// Handed to posix_spawn, so the spawned program gets this process's environment.
extern char** environ;

namespace quillon::server::testing {
namespace {

using namespace std::chrono_literals;
using quillon::testing::ReadFile;

// The permission bits as four octal digits, such as "0600", or "missing" when stat fails.
std::string ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
  return text;
}

struct ConnParams {
  // Starts as all ones, unlike the 0 a default server writes.
  uint32_t address = 0xFFFFFFFF;
  uint16_t port = 0;
  std::string user;
  std::string password;
};

// Reads the file as a local console does; nothing when it is missing or short.
std::optional<ConnParams> ReadConnParams(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Layout, little-endian: 4 bytes address, 2 bytes port, 2 bytes user length, the user, 2 bytes
  // password length, the password. For "admin" and "tulip" that is 8 + 5 + 2 + 5 = 20 bytes.
  if (bytes.size() < 8) return std::nullopt;
  ConnParams params;
  params.address = LoadLe32(p);
  // Port and length are read byte by byte, low byte first.
  params.port = static_cast<uint16_t>(p[4] | p[5] << 8);
  const size_t user_length = static_cast<size_t>(p[6] | p[7] << 8);
  // The 10 are the 8 bytes before the user and the 2 of the password length after it; this check
  // comes before those 2 bytes are read.
  if (bytes.size() < 10 + user_length) return std::nullopt;
  params.user = bytes.substr(8, user_length);
  const size_t password_length = static_cast<size_t>(p[8 + user_length] | p[9 + user_length] << 8);
  // The file must end exactly after the password: trailing bytes are refused as well as missing
  // ones.
  if (bytes.size() != 10 + user_length + password_length) return std::nullopt;
  params.password = bytes.substr(10 + user_length);
  return params;
}

// Port 0 lets the system pick an unused loopback port; it is read back with getsockname and the
// socket is closed so the server can bind it.
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Loads, edits and saves Server.ini in the demo folder; the save must succeed.
void EditServerIni(const DemoFolder& folder, void (*edit)(platform::IniFile& ini)) {
  platform::IniFile ini;
  ini.Load(folder.File("Server.ini"));
  edit(ini);
  ASSERT_TRUE(ini.Save(folder.File("Server.ini")));
}

// The server program run on a folder, with its parameters file read as the tests check it.
class ServerProcess : public TServerProcess {
 public:
  ServerProcess(const std::string& folder, std::vector<std::string> extra = {})
      : TServerProcess(QUILLON_SERVER_PROGRAM, folder, std::move(extra)) {}

  // Hides the base WaitReady: once the server is ready the parameters file is read, and nullopt
  // comes back on a timeout or a file that does not parse.
  std::optional<ConnParams> WaitReady(std::chrono::milliseconds limit = 30s) {
    if (!TServerProcess::WaitReady(limit)) return std::nullopt;
    return ReadConnParams(Folder() + "/SrvConnParams");
  }

  // The exit code once the program has ended by itself; -1 when it was still running after the
  // limit (it is then stopped).
  int WaitEnd(std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    if (Running()) {
      // Killed, so a server that does not end by itself is not left running after the test.
      Stop(SIGKILL);
      return -1;
    }
    // The exit code of a process that has already ended.
    return Wait();
  }
};

class ServerProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  // A fresh demo folder for each test, with the default 3 domains and 6 users.
  DemoFolder folder_;
};

TEST_F(ServerProcessTest, StartsServesAndStopsCleanly) {
  ServerProcess server(folder_.Path());
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();
  // Address 0 with a port the server chose; the user and password are the demo administrator's.
  EXPECT_EQ(params->address, 0u);
  EXPECT_NE(params->port, 0);
  EXPECT_EQ(params->user, kAdminName);
  EXPECT_EQ(params->password, kAdminPassword);
  // The parameters file and the private key stay the owner's only; the certificate can be read by
  // others.
  EXPECT_EQ(ModeOf(folder_.File("SrvConnParams")), "0600");
  EXPECT_EQ(ModeOf(folder_.File("ControlCert.pem")), "0644");
  EXPECT_EQ(ModeOf(folder_.File("ControlKey.pem")), "0600");

  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  // The server shows the certificate a local console trusts.
  EXPECT_EQ(client.PeerCertificatePem(), ReadFile(folder_.File("ControlCert.pem")));
  const WireClient::Logon logon = client.LogOn(params->user, params->password);
  // The logon takes two answers: continue after the first step, then OK with the server's side
  // proven.
  EXPECT_EQ(logon.first, kRemoteContinue);
  EXPECT_EQ(logon.second, kRemoteOk);
  EXPECT_TRUE(logon.server_proven);
  // A keep-alive under request id 0; its answer carries the same id.
  ASSERT_TRUE(client.Send(0, kReqKeepAlive));
  TPacketHeader header;
  std::vector<uint8_t> payload;
  ASSERT_EQ(client.Receive(header, payload), Received::kPacket);
  EXPECT_EQ(header.id, 0u);

  // Read before the stop, to compare with the certificate after the restart.
  const std::string certificate = ReadFile(folder_.File("ControlCert.pem"));
  // Stopping ends the program with status 0, removes the parameters file and closes the open
  // connection.
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_FALSE(quillon::testing::Exists(folder_.File("SrvConnParams")));
  EXPECT_EQ(client.Receive(header, payload), Received::kClosed);

  const std::string log = ReadFile(folder_.File("Logs/Control.LOG"));
  // A line is "+ ", day, month abbreviation, year and time, two spaces, the peer's address and
  // port in brackets, then the text, ending in CR LF.
  EXPECT_TRUE(std::regex_search(
      log, std::regex(R"(\+ \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d  \[127\.0\.0\.1:\d+\] )"
                      R"(Administrator 'admin' logged on\r\n)")))
      << log;
  // The stop itself is logged.
  EXPECT_NE(log.find("Stopped"), std::string::npos);
  // The password never reaches the log.
  EXPECT_EQ(log.find(kAdminPassword), std::string::npos);

  // A restart keeps the pair the consoles trust.
  ServerProcess again(folder_.Path());
  ASSERT_TRUE(again.WaitReady().has_value()) << again.Output();
  EXPECT_EQ(ReadFile(folder_.File("ControlCert.pem")), certificate);
  // SIGINT ends the program with status 0 as well.
  EXPECT_EQ(again.Stop(SIGINT), 0);
}

TEST_F(ServerProcessTest, RefusesWrongProofsAndRequestsBeforeLogon) {
  // With the value 1 the refusal comes back at least a second after the logon starts, as checked
  // below.
  EditServerIni(folder_,
                [](platform::IniFile& ini) { ini.WriteString("Common", "InvalidAuthDelay", "1"); });
  ServerProcess server(folder_.Path());
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();

  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  // Asked before any logon, the request gets one answer, a failure, and the connection stays open
  // for the logon.
  ASSERT_TRUE(client.Send(4, kReqDriverList));
  const auto answer = client.ReceiveAnswer();
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].first.code, kRemoteFailed);
  const auto start = std::chrono::steady_clock::now();
  const WireClient::Logon logon = client.LogOn(kAdminName, "wrong");
  // A wrong password still passes the first step; only the second is refused.
  EXPECT_EQ(logon.first, kRemoteContinue);
  EXPECT_EQ(logon.second, kRemoteFailed);
  // The server option InvalidAuthDelay holds the answer back.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerProcessTest, APayloadOverTheLimitEndsTheConnection) {
  ServerProcess server(folder_.Path());
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();
  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  ASSERT_EQ(client.LogOn(kAdminName, kAdminPassword).second, kRemoteOk);

  // 32000 bytes are a packet like any other (this one does not parse, and is refused).
  ASSERT_TRUE(client.Send(2, kReqGetRecordCount, std::vector<uint8_t>(kMaxPacketPayload, 0xAB)));
  TPacketHeader header;
  std::vector<uint8_t> payload;
  // The 32000-byte packet is read and answered under its own id.
  ASSERT_EQ(client.Receive(header, payload), Received::kPacket);
  EXPECT_EQ(header.id, 2u);
  EXPECT_EQ(header.code, kRemoteFailed);

  uint8_t bytes[kPacketHeaderSize];
  // The header announces one byte over the limit, and only 4 payload bytes follow; the server
  // closes the connection without waiting for the rest.
  EncodePacketHeader({3, kReqGetRecordCount, kMaxPacketPayload + 1}, bytes);
  ASSERT_TRUE(client.SendRaw(bytes, sizeof bytes));
  client.SendRaw("more", 4);
  EXPECT_EQ(client.Receive(header, payload), Received::kClosed);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerProcessTest, RemoteRequestsSeeTheDataOfExclusiveMode) {
  ServerProcess server(folder_.Path());
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();
  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  ASSERT_EQ(client.LogOn(kAdminName, kAdminPassword).second, kRemoteOk);

  // Driver ids by GUID, then the driver of each type.
  ASSERT_TRUE(client.Send(2, kReqDriverList));
  // Each driver's GUID mapped to its remote id, from the driver list.
  std::map<TGuid, int32_t> ids;
  for (const auto& [header, payload] : client.ReceiveAnswer()) {
    if (header.code != kRemoteElement) continue;
    ReplyReader reader(payload);
    const int32_t id = reader.Int();
    const auto guid = reader.Blob().value_or(std::vector<uint8_t>());
    TGuid value;
    // At most 16 bytes are copied, so a longer blob cannot run past the GUID.
    std::copy_n(guid.begin(), std::min<size_t>(16, guid.size()), value.bytes.begin());
    ids[value] = id;
  }
  ASSERT_TRUE(client.Send(3, kReqDriverAssignment));
  std::map<int32_t, int32_t> driver_of_type;
  for (const auto& [header, payload] : client.ReceiveAnswer()) {
    if (header.code != kRemoteElement) continue;
    ReplyReader reader(payload);
    const int32_t type = reader.Int();
    const auto guid = reader.Blob().value_or(std::vector<uint8_t>());
    TGuid value;
    std::copy_n(guid.begin(), std::min<size_t>(16, guid.size()), value.bytes.begin());
    // A GUID missing from the list maps to id 0, the map's default.
    driver_of_type[type] = ids[value];
  }

  // Request ids go on from 11, one for each request, after 2 and 3 above.
  uint32_t next_id = 10;
  const auto remote_blocks = [&](int32_t type) {
    std::vector<std::vector<uint8_t>> blocks;
    const int32_t driver = driver_of_type[type];
    client.Send(++next_id, kReqGetDataSetHandle,
                Params().Int(driver).Int(type).Nil().Nil().Bytes());
    const auto opened = client.ReceiveAnswer();
    if (opened.size() != 1 || opened[0].first.code != kRemoteOk) return blocks;
    const int32_t set = ReplyReader(opened[0].second).Int();
    // Inside a read operation, as the console reads.
    client.Send(++next_id, kReqOnBeginRead, Params().Int(driver).Int(set).Bytes());
    // The answer to OnBeginRead is read and not checked.
    client.ReceiveAnswer();
    int32_t after = 0;
    for (bool end = false; !end;) {
      // Up to 50 records after the last record seen, starting after 0.
      client.Send(++next_id, kReqNextRecords,
                  Params().Int(driver).Int(set).Int(after).Int(50).Bytes());
      const auto answer = client.ReceiveAnswer();
      // A missing or failed closing packet ends the walk with what was read so far.
      if (answer.empty() || answer.back().first.code != kRemoteOk) break;
      // An answer holding only the closing packet means there are no more records.
      end = answer.size() == 1;
      for (const auto& [header, payload] : answer) {
        if (header.code != kRemoteElement) continue;
        ReplyReader reader(payload);
        const int32_t record = reader.Int();
        // Record 0 is the end marker: the loop ends after this answer.
        if (record == 0) {
          end = true;
          continue;
        }
        blocks.push_back(reader.Blob().value_or(std::vector<uint8_t>()));
        // The next request starts after the last record of this answer.
        after = record;
      }
    }
    client.Send(++next_id, kReqOnEndRead, Params().Int(driver).Int(set).Bytes());
    client.ReceiveAnswer();
    return blocks;
  };

  TDrivers drivers;
  // The exclusive registry names its libraries and files relative to the folder, as the server
  // does.
  const CurrentFolder cwd(folder_.Path());
  ASSERT_TRUE(drivers.LoadLocal("Server.ini"));
  const auto exclusive_blocks = [&](int32_t type) {
    TDrvHolder* holder = drivers.DriverFor(type);
    const std::vector<uint8_t> no_params(4, 0);
    const TParentChain chain{0, nullptr};
    // The same empty parameters and parent chain the remote request sent as nils.
    const QHandle set = holder->GetDataSetHandle(type, no_params.data(), &chain);
    std::vector<std::vector<uint8_t>> blocks;
    holder->OnBeginRead(set, nullptr);
    holder->EnumRecords(set, [&](QHandle record) {
      const uint8_t* block = holder->GetRecord(record);
      blocks.emplace_back(block + 4, block + 4 + LoadLe32(block));
      holder->FreeHandle(record);
      return true;
    });
    holder->OnEndRead(set, nullptr);
    holder->FreeHandle(set);
    return blocks;
  };
  // Every type must give some records, the same blocks in the same order on both sides.
  for (int32_t type : {kDomains, kGroups, kIpHostRules, kSchedules, kEtrnAtrns, kRemotePops,
                       kGlobalAdmins, kMsgAudits}) {
    SCOPED_TRACE(type);
    const auto remote = remote_blocks(type);
    EXPECT_FALSE(remote.empty());
    EXPECT_EQ(remote, exclusive_blocks(type));
  }
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerProcessTest, ChangingTheLocalAdministratorRewritesTheParameters) {
  ServerProcess server(folder_.Path());
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();
  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  ASSERT_EQ(client.LogOn(kAdminName, kAdminPassword).second, kRemoteOk);

  // The built-in driver is the one of type 26; its id comes from the assignment.
  ASSERT_TRUE(client.Send(2, kReqDriverAssignment));
  std::vector<uint8_t> builtin_guid;
  for (const auto& [header, payload] : client.ReceiveAnswer()) {
    ReplyReader reader(payload);
    // The reader takes fields in order, so the type is read before the GUID blob.
    if (header.code == kRemoteElement && reader.Int() == kGlobalAdmins)
      builtin_guid = *reader.Blob();
  }
  ASSERT_TRUE(client.Send(3, kReqDriverList));
  int32_t driver = 0;
  for (const auto& [header, payload] : client.ReceiveAnswer()) {
    ReplyReader reader(payload);
    const int32_t id = reader.Int();
    // The id is read first for the same reason and kept only when the GUID is the built-in
    // driver's.
    if (header.code == kRemoteElement && reader.Blob() == builtin_guid) driver = id;
  }
  ASSERT_NE(driver, 0);

  // Each call must get exactly one answer, an OK; its payload is returned, or an empty one when
  // nothing came.
  const auto call = [&](uint32_t id, int32_t code, const std::vector<uint8_t>& payload) {
    client.Send(id, code, payload);
    const auto answer = client.ReceiveAnswer();
    EXPECT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer.empty() ? -1 : answer[0].first.code, kRemoteOk) << code;
    return answer.empty() ? std::vector<uint8_t>() : answer[0].second;
  };
  const int32_t admins =
      ReplyReader(call(4, kReqGetDataSetHandle,
                       Params().Int(driver).Int(kGlobalAdmins).Nil().Nil().Bytes()))
          .Int();
  call(5, kReqOnBeginWrite, Params().Int(driver).Int(admins).Bytes());
  // Item 2 carries the new password, encrypted as the administrators' file holds it.
  const std::vector<uint8_t> changes = Items().Str(2, EncryptPassword("new-password")).Bytes();
  // The record key is the administrator's name as raw bytes, with no length or terminator.
  const std::vector<uint8_t> key(kAdminName, kAdminName + std::strlen(kAdminName));
  call(6, kReqUpdateRecord, Params().Int(driver).Int(admins).Blob(changes).Blob(key).Bytes());
  call(7, kReqOnEndWrite, Params().Int(driver).Int(admins).Bytes());

  // Read once the write operation has ended: the parameters file now carries the new password.
  const auto rewritten = ReadConnParams(folder_.File("SrvConnParams"));
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(rewritten->password, "new-password");
  EXPECT_EQ(ModeOf(folder_.File("SrvConnParams")), "0600");
  // The rewritten administrators' file stays its owner's only.
  EXPECT_EQ(ModeOf(folder_.File("GlobalAdmins")), "0600");
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerProcessTest, ServerIniNamesThePortTheAddressAndTheLocalAdministrator) {
  {
    // Appends an administrator line: name, a space, the encrypted password, CR LF.
    std::ofstream out(folder_.File("GlobalAdmins"), std::ios::binary | std::ios::app);
    out << "operator " << EncryptPassword("daisy") << "\r\n";
  }
  const uint16_t port = FreePort();
  platform::IniFile ini;
  ini.Load(folder_.File("Server.ini"));
  ini.WriteString("Control", "Port", std::to_string(port));
  ini.WriteString("Control", "BindAddress", "127.0.0.1");
  // Given in upper case; the parameters file names the administrator as "operator", as the checks
  // below expect.
  ini.WriteString("Control", "LocalAdmin", "OPERATOR");
  ASSERT_TRUE(ini.Save(folder_.File("Server.ini")));

  // With --no-port the server still listens on the port from Server.ini.
  ServerProcess server(folder_.Path(), {"--no-port"});
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();
  EXPECT_EQ(params->port, port);
  EXPECT_EQ(params->user, "operator");
  EXPECT_EQ(params->password, "daisy");
  WireClient client;
  ASSERT_TRUE(client.Connect(port));
  EXPECT_EQ(client.LogOn(params->user, params->password).second, kRemoteOk);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerProcessTest, ServesSeveralConsolesAtOnce) {
  ServerProcess server(folder_.Path());
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();

  // Half of the consoles read the domains, the other half add and remove groups, each in its own
  // operations on its own connection.
  constexpr int kConsoles = 4;
  // Each console runs 8 rounds on its own connection.
  constexpr int kRounds = 8;
  std::atomic<int> finished{0};
  std::vector<std::thread> consoles;
  for (int n = 0; n < kConsoles; ++n) {
    consoles.emplace_back([&, n] {
      WireClient client;
      // A console that cannot connect or log on returns without counting as finished.
      if (!client.Connect(params->port) || client.LogOn(kAdminName, kAdminPassword).second != 0)
        return;
      uint32_t id = 1;
      const auto call = [&](int32_t code, const std::vector<uint8_t>& payload) {
        client.Send(++id, code, payload);
        return client.ReceiveAnswer();
      };
      int32_t driver = 0;
      for (const auto& [header, payload] : call(kReqDriverList, {})) {
        ReplyReader reader(payload);
        const int32_t driver_id = reader.Int();
        const auto guid = reader.Blob();
        // The main demo driver is found by comparing the GUID blob to its bytes.
        if (header.code == kRemoteElement && guid &&
            std::equal(guid->begin(), guid->end(), demo::kMainDriverGuid.bytes.begin()))
          driver = driver_id;
      }
      // Odd-numbered consoles write groups, even-numbered ones read domains.
      const bool writer = n % 2 == 1;
      const int32_t type = writer ? kGroups : kDomains;
      for (int round = 0; round < kRounds; ++round) {
        const auto opened =
            call(kReqGetDataSetHandle, Params().Int(driver).Int(type).Nil().Nil().Bytes());
        if (opened.size() != 1 || opened[0].first.code != kRemoteOk) return;
        const int32_t set = ReplyReader(opened[0].second).Int();
        if (writer) {
          // Names such as "console1-0" differ for each console and round, so writers never insert
          // the same group.
          const std::string name = "console" + std::to_string(n) + "-" + std::to_string(round);
          call(kReqOnBeginWrite, Params().Int(driver).Int(set).Bytes());
          const auto inserted =
              call(kReqInsertRecord,
                   Params().Int(driver).Int(set).Blob(Items().Str(2, name).Bytes()).Bytes());
          // The insert must answer 0 and the delete nonzero; any other answer leaves the thread
          // unfinished.
          if (inserted.size() != 1 || ReplyReader(inserted[0].second).Int() != 0) return;
          const auto deleted =
              call(kReqDeleteRecord, Params()
                                         .Int(driver)
                                         .Int(set)
                                         .Blob(std::vector<uint8_t>(name.begin(), name.end()))
                                         .Bytes());
          // The group is deleted by its name as raw bytes.
          if (deleted.size() != 1 || ReplyReader(deleted[0].second).Int() == 0) return;
          call(kReqOnEndWrite, Params().Int(driver).Int(set).Bytes());
        } else {
          call(kReqOnBeginRead, Params().Int(driver).Int(set).Bytes());
          const auto listed =
              call(kReqNextRecords, Params().Int(driver).Int(set).Int(0).Int(50).Bytes());
          // Three domains, the end marker and the closing packet.
          if (listed.size() != 5) return;
          call(kReqOnEndRead, Params().Int(driver).Int(set).Bytes());
        }
        // The set handle is freed each round, so handles do not pile up over the rounds.
        call(kReqFreeHandles, Params().Int(driver).Words({static_cast<uint32_t>(set)}).Bytes());
      }
      ++finished;
    });
  }
  for (std::thread& console : consoles) console.join();
  // Every console must finish all of its rounds.
  EXPECT_EQ(finished, kConsoles);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerProcessTest, ASecondServerOnTheFolderIsRefused) {
  ServerProcess first(folder_.Path());
  const auto params = first.WaitReady();
  ASSERT_TRUE(params.has_value()) << first.Output();
  const std::string conn_params = ReadFile(folder_.File("SrvConnParams"));

  // The same folder under another path.
  const std::string other_path = folder_.Path() + "-link";
  // A symbolic link gives the same folder under a different path, which the second server must
  // still see as served.
  std::filesystem::create_directory_symlink(folder_.Path(), other_path);
  ServerProcess second(other_path);
  // The second server ends by itself with status 1 and names the process already serving the
  // folder.
  EXPECT_EQ(second.WaitEnd(), 1);
  EXPECT_NE(second.Output().find("already served by process"), std::string::npos)
      << second.Output();
  // The first server's parameters stay, and it still serves.
  EXPECT_EQ(ReadFile(folder_.File("SrvConnParams")), conn_params);
  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  EXPECT_EQ(client.LogOn(params->user, params->password).second, kRemoteOk);
  EXPECT_EQ(first.Stop(), 0);

  // Once the first has stopped, the folder is free again.
  ServerProcess third(folder_.Path() + "/.");
  // The path with "/." added is another spelling of the same folder; it must start now that the
  // first server is gone.
  EXPECT_TRUE(third.WaitReady().has_value()) << third.Output();
  EXPECT_EQ(third.Stop(), 0);
}

TEST_F(ServerProcessTest, ConsolesInExclusiveModeReachTheServerOfTheirFolder) {
  // A second folder with one domain and one user, served by its own process.
  DemoFolder other_folder(1, 1);
  ServerProcess server(folder_.Path());
  ServerProcess other(other_folder.Path());
  ASSERT_TRUE(server.WaitReady().has_value()) << server.Output();
  ASSERT_TRUE(other.WaitReady().has_value()) << other.Output();
  // ServerLinkName is called with the current folder switched, so each block opened here is that
  // folder's server's.
  const auto open_block = [](const std::string& folder) {
    const CurrentFolder cwd(folder);
    return std::make_unique<TSharedBlock>(DefaultWindowNotifier(), ServerLinkName(kSharedBlockName),
                                          ServerLinkName(kLinkMutexName));
  };
  const auto block = open_block(folder_.Path());
  const auto other_block = open_block(other_folder.Path());
  EXPECT_NE(block->ServerWindow(), 0u);
  EXPECT_NE(other_block->ServerWindow(), 0u);
  // Two servers publish two different windows.
  EXPECT_NE(block->ServerWindow(), other_block->ServerWindow());

  // The message is handled before the console goes on.
  EXPECT_TRUE(block->Notify(demo::kMainDriverGuid, kUsers, 0x1234ABCD, kMsgBeginWrite));
  // The notice is logged with the type as a number and the hash as eight upper-case hexadecimal
  // digits.
  EXPECT_NE(server.Output().find("a console begins writing data set type 3 (identifier hash "
                                 "1234ABCD)"),
            std::string::npos)
      << server.Output();
  // The other folder's server gets no notice.
  EXPECT_EQ(other.Output().find("a console begins"), std::string::npos);

  EXPECT_EQ(server.Stop(), 0);
  // After the stop, the stopped server's window is cleared from its block; the other's stays.
  EXPECT_EQ(block->ServerWindow(), 0u);
  EXPECT_NE(other_block->ServerWindow(), 0u);
  EXPECT_EQ(other.Stop(), 0);
}

// A folder whose stores cannot all be had: the server says why and ends instead of listening.
struct MissingStoreCase {
  const char* name;
  // Spoils the demo folder.
  void (*spoil)(const DemoFolder& folder);
  const char* logged;
};

// Each case spoils one thing and names a part of the text the server prints before it ends.
const MissingStoreCase kMissingStoreCases[] = {
    {"NoServerIni",
     [](const DemoFolder& folder) { std::filesystem::remove(folder.File("Server.ini")); },
     "not found"},
    {"UnreadableServerIni",
     [](const DemoFolder& folder) {
       std::filesystem::remove(folder.File("Server.ini"));
       // A directory in the file's place exists but cannot be read as settings.
       std::filesystem::create_directory(folder.File("Server.ini"));
     },
     "Can't read the server's settings"},
    {"NoDriverSection",
     [](const DemoFolder& folder) {
       EditServerIni(folder, [](platform::IniFile& ini) {
         // Both driver sections are erased, so no storage driver is named.
         ini.EraseSection("Driver0");
         ini.EraseSection("Driver1");
       });
     },
     "names no storage driver"},
    {"LibraryMissing",
     [](const DemoFolder& folder) {
       EditServerIni(folder, [](platform::IniFile& ini) {
         // One of the two driver sections names a library that is not there.
         ini.WriteString("Driver1", "DrvFile", ".\\libGone.so");
       });
     },
     "1 of the 2 storage drivers"},
    {"StoreDoesNotOpen",
     [](const DemoFolder& folder) {
       std::filesystem::remove(folder.File("DB/Quillon.db-wal"));
       std::filesystem::remove(folder.File("DB/Quillon.db-shm"));
       // The write-ahead files are removed and the database is overwritten with 8192 bytes of 'x',
       // which SQLite does not take as a database.
       quillon::testing::WriteFile(folder.File("DB/Quillon.db"), std::string(8192, 'x'));
     },
     "Can't initialize driver 'SqlDrv'"},
};

class MissingStoreTest : public ServerProcessTest,
                         public ::testing::WithParamInterface<MissingStoreCase> {};

TEST_P(MissingStoreTest, TheServerRefusesToStart) {
  GetParam().spoil(folder_);
  ServerProcess server(folder_.Path());
  // Each case must end the server by itself with status 1.
  EXPECT_EQ(server.WaitEnd(), 1);
  EXPECT_NE(server.Output().find(GetParam().logged), std::string::npos) << server.Output();
  // A server that refuses to start leaves no parameters file.
  EXPECT_FALSE(quillon::testing::Exists(folder_.File("SrvConnParams")));
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingStoreTest, ::testing::ValuesIn(kMissingStoreCases),
                         [](const ::testing::TestParamInfo<MissingStoreCase>& info) {
                           return std::string(info.param.name);
                         });

// One fault switch and what the console would see of it.
struct FaultCase {
  const char* fault;
  // What the client checks after logging on and sending request 81 (id 2).
  enum Check { kTruncated, kWrongId, kOversize, kForgedProof, kDelayed } check;
};

class FaultTest : public ServerProcessTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, IsObservable) {
  const FaultCase& c = GetParam();
  ServerProcess server(folder_.Path(), {"--fault", c.fault});
  const auto params = server.WaitReady();
  ASSERT_TRUE(params.has_value()) << server.Output();
  WireClient client;
  ASSERT_TRUE(client.Connect(params->port));
  const WireClient::Logon logon = client.LogOn(kAdminName, kAdminPassword);
  ASSERT_EQ(logon.second, kRemoteOk);
  // With a forged proof the logon is still accepted, but the server's side is not proven, and
  // nothing else is checked.
  if (c.check == FaultCase::kForgedProof) {
    EXPECT_FALSE(logon.server_proven);
    return;
  }
  EXPECT_TRUE(logon.server_proven);

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.Send(2, kReqDriverList));
  TPacketHeader header;
  std::vector<uint8_t> payload;
  // Only the first packet of the answer is read.
  const Received received = client.Receive(header, payload);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  switch (c.check) {
    case FaultCase::kTruncated:
      EXPECT_EQ(received, Received::kTruncated);
      break;
    case FaultCase::kWrongId:
      ASSERT_EQ(received, Received::kPacket);
      // The answer comes under the next id, 3, instead of 2.
      EXPECT_EQ(header.id, 3u);
      break;
    case FaultCase::kOversize:
      ASSERT_EQ(received, Received::kPacket);
      // The header announces one byte over the payload limit.
      EXPECT_EQ(header.length, kMaxPacketPayload + 1);
      break;
    case FaultCase::kDelayed:
      ASSERT_EQ(received, Received::kPacket);
      EXPECT_EQ(header.id, 2u);
      // At least the 400 ms the switch asks for.
      EXPECT_GE(elapsed, 400ms);
      break;
    case FaultCase::kForgedProof:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, FaultTest,
                         ::testing::Values(FaultCase{"drop:81", FaultCase::kTruncated},
                                           FaultCase{"wrong-id:81", FaultCase::kWrongId},
                                           FaultCase{"oversize:81", FaultCase::kOversize},
                                           FaultCase{"forge-proof", FaultCase::kForgedProof},
                                           FaultCase{"delay=400:81", FaultCase::kDelayed}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           // Test names allow only letters, digits and '_', so "delay=400:81"
                           // becomes "delay_400_81".
                           std::string name = info.param.fault;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(ServerProgram, ExitStatusTellsHowItEnded) {
  quillon::testing::TempFolder empty;
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 0 for help, 2 for an unknown option, and 1 for a folder that is empty or does not
  // exist.
  const Case cases[] = {
      {{"--help"}, 0},
      {{"--frobnicate"}, 2},
      {{"--folder", empty.Path()}, 1},
      {{"--folder", empty.Path() + "missing"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {QUILLON_SERVER_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // argv points into args, which must outlive the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors go to /dev/null, so the program's text does not mix with the test's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // argv[0] is the program's full path, which posix_spawn uses as given, without searching PATH.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Failures name the case by its first argument.
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args.front();
  }
}

}  // namespace
}  // namespace quillon::server::testing
