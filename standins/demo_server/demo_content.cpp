/*
 * Fills a new server's main store by handing record blocks to the driver. MainStoreFiller::Run
 * writes groups, then every domain with its users, the first users' folders, access list and
 * messages, and finally the rules, lists, schedules and jobs. The driver issues the keys of child
 * data sets, so each key is requested before the parent record that names it and is used
 * afterwards to open the child set. Bulk inserts sit inside one WriteOperation per data set. Each
 * stored message leaves a MessageTrace in the summary. FillAuditTrail, run later against the audit
 * driver, turns those traces into audit records, so FillMainStore must run first.
 */
#include "standins/demo_server/demo_content.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drivers/driver_abi.h"
#include "foundation/password_encoding.h"

#include "block_writer.h"

namespace quillon::demo {

namespace {

// Users of a domain that get folders, a few messages and an access list; the others get only
// the key of their (empty) folder set, which keeps large variants quick to build.
constexpr int kDetailedUsers = 5;
// Every detailed user's INBOX gets this many messages. With the default {4, 4, 4} users, all 12
// users are detailed and 36 messages are stored.
constexpr int kMessagesPerUser = 3;

// Only the first three domains take these names; DomainName generates the names from index 3 on.
constexpr const char* kFirstDomains[] = {"example.com", "example.org", "example.net"};
// These are indexed by the user's position within its domain, so every domain reuses the same
// first five names.
constexpr const char* kFirstUsers[] = {"postmaster", "alice", "bob", "carol", "dave"};
constexpr const char* kFullNames[] = {"Postmaster", "Alice Archer", "Bob Baker", "Carol Carter",
                                      "Dave Dyer"};

// Domain flags: POP3, SMTP and IMAP (protocol indexes 0, 2 and 4) and ETRN.
constexpr int32_t kDomainFlags = (1 << 0) | (1 << 2) | (1 << 4) | (1 << 28);
// User flags: the password is stored scrambled.
constexpr int32_t kPasswordScrambled = 1 << 5;

// Indexes 0 to 2 come from the table; later indexes print index + 1 padded to four digits, e.g.
// index 3 gives "domain0004.test".
std::string DomainName(int index) {
  if (index < 3) return kFirstDomains[index];
  char name[32];
  std::snprintf(name, sizeof name, "domain%04d.test", index + 1);
  return name;
}

// Works like DomainName with six digits, e.g. index 5 gives "user000006"; a name is unique within
// one domain only.
std::string UserName(int index) {
  if (index < 5) return kFirstUsers[index];
  char name[32];
  std::snprintf(name, sizeof name, "user%06d", index + 1);
  return name;
}

// Builds CRLF-separated headers, a blank line, then the body; n appears in the Subject and the
// Message-ID, so every n yields a distinct Message-ID.
std::string MessageText(const std::string& from, const std::string& to, int n) {
  return "From: " + from + "\r\nTo: " + to + "\r\nSubject: Demo message " + std::to_string(n) +
         "\r\nMessage-ID: <demo" + std::to_string(n) + "@example.com>\r\n\r\nHello " + to +
         ",\r\n\r\nthis is message " + std::to_string(n) + " of the demo server.\r\n";
}

// Holds references to the driver, the plan and the summary for one Run; message_counter_ numbers
// messages across all domains and users.
class MainStoreFiller {
 public:
  MainStoreFiller(DriverClient& driver, const ContentPlan& plan, ContentSummary& summary)
      : driver_(driver), plan_(plan), summary_(summary) {}

  void Run() {
    Groups();
    // Every domain record goes into this one write operation, which stays open while each domain
    // opens its own users set and nested write operation.
    DataSet domains(driver_, kDomains);
    WriteOperation write(domains);
    // One domain is written per entry of users_per_domain, in order.
    for (size_t d = 0; d < plan_.users_per_domain.size(); ++d) Domain(domains, static_cast<int>(d));
    Rules();
    Lists();
    Schedules();
    EtrnAtrn();
    RemotePops();
  }

 private:
  void Domain(DataSet& domains, int index) {
    std::string name = DomainName(index);
    // The key is requested first so the domain record can carry it, and the users set opened below
    // uses the same key.
    std::string users_key = driver_.NewKey(kUsers);
    domains.Add(BlockWriter()
                    .Str(1, name)
                    .Str(2, index == 0 ? "Main domain" : "Demo domain")
                    .Int(3, kDomainFlags)
                    .Bytes(5, plan_.store_guid.bytes.data(), 16)
                    .Str(6, users_key)
                    .Str(10, "postmaster@" + name)
                    .Int(13, 0)
                    .Str(16, "127.0.0.1")
                    .Finish());
    ++summary_.domains;

    DataSet users(driver_, kUsers, users_key);
    WriteOperation write(users);
    // A count of 0 leaves the users set empty, but its key still exists in the domain record.
    int count = plan_.users_per_domain[static_cast<size_t>(index)];
    for (int u = 0; u < count; ++u) User(users, name, u);
    // Only the first domain gets the list and alias entries, added after its ordinary users inside
    // the same write operation.
    if (index == 0) ListUsers(users, name);
  }

  void User(DataSet& users, const std::string& domain, int index) {
    std::string name = UserName(index);
    // Every user gets a folders key, even one whose folder set is never written.
    std::string folders_key = driver_.NewKey(kFolders);
    BlockWriter block;
    block.Str(1, name)
        .Str(2, index == 0 ? "Receives reports" : "")
        .Str(3, EncryptPassword(kDemoUserPassword))
        .Words(4, index == 0 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{2})
        .Str(5, "INBOX")
        .Str(6, index < 5 ? kFullNames[index] : "Demo User " + std::to_string(index + 1))
        .Bytes(7, plan_.store_guid.bytes.data(), 16)
        .Str(8, folders_key)
        .Int(9, 1)
        .Int(11, kPasswordScrambled)
        .Str(15, "INBOX")
        .Int(17, 0);
    // Only the second user of each domain gets a quota; the eight words are stored as 32 raw
    // bytes.
    if (index == 1) {
      // Quota: account size 100000 KB and 5000 messages.
      int32_t quota[8] = {3, 100000, 5000, 0, 0, 0, 0, 0};
      block.Bytes(24, quota, sizeof quota);
    }
    // Insert is used instead of Add because WriteField needs the record's handle, which is then
    // freed by hand.
    QHandle record = users.Insert(block.Finish());
    if (index == 1)
      users.WriteField(record, 21,
                       "require [\"fileinto\"];\r\nif header :contains \"Subject\" "
                       "\"report\" {\r\n  fileinto \"Reports\";\r\n}\r\n");
    users.Ops().FreeHandle(record);
    ++summary_.users;
    // The address user@domain becomes the recipient of this user's messages.
    if (index < kDetailedUsers) Folders(folders_key, name + "@" + domain);
  }

  // A mail list and an alias holder in the first domain.
  void ListUsers(DataSet& users, const std::string& domain) {
    users.Add(BlockWriter()
                  .Str(1, "staff")
                  .Str(2, "Everybody")
                  .Int(9, 2)
                  .Str(10, "alice@" + domain + "\r\nbob@" + domain)
                  .Str(13, "postmaster@" + domain)
                  .Int(11, 0)
                  .Finish());
    users.Add(
        BlockWriter().Str(1, "info").Int(9, 4).Str(12, "contact\r\nsales").Int(11, 0).Finish());
    summary_.users += 2;
  }

  void Folders(const std::string& folders_key, const std::string& address) {
    DataSet folders(driver_, kFolders, folders_key);
    WriteOperation write(folders);
    // A zeroed 16-byte counter block goes into a leading record written ahead of the three
    // folders.
    uint8_t counters[16] = {};
    folders.Add(BlockWriter().Int(1, 1).Bytes(2, counters, sizeof counters).Finish());
    std::string inbox_key;
    // Each folder gets its own messages key.
    for (const char* name : {"INBOX", "Sent", "Trash"}) {
      std::string key = driver_.NewKey(kMessages);
      // The first pass is INBOX, so inbox_key names INBOX's messages set; the Sent and Trash keys
      // are never opened here.
      if (inbox_key.empty()) inbox_key = key;
      folders.Add(BlockWriter()
                      .Str(3, name)
                      .Int(4, 0)
                      .Bytes(6, plan_.store_guid.bytes.data(), 16)
                      .Str(7, key)
                      .Finish());
      ++summary_.folders;
    }
    // This also counts the leading counters record, so each detailed user adds four to
    // summary_.folders.
    ++summary_.folders;

    // The access list is opened under the INBOX messages key, the same key the messages set uses
    // next; its single record needs no write operation.
    DataSet acls(driver_, kAcls, inbox_key);
    acls.Add(BlockWriter().Str(1, "anyone").Int(2, 3).Finish());
    DataSet messages(driver_, kMessages, inbox_key);
    WriteOperation write_messages(messages);
    for (int m = 0; m < kMessagesPerUser; ++m) Message(messages, address);
  }

  void Message(DataSet& messages, const std::string& to) {
    int n = ++message_counter_;
    std::string from = "sender" + std::to_string(n % 7) + "@partner.example";
    std::string text = MessageText(from, to, n);
    std::string path =
        (std::filesystem::path(plan_.spool_folder) / ("demo" + std::to_string(n) + ".eml"))
            .string();
    {
      // The inner scope closes the file before the driver is given its path in the Add below.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw DemoError("can't write '" + path + "'");
    }
    // Puts now in the high 32 bits and n in the low ones, e.g. n = 2 gives now × 4294967296 + 2.
    int64_t number = (plan_.now << 32) + n;
    // Each message is an hour older than the one before: n = 1 arrives an hour before now, n = 3
    // three hours before.
    auto received = static_cast<int32_t>(plan_.now - 3600 * n);
    messages.Add(BlockWriter()
                     .Str(2, path)
                     .Int(3, 0)
                     .Int(4, received)
                     .Int64(5, number)
                     .Int64(7, 0)
                     .Finish());
    // The spool file exists only for the Add call and is removed once it returns.
    std::filesystem::remove(path);
    // The size is the byte length of the written text, CRLFs included.
    summary_.traces.push_back({number, static_cast<int32_t>(text.size()), from, to, received});
    ++summary_.messages;
  }

  // Writes three groups with ids 1 to 3 in one write operation.
  void Groups() {
    DataSet groups(driver_, kGroups);
    WriteOperation write(groups);
    groups.Add(
        BlockWriter().Int(1, 1).Str(2, "Administrators").Str(3, "Full rights").Int(5, 1).Finish());
    groups.Add(BlockWriter().Int(1, 2).Str(2, "Staff").Str(3, "Broadcasts").Int(5, 2 | 4).Finish());
    groups.Add(
        BlockWriter().Int(1, 3).Str(2, "Relays").Str(3, "ETRN and ATRN").Int(5, 16 | 32).Finish());
    summary_.groups += 3;
  }

  // Writes two IP/host rules and one address rule, each kind in its own data set, counted together
  // as three.
  void Rules() {
    DataSet ip_rules(driver_, kIpHostRules);
    ip_rules.Add(BlockWriter()
                     .Int(1, 1)
                     .Str(2, "127.0.0.1")
                     .Int(3, static_cast<int32_t>(0x80000000u) | 3 | (3 << 3))
                     .Str(4, "")
                     .Int(8, static_cast<int32_t>(0x80000000u))
                     .Str(9, "This machine")
                     .Finish());
    ip_rules.Add(BlockWriter()
                     .Int(1, 2)
                     .Str(2, "192.168.*")
                     .Int(3, static_cast<int32_t>(0x80000000u) | 1 | (1 << 3))
                     .Str(4, "")
                     .Int(8, static_cast<int32_t>(0x80000000u))
                     .Str(9, "Local network")
                     .Finish());
    DataSet address_rules(driver_, kAddressRules);
    address_rules.Add(BlockWriter()
                          .Int(1, 1)
                          .Str(2, "*@spam.example")
                          .Int(3, (1 << 30) | 4 | (4 << 3))
                          .Str(4, "550 Sender refused")
                          .Int(8, static_cast<int32_t>(0x80000000u))
                          .Str(9, "Known spammer")
                          .Finish());
    summary_.rules += 3;
  }

  // Opens one data set per list type and gives each a single pattern, so list_entries ends at six.
  void Lists() {
    struct Entry {
      int32_t type;
      const char* pattern;
      const char* comment;
    };
    const Entry entries[] = {
        {kIpBlackList, "203.0.113.*", "Documentation range"},
        {kHostBlackList, "*.spam.example", "Spam host"},
        {kAddrBlackList, "bulk@*.example", "Bulk sender"},
        {kIpWhiteList, "198.51.100.7", "Partner relay"},
        {kHostWhiteList, "mx.partner.example", "Partner"},
        {kAddrWhiteList, "*@partner.example", "Partner staff"},
    };
    for (const Entry& entry : entries) {
      DataSet list(driver_, entry.type);
      list.Add(BlockWriter()
                   .Str(1, entry.pattern)
                   .Int(2, static_cast<int32_t>(0x80000000u))
                   .Str(3, entry.comment)
                   .Finish());
      ++summary_.list_entries;
    }
  }

  // Writes two schedules with ids 1 and 2.
  void Schedules() {
    DataSet schedules(driver_, kSchedules);
    schedules.Add(BlockWriter()
                      .Int(1, 1)
                      .Str(2, "Every 15 minutes")
                      .Int(3, 0x7F)
                      .Int(4, 1)
                      .Int(5, 0)
                      .Int(6, 0)
                      .Int(7, 0)
                      .Int(8, 900)
                      .Finish());
    schedules.Add(BlockWriter()
                      .Int(1, 2)
                      .Str(2, "Nightly")
                      .Int(3, 0x3E)
                      .Int(4, 0)
                      .Int(5, 7200)
                      .Int(6, 0)
                      .Int(7, 0)
                      .Int(8, 0)
                      .Finish());
    summary_.schedules += 2;
  }

  // Writes two jobs; only the second carries a login name and the scrambled demo password.
  void EtrnAtrn() {
    DataSet jobs(driver_, kEtrnAtrns);
    jobs.Add(BlockWriter()
                 .Int(1, 1)
                 .Int(2, 0)
                 .Str(3, "relay.example.net")
                 .Str(4, "example.com")
                 .Int(5, 0)
                 .Words(8, {1})
                 .Finish());
    jobs.Add(BlockWriter()
                 .Int(1, 2)
                 .Int(2, 1 | 2)
                 .Str(3, "odmr.provider.example")
                 .Str(4, "example.org")
                 .Int(5, 2)
                 .Str(6, "example-org")
                 .Str(7, EncryptPassword(kDemoUserPassword))
                 .Words(8, {2})
                 .Finish());
    summary_.etrn_atrn_jobs += 2;
  }

  // The first job is inserted with a kept handle so field 22 can be written in pieces before the
  // handle is freed; the second uses Add.
  void RemotePops() {
    DataSet jobs(driver_, kRemotePops);
    QHandle job = jobs.Insert(BlockWriter()
                                  .Int(1, 1)
                                  .Str(2, "Collect for alice")
                                  .Int(3, 0)
                                  .Int(4, 1 | (1 << 8) | (1 << 9))
                                  .Str(5, "pop.provider.example")
                                  .Int(6, 110)
                                  .Int(7, 0)
                                  .Str(8, "alice.archer")
                                  .Str(9, EncryptPassword(kDemoUserPassword))
                                  .Str(10, "alice@example.com")
                                  .Int(11, 7)
                                  .Words(14, {1})
                                  .Finish());
    jobs.WriteField(job, 22, "<1.demo@provider.example>\r\n<2.demo@provider.example>\r\n");
    jobs.Ops().FreeHandle(job);
    jobs.Add(BlockWriter()
                 .Int(1, 2)
                 .Str(2, "Domain mailbox")
                 .Int(3, 1)
                 .Int(4, 2)
                 .Str(5, "pop.isp.example")
                 .Int(6, 995)
                 .Int(7, 0)
                 .Str(8, "example-net")
                 .Str(9, EncryptPassword(kDemoUserPassword))
                 .Str(16, "X-Original-To")
                 .Words(14, {1, 2})
                 .Finish());
    summary_.remote_pop_jobs += 2;
  }

  // These are references, so the driver, plan and summary must outlive the filler, which
  // FillMainStore ensures by building it as a temporary.
  DriverClient& driver_;
  const ContentPlan& plan_;
  ContentSummary& summary_;
  int message_counter_ = 0;
};

}  // namespace

void FillMainStore(DriverClient& driver, const ContentPlan& plan, ContentSummary& summary) {
  MainStoreFiller(driver, plan, summary).Run();
}

// Writes one audit record per trace, in the order the messages were stored, inside one write
// operation, so audits ends equal to the number of traces.
void FillAuditTrail(DriverClient& driver, ContentSummary& summary) {
  DataSet audits(driver, kMsgAudits);
  WriteOperation write(audits);
  for (const MessageTrace& trace : summary.traces) {
    // Delivered is received + 2. Full read is set only for odd received values, e.g. received
    // 92801 gives 93401 and received 92800 gives 0.
    audits.Add(BlockWriter()
                   .Int64(2, trace.number)
                   .Int(3, trace.size)
                   .Str(4, trace.sender)
                   .Str(5, trace.recipient)
                   .Int(6, trace.received)
                   .Int(7, trace.received + 2)
                   .Int(8, 0)
                   .Int(9, trace.received % 2 ? trace.received + 600 : 0)
                   .Int(10, 0)
                   .Finish());
    ++summary.audits;
  }
}

}  // namespace quillon::demo
