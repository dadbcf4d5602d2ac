// The console against a demo server folder in exclusive mode: listings of every kind, the table
// and JSON forms, round trips of add, change and delete, passwords, options, and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "drivers/builtin_settings.h"
#include "drivers/driver_registry.h"
#include "foundation/password_encoding.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "tools/tellwinctl/session.h"
#include "tools/tellwinctl/tests/console_fixture.h"

#include "testsupport/fake_driver_control.h"

namespace quillon::tellwinctl::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// getline drops each newline and a final newline adds no empty entry, so a header and three rows
// ending in a newline give four lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each case checks exit status 0 and one value known to be in the demo folder; the second word
// labels a failure.
TEST_F(ConsoleTest, ListsEveryKindOfRecord) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{"list", "domains"}, "example.org"},
      {{"list", "users", "example.com"}, "Alice Archer"},
      {{"list", "groups"}, "Administrators"},
      {{"list", "ip-host-rules"}, "192.168.*"},
      {{"list", "address-rules"}, "*@spam.example"},
      {{"list", "ip-blacklist"}, "203.0.113.*"},
      {{"list", "host-blacklist"}, "PATTERN"},
      {{"list", "address-blacklist"}, "PATTERN"},
      {{"list", "ip-whitelist"}, "PATTERN"},
      {{"list", "host-whitelist"}, "mx.partner.example"},
      {{"list", "address-whitelist"}, "*@partner.example"},
      {{"list", "schedules"}, "Nightly"},
      {{"list", "etrn-jobs"}, "relay.example.net"},
      {{"list", "pop-jobs"}, "pop.provider.example"},
      {{"list", "admins"}, "admin"},
      {{"list", "folders", "example.com", "alice"}, "Trash"},
      {{"list", "acls", "example.com", "alice", "inbox"}, "lr-------"},
      {{"audit", "recipient", "alice@example.com"}, "alice@example.com"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.code, 0) << c.args[1] << ": " << result.err;
    EXPECT_THAT(result.out, HasSubstr(c.expected)) << c.args[1];
  }

  // Messages: a header and one line per message, each numbered as the audit search takes it.
  const RunResult messages = Run({"list", "messages", "example.com", "alice", "INBOX"});
  ASSERT_EQ(messages.code, 0) << messages.err;
  const std::vector<std::string> lines = Lines(messages.out);
  // Four lines are a header and three messages.
  ASSERT_EQ(lines.size(), 4u) << messages.out;
  // The number is the first 16 characters of the row, passed unchanged to the audit search; a
  // shorter number such as 123 is a usage error in a later test.
  const std::string number = lines[1].substr(0, 16);
  const RunResult audit = Run({"audit", "number", number});
  EXPECT_EQ(audit.code, 0) << audit.err;
  // A header and the one message with that number.
  EXPECT_EQ(Lines(audit.out).size(), 2u) << audit.out;
  EXPECT_THAT(audit.out, HasSubstr("alice@example.com"));
}

// The column starts are found in the header and then held against every row, so a change to the
// padding or to a header name breaks this test.
TEST_F(ConsoleTest, TableColumnsLineUpWithTheHeader) {
  const RunResult result = Run({"list", "users", "example.com"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 3u);
  const std::string& header = lines[0];
  // rfind with position 0 is a prefix test: NAME must be the first column.
  EXPECT_EQ(header.rfind("NAME", 0), 0u);
  const size_t fullname = header.find("FULLNAME");
  const size_t type = header.find("TYPE");
  const size_t comment = header.find("COMMENT");
  ASSERT_NE(fullname, std::string::npos);
  bool found_alice = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_NE(line.back(), ' ') << "no trailing blanks: '" << line << "'";
    // Two blanks at least before every column.
    for (size_t column : {fullname, type, comment}) {
      // A row that ends before a column, such as one with no comment, has nothing to check there.
      if (line.size() > column) {
        EXPECT_EQ(line.substr(column - 2, 2), "  ") << line;
      }
    }
    // The blank after alice keeps a longer name that begins with alice from matching.
    if (line.rfind("alice ", 0) == 0) {
      found_alice = true;
      // The widths are the lengths of the expected values: 12 for Alice Archer, 8 for Ordinary.
      EXPECT_EQ(line.substr(fullname, 12), "Alice Archer");
      EXPECT_EQ(line.substr(type, 8), "Ordinary");
    }
  }
  EXPECT_TRUE(found_alice) << result.out;

  // Numbers line up on the right.
  const std::vector<std::string> groups = Lines(Run({"list", "groups"}).out);
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups[0].substr(0, 6), "NUMBER");
  // NUMBER is six wide and group 1 fills it from the right: five blanks and then 1.
  EXPECT_EQ(groups[1].substr(0, 6), "     1");
}

// The JSON form keeps types: yes/no fields are booleans, numbers are numbers, an unset expiration
// is null, and the password is masked as in the table.
TEST_F(ConsoleTest, JsonListsAndRecordsParse) {
  const JsonValue users = RunJson({"list", "users", "example.com"});
  ASSERT_EQ(users.kind, JsonValue::kArray);
  ASSERT_FALSE(users.items.empty());
  const JsonValue* alice = nullptr;
  for (const JsonValue& user : users.items) {
    ASSERT_EQ(user.kind, JsonValue::kObject);
    const JsonValue* name = user.Find("name");
    ASSERT_NE(name, nullptr);
    if (name->text == "alice") alice = &user;
  }
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->Find("fullname")->text, "Alice Archer");
  EXPECT_EQ(alice->Find("has-sieve")->kind, JsonValue::kBool);
  EXPECT_TRUE(alice->Find("has-sieve")->boolean);
  EXPECT_EQ(alice->Find("password")->text, "********");
  EXPECT_EQ(alice->Find("expiration")->kind, JsonValue::kNull);

  // show gives one object rather than an array, and bindings is one text holding
  // protocol=address:port entries.
  const JsonValue domain = RunJson({"show", "domains", "example.com"});
  ASSERT_EQ(domain.kind, JsonValue::kObject);
  EXPECT_EQ(domain.Find("name")->text, "example.com");
  EXPECT_THAT(domain.Find("bindings")->text, HasSubstr("SMTP=*:25"));

  const JsonValue groups = RunJson({"list", "groups"});
  ASSERT_FALSE(groups.items.empty());
  EXPECT_EQ(groups.items[0].Find("number")->kind, JsonValue::kNumber);

  // Texts with quotes, backslashes and line breaks survive the trip.
  const std::string awkward = "say \"hi\"\\ \r\nnext\tline";
  // The value reaches the command as one argument after comment=; the show must give back every
  // quote, backslash, CR, LF and tab unchanged.
  ASSERT_EQ(Run({"change", "users", "example.com", "alice", "comment=" + awkward}).code, 0);
  const JsonValue changed = RunJson({"show", "users", "example.com", "alice"});
  EXPECT_EQ(changed.Find("comment")->text, awkward);
}

// One kind's round trip: add, show, change, show, delete, and the record is gone.
struct RoundTrip {
  // The record kind as the console names it; it is also expected in the "no <kind>" error after
  // the delete.
  std::string kind;
  // Words naming the records that hold this one (domain, then user, then folder), put before the
  // key in every command.
  std::vector<std::string> parents;
  // field=value words of the add; fields left out take the store's defaults, which the expected
  // list checks for some kinds.
  std::vector<std::string> add;
  // The field that names the record, from the added record's JSON.
  std::string key_field;
  std::vector<std::string> change;
  // Fields and the values they show after the change.
  std::vector<std::pair<std::string, std::string>> expected;
};

TEST_F(ConsoleTest, AddChangeAndDeleteRoundTrips) {
  // The expected values show how fields come back. Expiration 2030-01-02 03:04:05 comes back as
  // 2030-01-02T03:04:05Z and once-at 12:30 as 12:30:00. Fields never set show their defaults, such
  // as relay-weight +4, inbox INBOX, header-fields To;Cc and users-driver SqlDrv.
  const RoundTrip trips[] = {
      {"domains",
       {},
       {"name=new.example", "comment=first", "protocols=SMTP,IMAP"},
       "name",
       {"comment=second", "unknown-users=redirect", "redirect-address=x@new.example",
        "quota=account-size=2048", "bindings=SMTP=10.0.0.1:2525"},
       {{"comment", "second"},
        {"unknown-users", "redirect"},
        {"protocols", "SMTP,IMAP"},
        {"quota", "account-size=2048"},
        {"users-driver", "SqlDrv"}}},
      {"users",
       {"example.com"},
       {"name=erin", "fullname=Erin E", "type=MailList", "maillist=a@example.com"},
       "name",
       {"fullname=Erin Example", "groups=1,3", "local-weight=-2", "expiration=2030-01-02 03:04:05"},
       {{"fullname", "Erin Example"},
        {"type", "MailList"},
        {"groups", "1,3"},
        {"local-weight", "-2"},
        {"relay-weight", "+4"},
        {"inbox", "INBOX"},
        {"expiration", "2030-01-02T03:04:05Z"}}},
      {"groups",
       {},
       {"name=Helpers", "rights=A------"},
       "name",
       {"comment=they help", "rights=-u-m---"},
       {{"rights", "-u-m---"}, {"comment", "they help"}}},
      {"ip-host-rules",
       {},
       {"pattern=10.*", "local-weight=+3", "wildcards=yes"},
       "number",
       {"pattern=10.1.*", "imap-weight=-4"},
       {{"pattern", "10.1.*"},
        {"local-weight", "+3"},
        {"imap-weight", "-4"},
        {"wildcards", "yes"}}},
      {"address-rules",
       {},
       {"pattern=*@bad.example", "test-rcpt-to=yes"},
       "number",
       {"error-text=go away"},
       {{"error-text", "go away"}, {"test-rcpt-to", "yes"}, {"auth-required", "no"}}},
      {"host-blacklist",
       {},
       {"pattern=*.junk.example", "wildcards=yes"},
       "pattern",
       {"comment=spammers"},
       {{"comment", "spammers"}, {"wildcards", "yes"}}},
      {"schedules",
       {},
       {"name=Lunch", "mode=once", "once-at=12:30"},
       "number",
       {"days=mon,fri", "between-only=yes"},
       {{"days", "mon,fri"}, {"once-at", "12:30:00"}, {"between-only", "yes"}}},
      {"etrn-jobs",
       {},
       {"host=relay.example", "kind=ATRN", "schedules=1"},
       "number",
       {"parameters=example.com", "authenticate=yes"},
       {{"kind", "ATRN"}, {"parameters", "example.com"}, {"authenticate", "yes"}}},
      {"pop-jobs",
       {},
       {"name=Fetch", "server=pop.example", "user=me"},
       "number",
       {"connection=secure-port", "port=995", "leave-on-server=yes"},
       {{"connection", "secure-port"},
        {"port", "995"},
        {"leave-on-server", "yes"},
        {"header-fields", "To;Cc"}}},
      {"admins", {}, {"name=root2"}, "name", {"password=abc"}, {{"password", "********"}}},
      {"folders",
       {"example.com", "alice"},
       {"name=INBOX/Projects"},
       "name",
       {"marked=yes", "group-access=2:lr-------"},
       {{"marked", "yes"}, {"group-access", "2:lr-------"}}},
      {"acls",
       {"example.com", "alice", "INBOX"},
       {"identifier=bob@example.com", "rights=lrs------"},
       "identifier",
       {"rights=lrswipcda"},
       {{"rights", "lrswipcda"}}},
  };
  for (const RoundTrip& trip : trips) {
    // Failures inside the loop are labelled with the kind.
    SCOPED_TRACE(trip.kind);
    std::vector<std::string> add = {"add", trip.kind};
    add.insert(add.end(), trip.parents.begin(), trip.parents.end());
    add.insert(add.end(), trip.add.begin(), trip.add.end());
    // The add's JSON output is the added record, so a number the store assigns, as for rules,
    // schedules and jobs, is read from it.
    const JsonValue added = RunJson(add);
    const JsonValue* key_value = added.Find(trip.key_field);
    ASSERT_NE(key_value, nullptr);
    // A number key becomes its integer text, so 3.0 in the JSON gives 3 as the key word.
    const std::string key = key_value->kind == JsonValue::kNumber
                                ? std::to_string(static_cast<int>(key_value->number))
                                : key_value->text;

    std::vector<std::string> change = {"change", trip.kind};
    change.insert(change.end(), trip.parents.begin(), trip.parents.end());
    change.push_back(key);
    change.insert(change.end(), trip.change.begin(), trip.change.end());
    const RunResult changed = Run(change);
    ASSERT_EQ(changed.code, 0) << changed.err;

    std::vector<std::string> show = {"show", trip.kind};
    show.insert(show.end(), trip.parents.begin(), trip.parents.end());
    show.push_back(key);
    const JsonValue shown = RunJson(show);
    for (const auto& [field, value] : trip.expected) {
      const JsonValue* got = shown.Find(field);
      ASSERT_NE(got, nullptr) << field;
      // Numbers become integer text and booleans yes or no, so expected values are written as the
      // console takes them; +4 can only match a text value, since integer text has no plus sign.
      const std::string text = got->kind == JsonValue::kNumber
                                   ? std::to_string(static_cast<int64_t>(got->number))
                               : got->kind == JsonValue::kBool ? (got->boolean ? "yes" : "no")
                                                               : got->text;
      EXPECT_EQ(text, value) << field;
    }

    std::vector<std::string> remove = {"delete", trip.kind};
    remove.insert(remove.end(), trip.parents.begin(), trip.parents.end());
    remove.push_back(key);
    const RunResult deleted = Run(remove);
    EXPECT_EQ(deleted.code, 0) << deleted.err;
    // After the delete the same show fails with status 1 and names the kind.
    const RunResult gone = Run(show);
    EXPECT_EQ(gone.code, 1);
    EXPECT_THAT(gone.err, HasSubstr("no " + trip.kind));
  }
}

// A rename keeps the other fields and the mailbox; only the old name stops resolving.
TEST_F(ConsoleTest, RenamingKeepsTheRecord) {
  ASSERT_EQ(Run({"change", "users", "example.com", "alice", "name=alicia"}).code, 0);
  EXPECT_EQ(Run({"show", "users", "example.com", "alice"}).code, 1);
  const JsonValue alicia = RunJson({"show", "users", "example.com", "alicia"});
  EXPECT_EQ(alicia.Find("name")->text, "alicia");
  EXPECT_EQ(alicia.Find("fullname")->text, "Alice Archer");
  // The mailbox goes with the user.
  EXPECT_THAT(Run({"list", "folders", "example.com", "alicia"}).out, HasSubstr("Trash"));
}

TEST_F(ConsoleTest, PasswordsAreScrambledStoredAndMaskedInOutput) {
  // password=- takes the value from secret_ instead of the command line, so it never appears among
  // the arguments.
  secret_ = "Sekr1t-pass";
  const RunResult added = Run({"add", "users", "example.com", "name=dave", "password=-"});
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_THAT(added.out, Not(HasSubstr("Sekr1t")));
  EXPECT_THAT(added.out, HasSubstr("********"));

  const RunResult shown = Run({"show", "users", "example.com", "dave"});
  EXPECT_THAT(shown.out, Not(HasSubstr("Sekr1t")));
  // --reveal with the field name is what brings the plain text back.
  const RunResult revealed = Run({"--reveal", "password", "show", "users", "example.com", "dave"});
  EXPECT_THAT(revealed.out, HasSubstr("Sekr1t-pass"));

  // The record holds the scrambled form, with the flag that says so.
  {
    // Opens the store directly, without the console, to check what was written; the folder switch
    // lets LoadLocal find the settings file by its bare name.
    TFolderSwitch folder(Folder());
    TDrivers drivers;
    ASSERT_TRUE(drivers.LoadLocal(kServerIniFileName));
    TRefHolder<TDomains> domains(OpenDomains(drivers));
    TRefHolder<TDomain> domain(domains->Find("example.com"));
    TRefHolder<TUsers> users(domain->OpenUsers());
    TRefHolder<TUser> dave(users->Find("dave"));
    ASSERT_TRUE(dave);
    // The stored text is not the plain password, the flag marks it as scrambled, and Password()
    // gives the plain text back.
    EXPECT_NE(dave->GetStr(TUser::kPassword), "Sekr1t-pass");
    EXPECT_TRUE(dave->Flag(TUser::kPasswordScrambled));
    EXPECT_EQ(dave->Password(), "Sekr1t-pass");
  }

  // A job's password goes the same way; no secret to read is a usage error.
  secret_ = "job-secret";
  ASSERT_EQ(Run({"change", "pop-jobs", "1", "password=-"}).code, 0);
  // --reveal=password, with an equals sign, works like the two-word form.
  EXPECT_THAT(Run({"--reveal=password", "show", "pop-jobs", "1"}).out, HasSubstr("job-secret"));
  secret_.reset();
  // With no secret to read, password=- is a usage error, status 2.
  EXPECT_EQ(Run({"change", "pop-jobs", "1", "password=-"}).code, 2);
}

TEST_F(ConsoleTest, OptionsGetSetAndList) {
  RunResult result = Run({"options", "get", "Control", "Port"});
  EXPECT_EQ(result.code, 0) << result.err;
  // 11111 is the port held in the Control section of the demo folder.
  EXPECT_EQ(result.out, "11111\n");

  EXPECT_EQ(Run({"options", "set", "Control", "Port", "2525"}).code, 0);
  // Section and key names match in any case.
  EXPECT_EQ(Run({"options", "get", "control", "PORT"}).out, "2525\n");
  // Section names and values may hold blanks, and setting a key in a new section creates that
  // section.
  EXPECT_EQ(Run({"options", "set", "Brand New", "Key", "a value"}).code, 0);
  EXPECT_EQ(Run({"options", "get", "Brand New", "Key"}).out, "a value\n");
  EXPECT_THAT(Run({"options", "list"}).out, HasSubstr("Brand New"));

  // A key that names a password is hidden in listings, shown when asked for by name.
  secret_ = "proxy-secret";
  // The value comes from secret_, as it does for record passwords.
  EXPECT_EQ(Run({"options", "set", "Ackseal", "ProxyPassword", "-"}).code, 0);
  const RunResult listed = Run({"options", "list", "Ackseal"});
  EXPECT_THAT(listed.out, HasSubstr("ProxyPassword"));
  EXPECT_THAT(listed.out, Not(HasSubstr("proxy-secret")));
  EXPECT_EQ(Run({"options", "get", "Ackseal", "ProxyPassword"}).out, "proxy-secret\n");

  const JsonValue json = RunJson({"options", "get", "Control", "Port"});
  EXPECT_EQ(json.Find("value")->text, "2525");

  // A missing key or section is a failure with status 1, not a usage error.
  result = Run({"options", "get", "Control", "NoSuchKey"});
  EXPECT_EQ(result.code, 1);
  EXPECT_THAT(result.err, HasSubstr("not set"));
  EXPECT_EQ(Run({"options", "list", "NoSuchSection"}).code, 1);
}

// Both job kinds are refused with status 1 and the exclusive-mode message.
TEST_F(ConsoleTest, RunIsRefusedInExclusiveMode) {
  for (const char* kind : {"pop-jobs", "etrn-jobs"}) {
    const RunResult result = Run({"run", kind, "1"});
    EXPECT_EQ(result.code, 1);
    EXPECT_THAT(result.err, HasSubstr("This function isn't supported in exclusive mode"));
  }
}

// Every case fails with status 2, an error starting with "tellwinctl: " and nothing on standard
// output. The cases cover wrong or missing words, unknown or doubled fields, values out of range
// such as local-weight=9 or once-at=25:00, changes to fixed fields such as number, and audit
// numbers that are too short or hold G.
TEST_F(ConsoleTest, BadCommandsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "domains"},
      {"list"},
      {"list", "nonsense"},
      {"list", "users"},
      {"list", "domains", "extra"},
      {"show", "domains"},
      {"add", "users", "example.com"},
      {"add", "users", "example.com", "fullname"},
      {"add", "users", "example.com", "fullname=no name"},
      {"add", "users", "example.com", "name=x", "colour=blue"},
      {"add", "users", "example.com", "name=x", "name=y"},
      {"change", "groups", "Staff", "number=7"},
      {"change", "ip-host-rules", "1", "number=7"},
      {"change", "users", "example.com", "alice", "local-weight=9"},
      {"change", "users", "example.com", "alice", "type=robot"},
      {"change", "users", "example.com", "alice", "referral=bob@example.com"},
      {"change", "schedules", "1", "once-at=25:00"},
      {"show", "messages", "example.com", "alice", "INBOX", "1"},
      {"audit", "number", "123"},
      {"audit", "number", "000000000000000G"},
      {"audit", "subject", "x"},
      {"options", "get", "Control"},
      {"run", "domains"},
      {"run", "pop-jobs", "one"},
      {"delete", "groups", "Staff", "--with-content"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    const RunResult result = Run(args);
    EXPECT_EQ(result.code, 2) << joined << "\n" << result.err;
    EXPECT_THAT(result.err, HasSubstr("tellwinctl: ")) << joined;
    EXPECT_TRUE(result.out.empty()) << joined;
  }
  // Without a connection option, and with two of them.
  EXPECT_EQ(RunRaw({"list", "domains"}).code, 2);
  EXPECT_EQ(RunRaw({"-local", "-exclusive", Folder(), "list", "domains"}).code, 2);
  // A remote target of this form is refused with status 2.
  EXPECT_EQ(RunRaw({"-remote", "admin@nohost", "list", "domains"}).code, 2);
  // A TLS version that is none, before any connection is tried.
  const RunResult version = RunRaw({"-local", temp_.Path(), "--min-tls", "2.0", "list", "domains"});
  // The TLS version is checked as a usage error, and the message lists the accepted versions.
  EXPECT_EQ(version.code, 2) << version.err;
  EXPECT_THAT(version.err, HasSubstr("--min-tls takes 1.0, 1.1, 1.2 or 1.3"));
}

// Each case names a record that is missing or already there and expects status 1 with the given
// text in the error.
TEST_F(ConsoleTest, FailuresExitWithOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"list", "users", "nowhere.example"}, "no domain 'nowhere.example'"},
      {{"show", "users", "example.com", "nobody"}, "no users 'nobody'"},
      {{"add", "users", "example.com", "name=alice"}, "exists already"},
      {{"add", "groups", "name=Staff"}, "exists already"},
      {{"delete", "folders", "example.com", "alice", "nothing"}, "no folders"},
      {{"add", "folders", "example.com", "alice", "name=Missing/Child"}, "no parent folder"},
      {{"change", "ip-host-rules", "999", "comment=x"}, "no ip-host-rules '999'"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.code, 1) << c.message << "\n" << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }

  // A folder with folders below it stays.
  ASSERT_EQ(Run({"add", "folders", "example.com", "alice", "name=INBOX/Sub"}).code, 0);
  // Adding INBOX/Sub gives INBOX a child, so deleting INBOX is refused with status 1.
  const RunResult parent = Run({"delete", "folders", "example.com", "alice", "INBOX"});
  EXPECT_EQ(parent.code, 1);
  EXPECT_THAT(parent.err, HasSubstr("Folder has child"));

  // A folder that is no server folder is refused before anything is loaded.
  const RunResult empty = RunRaw({"-exclusive", temp_.Path(), "list", "domains"});
  EXPECT_EQ(empty.code, 1);
  EXPECT_THAT(empty.err, HasSubstr("not a server folder"));
  // The absence of a Logs entry in the empty folder is how the test sees that nothing was loaded.
  EXPECT_FALSE(quillon::testing::Exists(temp_.Path() + "Logs"));
}

// A server folder whose one store is the in-memory test driver, told that its domains are damaged:
// the check at the end of the read reports it, so the listing read before is no result.
TEST_F(ConsoleTest, AnErrorReportedDuringACommandFailsIt) {
  quillon::testing::FakeDriverControl fake(QUILLON_FAKE_DRIVER);
  const std::string folder = temp_.Path() + "fake-server";
  std::filesystem::create_directories(folder);
  // The settings file lists one driver section whose file is the fake driver built for the test.
  quillon::testing::WriteFile(folder + "/Server.ini",
                              "[Driver0]\nGUID=41789879537ED411B0AF00C0DF25E9E5\nDrvName=Fake\n"
                              "DrvFile=" +
                                  fake.Path() + "\n");
  const std::vector<std::string> list = {"-exclusive", folder, "list", "domains"};
  // The untouched store lists without error first, so the later failure comes from the damage
  // alone.
  const RunResult sound = RunRaw(list);
  ASSERT_EQ(sound.code, 0) << sound.err;
  fake.SetCorrupted(kDomains, true);
  fake.Fail("Repair");
  const RunResult damaged = RunRaw(list);
  EXPECT_EQ(damaged.code, 1);
  // Nothing of the listing reaches standard output, and the error carries the store's corruption
  // text.
  EXPECT_TRUE(damaged.out.empty()) << damaged.out;
  EXPECT_THAT(damaged.err, HasSubstr("tellwinctl: "));
  EXPECT_THAT(damaged.err, HasSubstr("Database is corrupted"));
}

TEST_F(ConsoleTest, CtrlCStopsTheListing) {
  // Setting cancel_ before the run acts like a Ctrl+C already pending: status 130, no row printed,
  // and "interrupted" in the error.
  cancel_ = true;
  const RunResult result = Run({"list", "users", "example.com"});
  EXPECT_EQ(result.code, 130);
  EXPECT_THAT(result.out, Not(HasSubstr("alice")));
  EXPECT_THAT(result.err, HasSubstr("interrupted"));
  // The audit search stops the same way.
  EXPECT_EQ(Run({"audit", "recipient", "alice@example.com"}).code, 130);
}

// fields works with no connection option given, and an unknown kind is a usage error.
TEST_F(ConsoleTest, FieldsNeedNoConnection) {
  const RunResult result = RunRaw({"fields", "users"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("local-weight"));
  const std::optional<JsonValue> json = ParseJson(RunRaw({"--json", "fields", "pop-jobs"}).out);
  ASSERT_TRUE(json);
  EXPECT_FALSE(json->items.empty());
  EXPECT_EQ(RunRaw({"fields", "nonsense"}).code, 2);
}

}  // namespace
}  // namespace quillon::tellwinctl::testing
