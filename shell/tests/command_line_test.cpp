// The console's command line: connection options in any case and after either lead character,
// the last mode winning, the connection text decoded, the start-up request of the settings file
// overriding the connection options, and the program's own options.
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace quillon::shell {
namespace {

// One command line and what parsing it must give. The defaults describe a line with no connection
// option: the dialog is shown, nothing is remote and there is no error.
struct Case {
  const char* name;
  std::vector<std::string> args;
  // The StartupMode value read from the settings file, passed to the parser alongside the
  // arguments.
  bool startup_setting = false;
  bool skip_dialog = false;
  TConnectionMode mode = TConnectionMode::kLocal;
  bool startup_path = false;
  // user/password/host:port of remote mode, "" when the line names no server.
  const char* remote = "";
  // The expected error message; "" when the line is valid.
  const char* error = "";
};

std::string RemoteText(const TShellCommandLine& line) {
  if (!line.remote) return "";
  return line.remote->user + "/" + line.remote->password.value_or("(none)") + "/" +
         line.remote->host + ":" + std::to_string(line.remote->port);
}

TEST(ShellCommandLine, ConnectionOptions) {
  // Rows that list only a name and arguments expect every default. Among them are the invalid
  // remote texts: a port of 65536, no at sign, or no text at all.
  const Case cases[] = {
      {"nothing: the dialog", {}},
      {"local", {"-local"}, false, true, TConnectionMode::kLocal},
      {"capitals and slash", {"/LOCAL"}, false, true, TConnectionMode::kLocal},
      {"double dash", {"--Exclusive"}, false, true, TConnectionMode::kExclusive},
      {"startup", {"/startup"}, false, true, TConnectionMode::kExclusive, true},
      {"local then exclusive", {"-local", "-exclusive"}, false, true, TConnectionMode::kExclusive},
      {"startup then local: the last mode wins",
       {"-startup", "-local"},
       false,
       true,
       TConnectionMode::kLocal},
      {"words and unknown options are ignored", {"local", "-unknown", "/x"}},
      {"remote, percent-encoded",
       {"-remote", "a%3Ab:p%40ss@mail.example:25"},
       false,
       true,
       TConnectionMode::kRemote,
       false,
       "a:b/p@ss/mail.example:25"},
      {"remote without password",
       {"/Remote", "admin@10.0.0.1:11111"},
       false,
       true,
       TConnectionMode::kRemote,
       false,
       "admin/(none)/10.0.0.1:11111"},
      {"remote as the last word sets nothing", {"-remote"}},
      {"remote with port 65536 sets nothing", {"-remote", "admin:pw@h:65536"}},
      {"remote without at sign sets nothing", {"-remote", "admin:pw-h:1"}},
      {"an invalid text is still consumed", {"-remote", "-local"}},
      {"startup setting overrides the options",
       {"-remote", "admin:pw@h:1", "-local"},
       true,
       true,
       TConnectionMode::kExclusive,
       true},
      {"folder and page keep their values",
       {"--folder", "/srv/q", "-exclusive", "--page", "Misc > ETRN/ATRN"},
       false,
       true,
       TConnectionMode::kExclusive},
      {"a screenshot needs a connection option",
       {"--screenshot", "a.png"},
       false,
       false,
       TConnectionMode::kLocal,
       false,
       "",
       "--screenshot needs a connection option: -local, -remote or -exclusive"},
      {"an option without its value",
       {"-exclusive", "--folder"},
       false,
       true,
       TConnectionMode::kExclusive,
       false,
       "",
       "--folder needs a value"},
      {"size",
       {"-local", "--size", "800"},
       false,
       true,
       TConnectionMode::kLocal,
       false,
       "",
       "--size takes WIDTHxHEIGHT, e.g. 1000x700, not '800'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TShellCommandLine line = ParseShellCommandLine(c.args, c.startup_setting);
    EXPECT_EQ(line.skip_dialog, c.skip_dialog);
    // The mode is compared only when a connection option was accepted; otherwise its value is not
    // asserted.
    if (c.skip_dialog) {
      EXPECT_EQ(line.mode, c.mode);
    }
    EXPECT_EQ(line.startup_path, c.startup_path);
    EXPECT_EQ(RemoteText(line), c.remote);
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(ShellCommandLine, ProgramOptions) {
  // Every program option on one line. The trailing and doubled commas of --test-rules must come
  // through untouched.
  const TShellCommandLine line = ParseShellCommandLine(
      {"-exclusive", "--folder", "/srv/q", "--page", "Domains > example.com", "--screenshot",
       "out.png", "--size", "1000x700", "--test-rules", "10.0.0.1,,a@b.example,"},
      false);
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.folder, "/srv/q");
  EXPECT_EQ(line.page, "Domains > example.com");
  EXPECT_EQ(line.screenshot, "out.png");
  EXPECT_EQ(line.width, 1000);
  EXPECT_EQ(line.height, 700);
  EXPECT_EQ(line.test_rules, "10.0.0.1,,a@b.example,");
  EXPECT_TRUE(ParseShellCommandLine({"--help"}, false).help);
  // Each of these sizes must be rejected: a zero side, a missing side, a negative side, or a
  // separator other than 'x'.
  for (const char* size : {"0x10", "10x", "x10", "10x-5", "10y10"}) {
    EXPECT_NE(ParseShellCommandLine({"-local", "--size", size}, false).error, "") << size;
  }
}

}  // namespace
}  // namespace quillon::shell
