// Commands that need a running server stop in exclusive mode only, and say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/driver_registry.h"
#include "editing/frames/confirmation.h"
#include "pages/context/page_context.h"

namespace quillon::pages {
namespace {

// Keeps every informed text; Ask answers Cancel and Confirm answers false, so nothing here depends
// on a positive answer.
class RecordedMessages : public IConfirmationService {
 public:
  TAnswer Ask(std::string_view) override { return TAnswer::Cancel; }
  bool Confirm(std::string_view) override { return false; }
  void Inform(std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

TEST(PageContext, OnlyExclusiveModeRefusesServerCommands) {
  struct Case {
    shell::TConnectionMode mode;
    bool refused;
  };
  const Case cases[] = {{shell::TConnectionMode::kLocal, false},
                        {shell::TConnectionMode::kRemote, false},
                        {shell::TConnectionMode::kExclusive, true}};
  TDrivers drivers;
  for (const Case& c : cases) {
    RecordedMessages messages;
    // A fresh recorder is installed for each mode, so the texts of one case never carry over into
    // the next.
    TScopedConfirmations installed(&messages);
    // The server folder is left empty; only the mode decides the result.
    TPageContext context{drivers, c.mode, {}};
    EXPECT_EQ(RefuseInExclusiveMode(context), c.refused);
    const std::vector<std::string> expected =
        c.refused ? std::vector<std::string>{"This function isn't supported in exclusive mode"}
                  : std::vector<std::string>{};
    // Local and remote modes must show nothing, and exclusive mode exactly one message.
    EXPECT_EQ(messages.texts, expected);
  }
}

}  // namespace
}  // namespace quillon::pages
