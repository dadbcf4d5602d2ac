// The server's command line and its fault switches.
#include <gtest/gtest.h>

#include "server_program.h"

namespace quillon::server {
namespace {

TEST(FaultPlan, SpecsAreParsedOrRefused) {
  struct Case {
    const char* spec;
    bool ok;
  };
  // A spec is a kind, "=value" for delay only and ":code" for every kind but forge-proof; empty or
  // non-numeric codes, a delay with no value, a negative or suffixed delay, an unknown kind and
  // the empty string are refused.
  const Case cases[] = {
      {"drop", true},      {"drop:81", true},        {"wrong-id:516", true}, {"oversize", true},
      {"delay=250", true}, {"delay=250:81", true},   {"forge-proof", true},  {"drop:", false},
      {"drop:x", false},   {"delay", false},         {"delay=-1", false},    {"delay=5s", false},
      {"drop=3", false},   {"forge-proof:1", false}, {"explode", false},     {"", false},
  };
  for (const Case& c : cases) {
    TFaultPlan plan;
    std::string error;
    EXPECT_EQ(plan.Add(c.spec, error), c.ok) << c.spec;
    // A refusal must come with an error text, and an accepted spec with none.
    EXPECT_EQ(error.empty(), c.ok) << c.spec;
  }
}

TEST(FaultPlan, AFaultAppliesToItsCodeOrToEveryCode) {
  TFaultPlan plan;
  std::string error;
  // AddList takes a comma-separated list of the same specs as Add.
  ASSERT_TRUE(plan.AddList("wrong-id:81,delay=40,drop:516", error));
  EXPECT_NE(plan.Find(FaultKind::kWrongId, 81), nullptr);
  EXPECT_EQ(plan.Find(FaultKind::kWrongId, 82), nullptr);
  // The delay carries no code, so any code, here 1, finds it.
  ASSERT_NE(plan.Find(FaultKind::kDelay, 1), nullptr);
  EXPECT_EQ(plan.Find(FaultKind::kDelay, 1)->value, 40);
  // The drop is bound to code 516, so code 1 does not find it.
  EXPECT_EQ(plan.Find(FaultKind::kDrop, 1), nullptr);
  EXPECT_FALSE(plan.ForgeProof());
  // Describe gives the faults back in the order they were added, in the spec syntax.
  EXPECT_EQ(plan.Describe(), "wrong-id:81,delay=40,drop:516");
}

TEST(CommandLine, OptionsAndTheirErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    CommandLineResult result;
  };
  // The second field is a comma-separated fault list handed to ParseCommandLine with the
  // arguments; one bad entry in it, such as "melt", fails the whole parse as a bad --fault does.
  // Switches with a leading "/" are accepted.
  const Case cases[] = {
      {{}, nullptr, CommandLineResult::kRun},
      {{"--help"}, nullptr, CommandLineResult::kHelp},
      {{"--folder", "/srv/q", "--port", "0", "--bind", "0.0.0.0", "--quiet"},
       nullptr,
       CommandLineResult::kRun},
      {{"/minimize", "/SILENT", "/runlocalsrv"}, nullptr, CommandLineResult::kRun},
      {{"--fault", "drop:81", "--fault", "forge-proof"}, "delay=10", CommandLineResult::kRun},
      {{"--port", "65536"}, nullptr, CommandLineResult::kError},
      {{"--port"}, nullptr, CommandLineResult::kError},
      {{"--fault", "melt"}, nullptr, CommandLineResult::kError},
      {{}, "drop,melt", CommandLineResult::kError},
      {{"--frobnicate"}, nullptr, CommandLineResult::kError},
  };
  for (const Case& c : cases) {
    TServerSettings settings;
    std::string error;
    // Names the case in failure messages by its first argument.
    const std::string shown = c.args.empty() ? std::string("(none)") : c.args.front();
    EXPECT_EQ(ParseCommandLine(c.args, c.env, settings, error), c.result) << shown;
    // Only an error result comes with an error text; kRun and kHelp leave it empty.
    EXPECT_EQ(error.empty(), c.result != CommandLineResult::kError) << shown;
  }

  TServerSettings settings;
  std::string error;
  ASSERT_EQ(ParseCommandLine({"--port", "0", "--local-admin", "op", "--fault", "drop:81"},
                             "delay=10", settings, error),
            CommandLineResult::kRun);
  EXPECT_EQ(settings.port, 0);
  EXPECT_EQ(settings.local_admin, "op");
  // The faults of the second field come first, then those of --fault: delay=10 before drop:81.
  EXPECT_EQ(settings.faults.Describe(), "delay=10,drop:81");
}

}  // namespace
}  // namespace quillon::server
