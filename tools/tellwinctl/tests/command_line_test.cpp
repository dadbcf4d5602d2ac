// The command line: connection options in either lead and any case, the console's own options
// anywhere, and the words of the command.
#include <gtest/gtest.h>

#include "tools/tellwinctl/command_line.h"
#include "tools/tellwinctl/errors.h"

namespace quillon::tellwinctl {
namespace {

using Words = std::vector<std::string>;

// Each case checks the mode, the folder and the words left for the command. The option may be
// written with '-', '--' or '/' in any case, -exclusive takes the next word as its folder, -local
// may take one or none, and with no option the mode is kNone.
TEST(CommandLine, ConnectionOptions) {
  struct Case {
    Words args;
    TConnectionMode mode;
    std::string folder;
    Words words;
  };
  const Case cases[] = {
      {{"-exclusive", "/srv/q", "list", "domains"},
       TConnectionMode::kExclusive,
       "/srv/q",
       {"list", "domains"}},
      {{"/EXCLUSIVE", "D", "list", "domains"},
       TConnectionMode::kExclusive,
       "D",
       {"list", "domains"}},
      {{"--Local", "list", "domains"}, TConnectionMode::kLocal, "", {"list", "domains"}},
      {{"-local", "/srv/q", "show", "users", "d", "u"},
       TConnectionMode::kLocal,
       "/srv/q",
       {"show", "users", "d", "u"}},
      {{"-remote", "a:b@h:1", "run", "pop-jobs"},
       TConnectionMode::kRemote,
       "",
       {"run", "pop-jobs"}},
      {{"list", "domains"}, TConnectionMode::kNone, "", {"list", "domains"}},
  };
  for (const Case& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode) << c.args[0];
    EXPECT_EQ(line.folder, c.folder) << c.args[0];
    EXPECT_EQ(line.words, c.words) << c.args[0];
  }
  // The remote target is kept in remote; the table above expects folder to stay empty for it.
  EXPECT_EQ(ParseCommandLine({"-remote", "a:b@h:1", "list", "x"}).remote, "a:b@h:1");
}

TEST(CommandLine, OwnOptionsAndArguments) {
  const TCommandLine line = ParseCommandLine(
      {"-exclusive", "D", "--json", "add", "users", "d", "local-weight=-2", "-x", "--reveal",
       "password,Comment", "--ca-file=ca.pem", "--with-content", "--min-tls", "1.3"});
  EXPECT_TRUE(line.json);
  EXPECT_TRUE(line.with_content);
  EXPECT_EQ(line.ca_file, "ca.pem");
  EXPECT_EQ(line.min_tls, "1.3");
  // --reveal takes a comma list as the next word and keeps its names in lower case, so Comment is
  // stored as comment.
  EXPECT_EQ(line.reveal, (std::set<std::string>{"password", "comment"}));
  // Words the console does not know as its own, such as -x and local-weight=-2, stay with the
  // command, in their order.
  EXPECT_EQ(line.words, (Words{"add", "users", "d", "local-weight=-2", "-x"}));

  // After "--" even the console's options are arguments.
  EXPECT_EQ(ParseCommandLine({"options", "set", "S", "K", "--", "--json"}).words,
            (Words{"options", "set", "S", "K", "--json"}));
  EXPECT_FALSE(ParseCommandLine({"options", "set", "S", "K", "--", "--json"}).json);
  EXPECT_TRUE(ParseCommandLine({"/?"}).help);
  EXPECT_TRUE(ParseCommandLine({"-exclusive", "D", "--help"}).help);
}

TEST(CommandLine, Refusals) {
  // Refused: a connection option with no value, two connection options, an unknown option,
  // --ca-file without its value, and a value given with = to a flag.
  const Words cases[] = {
      {"-exclusive"},     {"-remote"},   {"-local", "D", "-exclusive", "E", "list", "domains"},
      {"-bogus", "list"}, {"--ca-file"}, {"--json=yes", "list", "domains"},
  };
  for (const Words& args : cases) EXPECT_THROW(ParseCommandLine(args), TUsageError) << args[0];
}

}  // namespace
}  // namespace quillon::tellwinctl
