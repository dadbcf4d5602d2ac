/*
 * Lays out the files of a server folder. It creates the DB, Logs, Spool and Stream subfolders and
 * copies the one built library under each driver's file name. It writes an option file per driver
 * naming its database, then "Server.ini" with a DriverN section per driver, the fixed options and
 * a default-driver GUID for each listed data-set type. WriteGlobalAdmins stores the
 * administrator's name and scrambled password in a file readable by its owner only.
 */
#include "standins/demo_server/server_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/ascii_text.h"
#include "foundation/password_encoding.h"
#include "platform/ini_file.h"
#include "standins/demo_server/driver_client.h"

namespace quillon::demo {

namespace {

namespace fs = std::filesystem;

// The data-set types whose driver "Server.ini" names, with their keys in section "Common".
struct GuidKey {
  // The data-set type number; only 32 is treated specially, when choosing the driver.
  int type;
  const char* key;
};

// Each entry becomes one key in section "Common" whose value is the GUID of the driver serving
// that type.
constexpr GuidKey kGuidKeys[] = {
    {1, "DefDomainsDrvGUID"},     {2, "DefGroupsDrvGUID"},         {3, "DefUsersDrvGUID"},
    {4, "DefFoldersDrvGUID"},     {5, "DefMessagesDrvGUID"},       {6, "DefRuleSet1DrvGUID"},
    {7, "DefRuleSet2DrvGUID"},    {8, "DefIP_BLDrvGUID"},          {9, "DefHost_BLDrvGUID"},
    {10, "DefAddr_BLDrvGUID"},    {11, "DefIP_ALDrvGUID"},         {12, "DefHost_ALDrvGUID"},
    {13, "DefAddr_ALDrvGUID"},    {14, "DefSchedulesGUID"},        {17, "DefEtrnAtrnsDrvGUID"},
    {18, "DefIP_WLDrvGUID"},      {19, "DefHost_WLDrvGUID"},       {20, "DefAddr_WLDrvGUID"},
    {21, "DefIP_DLDrvGUID"},      {22, "DefHost_DLDrvGUID"},       {23, "DefAddr_DLDrvGUID"},
    {24, "DefRemotePopsDrvGUID"}, {25, "DefEmailRoutingsDrvGUID"}, {30, "DefUserFlagsDrvGUID"},
    {31, "DefAclsDrvGUID"},       {32, "DefMsgAuditsDrvGUID"},
};

struct Option {
  const char* section;
  const char* key;
  const char* value;
};

// A plausible set of server options for the option pages to start from.
constexpr Option kOptions[] = {
    {"Common", "MailServerHostName", "mail.example.com"},
    {"Common", "DBDir", ".\\DB\\"},
    {"Common", "LogDir", ".\\Logs\\"},
    {"Common", "SpoolDir", ".\\Spool\\"},
    {"Common", "StreamDir", ".\\Stream\\"},
    {"Common", "SpamCfgDir", ".\\"},
    {"Common", "LogToFile", "1"},
    {"Common", "LogLevel", "1"},
    {"Common", "MaxHops", "20"},
    {"Common", "MaxMsgSize", "40000"},
    {"Common", "MinFreeSpace", "1024"},
    {"Common", "InvalidAuthDelay", "5"},
    {"Common", "MaxSMTPDaemons", "10"},
    {"Common", "MaxSMTPSDaemons", "10"},
    {"Common", "MaxPOPDaemons", "10"},
    {"Common", "MaxPOP3SDaemons", "10"},
    {"Common", "MaxIMAPDaemons", "10"},
    {"Common", "MaxIMAPSDaemons", "10"},
    {"Common", "MaxSenders", "10"},
    {"Common", "ExpnAuthRequed", "1"},
    {"Common", "DefaultAccess", "-1"},
    {"Common", "LocalHostMaxTries", "3"},
    {"Common", "RemoteHostMaxTries", "96"},
    {"SMTP", "Port", "25"},
    {"SMTP", "SSLPort", "465"},
    {"POP3", "Port", "110"},
    {"POP3", "SSLPort", "995"},
    {"IMAP", "Port", "143"},
    {"IMAP", "SSLPort", "993"},
    {"Control", "Port", "11111"},
    {"Timeouts", "SMTP_BeforeAuthTimeout", "300"},
    {"Timeouts", "SMTP_AfterAuthTimeout", "300"},
    {"Timeouts", "POP_BeforeAuthTimeout", "60"},
    {"Timeouts", "POP_AfterAuthTimeout", "600"},
    {"Timeouts", "IMAP_BeforeAuthTimeout", "60"},
    {"Timeouts", "IMAP_AfterAuthTimeout", "1800"},
    {"SSL", "SSL_CertFileName", ".\\PEMs\\server.pem"},
    {"SSL", "SSL_KeyFileName", ".\\PEMs\\server.pem"},
    {"SSL", "SSL_UseEphemKeying", "1"},
    {"SSL", "SSL_SMTP_NoPlainTextAuth", "0"},
    {"SSL", "SSL_POP3_NoPlainTextAuth", "0"},
    {"SSL", "SSL_IMAP_NoPlainTextAuth", "0"},
    {"Anonymity", "HideSenderInfoInReceived", "0"},
    {"Anonymity", "ReplaceXMailer", "0"},
    {"Anonymity", "ReplaceXMailerWith", "*hidden*"},
    {"Ackseal", "Ackseal_Enabled", "0"},
    {"Ackseal", "Ackseal_CertFileName", ".\\PEMs\\server.pem"},
    {"Ackseal", "Ackseal_KeyFileName", ".\\PEMs\\server.pem"},
    {"Ackseal", "Ackseal_TimestampEnabled", "0"},
    {"Ackseal", "Ackseal_TimestampAlgorithm", "0"},
    {"Ackseal", "Ackseal_TimestampHttpProxyEnabled", "0"},
    {"Ackseal", "Ackseal_TimestampHttpProxyPort", "8080"},
    {"Ackseal", "Ackseal_TimestampHttpProxyAuthentication", "0"},
    {"Ackseal", "Ackseal_DiscardUnsignedMsg", "0"},
};

// Turns a failed save into DemoError naming the path.
void SaveIni(const platform::IniFile& ini, const std::string& path) {
  if (!ini.Save(path)) throw DemoError("can't write '" + path + "'");
}

}  // namespace

// Gives the 16 GUID bytes as upper-case hex.
std::string GuidText(const TGuid& guid) {
  return HexOf(guid.bytes, HexCase::kUpper);
}

std::vector<DriverSection> DemoDrivers() {
  return {
      {"SqlDrv", kMainDriverGuid, "libQuillonSqlDrv.so", "SqlDrv.ini", ".\\DB\\Quillon.db"},
      {"SqlDrvAudit", kAuditDriverGuid, "libQuillonSqlDrvAudit.so", "SqlDrvAudit.ini",
       ".\\DB\\Audit.db"},
  };
}

// Requires at least one driver, since the GUID keys below always read drivers[0].
void WriteServerFiles(const std::string& folder, const std::string& driver_library,
                      const std::vector<DriverSection>& drivers) {
  std::error_code error;
  for (const char* sub : {"DB", "Logs", "Spool", "Stream"}) {
    fs::create_directories(fs::path(folder) / sub, error);
    if (error)
      throw DemoError("can't create '" + (fs::path(folder) / sub).string() +
                      "': " + error.message());
  }
  platform::IniFile server;
  for (size_t n = 0; n < drivers.size(); ++n) {
    const DriverSection& driver = drivers[n];
    fs::path copy = fs::path(folder) / driver.library;
    // The same source library is copied once per driver under that driver's own name, replacing
    // any file already there.
    fs::copy_file(driver_library, copy, fs::copy_options::overwrite_existing, error);
    if (error)
      throw DemoError("can't copy the driver library '" + driver_library + "': " + error.message());
    platform::IniFile options;
    // Each driver's option file names its database and sets the journal mode to WAL.
    options.WriteString("Store", "Database", driver.database);
    options.WriteString("Store", "JournalMode", "WAL");
    SaveIni(options, (fs::path(folder) / driver.ini_file).string());

    // Sections are numbered from 0 in the order of drivers, e.g. Driver0 and Driver1.
    std::string section = "Driver" + std::to_string(n);
    server.WriteString(section, "GUID", GuidText(driver.guid));
    server.WriteString(section, "DrvName", driver.name);
    // Paths are written relative to the server folder with a ".\" prefix, like the folder options
    // in kOptions.
    server.WriteString(section, "DrvFile", ".\\" + driver.library);
    server.WriteString(section, "IniFile", ".\\" + driver.ini_file);
  }
  for (const Option& option : kOptions)
    server.WriteString(option.section, option.key, option.value);
  for (const GuidKey& key : kGuidKeys) {
    // Type 32 goes to the second driver when there is one; every other type, and type 32 with a
    // single driver, goes to the first.
    const TGuid& guid = key.type == 32 && drivers.size() > 1 ? drivers[1].guid : drivers[0].guid;
    server.WriteString("Common", key.key, GuidText(guid));
  }
  SaveIni(server, (fs::path(folder) / "Server.ini").string());
}

void WriteGlobalAdmins(const std::string& folder, const std::string& name,
                       const std::string& password) {
  // The file line is "name password", so a name with a space or line break would split wrongly.
  if (name.empty() || name.find_first_of(" \r\n") != std::string::npos)
    throw DemoError("the administrator's name must be one word");
  const std::string path = (fs::path(folder) / "GlobalAdmins").string();
  const std::string line = name + ' ' + EncryptPassword(password) + "\r\n";
  // Readable by its owner only: the stored form of a password can be turned back. The server
  // keeps the mode when it rewrites the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // fchmod is needed because open applies 0600 only to a newly created file, and even then masked
  // by the umask, whereas O_TRUNC on an existing file keeps its old mode.
  bool written = fd >= 0 && ::fchmod(fd, 0600) == 0;
  // Loops until the whole line is written, retrying on EINTR; a write that returns 0 or fails
  // otherwise ends the loop with written false.
  for (size_t done = 0; written && done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    written = n > 0 || (n < 0 && errno == EINTR);
    if (n > 0) done += static_cast<size_t>(n);
  }
  // A failed close also counts as a failed write.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) throw DemoError("can't write '" + path + "': " + std::strerror(errno));
}

}  // namespace quillon::demo
