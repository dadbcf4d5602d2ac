// The server's option sections and keys through TOptions: read as the demo folder has them,
// written, and found again by a console started anew, which still finds its drivers in the
// rewritten "Server.ini".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "model/options.h"
#include "platform/ini_file.h"
#include "tests/exclusive/exclusive_session.h"

namespace quillon::testing {
namespace {

class OptionsTest : public ExclusiveSession {
 protected:
  TOptions* Options() { return OpenOptions(drivers_); }
};

TEST_F(OptionsTest, ReadsTheServersOptions) {
  TRefHolder<TOptions> options(Options());
  ASSERT_TRUE(options);
  const std::vector<std::string> sections = options->ReadSections();
  for (const char* name : {"Driver0", "Driver1", "Common", "SMTP", "SSL", "Ackseal"}) {
    EXPECT_NE(std::find(sections.begin(), sections.end(), name), sections.end()) << name;
  }
  EXPECT_EQ(options->ReadString("common", "MailServerHostName", ""), "mail.example.com");
  EXPECT_EQ(options->ReadInteger("Control", "Port", 0), 11111);
  EXPECT_TRUE(options->ReadBool("Common", "LogToFile", false));
  EXPECT_EQ(options->ReadInteger("Common", "DefaultAccess", 0), -1);
  EXPECT_EQ(options->ReadString("Common", "NoSuchKey", "fallback"), "fallback");
  EXPECT_EQ(options->ReadInteger("NoSuchSection", "Port", 7), 7);
  const std::vector<std::string> smtp = options->ReadSectionValues("SMTP");
  EXPECT_EQ(smtp, (std::vector<std::string>{"Port=25", "SSLPort=465"}));
}

TEST_F(OptionsTest, WrittenOptionsAreFoundAfterAReopen) {
  {
    TRefHolder<TOptions> options(Options());
    EXPECT_TRUE(options->WriteString("Relay1", "Host", "smtp.relay.example"));
    EXPECT_TRUE(options->WriteInteger("Relay1", "Port", 587));
    EXPECT_TRUE(options->WriteBool("Relay1", "Enabled", true));
    EXPECT_TRUE(options->WriteFloat("Relay1", "Weight", 0.25));
    EXPECT_TRUE(options->WriteDateTime("Relay1", "Since", 45000.5));
    EXPECT_TRUE(options->WriteString("Common", "LogLevel", "0x1F"));
    EXPECT_TRUE(options->WriteString("Control", "Port", "11112"));
    EXPECT_TRUE(options->WriteString("Control", "Port", "11113"));
    EXPECT_TRUE(options->WriteString("Anonymity", "Obsolete", "1"));
    EXPECT_TRUE(options->EraseSection("Anonymity"));
  }
  Reopen();
  // The drivers named in the rewritten file are all there again.
  EXPECT_EQ(drivers_.DriverFor(kMsgAudits)->DriverGuid(), demo::kAuditDriverGuid);
  EXPECT_EQ(drivers_.DriverFor(kDomains)->DriverGuid(), demo::kMainDriverGuid);

  TRefHolder<TOptions> options(Options());
  EXPECT_EQ(options->ReadString("Relay1", "Host", ""), "smtp.relay.example");
  EXPECT_EQ(options->ReadInteger("Relay1", "Port", 0), 587);
  EXPECT_TRUE(options->ReadBool("Relay1", "Enabled", false));
  EXPECT_DOUBLE_EQ(options->ReadFloat("Relay1", "Weight", 0), 0.25);
  EXPECT_DOUBLE_EQ(options->ReadDateTime("Relay1", "Since", 0), 45000.5);
  EXPECT_EQ(options->ReadInteger("Common", "LogLevel", 0), 31);
  EXPECT_EQ(options->ReadSectionValues("Control"), std::vector<std::string>{"Port=11113"});
  EXPECT_EQ(options->ReadSectionValues("Anonymity"), std::vector<std::string>{});
  EXPECT_EQ(options->ReadString("Anonymity", "Obsolete", "gone"), "gone");

  // The file itself, as the server reads it.
  platform::IniFile ini;
  ini.Load(server_folder_ + "/Server.ini");
  EXPECT_EQ(ini.ReadString("Relay1", "Port"), "587");
  EXPECT_EQ(ini.ReadString("Relay1", "Enabled"), "1");
  EXPECT_FALSE(ini.SectionExists("Anonymity"));
  EXPECT_EQ(ini.ReadString("Driver1", "DrvName"), "SqlDrvAudit");
}

// Two consoles in exclusive mode on one folder write options at the same time, each its own keys,
// one write operation per key as the command-line console makes them. Each console has a
// built-in driver of its own, as a console in another process would. Every key whose write
// succeeded is in the file afterwards.
TEST_F(OptionsTest, TwoConsolesWritingAtOnceKeepEveryAcknowledgedKey) {
  TDrivers other;
  // The other console needs only its built-in driver: a file without driver sections.
  ASSERT_TRUE(other.LoadLocal(temp_.Path() + "no-drivers.ini"));
  constexpr int kKeysEach = 40;
  std::vector<std::string> acknowledged[2];
  const auto write_keys = [&](TDrivers* drivers, int writer) {
    TRefHolder<TOptions> options(OpenOptions(*drivers));
    if (!options) return;
    for (int i = 0; i < kKeysEach; ++i) {
      const std::string key = "Writer" + std::to_string(writer) + "Key" + std::to_string(i);
      if (options->WriteInteger("Common", key, i)) acknowledged[writer].push_back(key);
    }
  };
  std::thread first(write_keys, &drivers_, 0);
  std::thread second(write_keys, &other, 1);
  first.join();
  second.join();
  other.Disconnect();

  platform::IniFile ini;
  ini.Load(server_folder_ + "/Server.ini");
  for (const std::vector<std::string>& keys : acknowledged) {
    EXPECT_EQ(keys.size(), static_cast<size_t>(kKeysEach));
    for (const std::string& key : keys) EXPECT_TRUE(ini.ValueExists("Common", key)) << key;
  }
  // What was there before stays too.
  EXPECT_EQ(ini.ReadString("Common", "MailServerHostName"), "mail.example.com");
}

}  // namespace
}  // namespace quillon::testing
