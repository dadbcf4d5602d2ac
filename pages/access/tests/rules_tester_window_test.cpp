// The rules tester window over the demo store: results and matching entries shown for demo
// cases, the test running off the interface thread, and patterns that do not compile reported in
// the window and the error log.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "editing/grid_qt/rulezzz_meter.h"
#include "editing/grid_qt/simple_grid.h"
#include "foundation/error_log.h"
#include "pages/access/rules_tester_window.h"
#include "pages/access/tests/access_fixture.h"

namespace quillon::pages {
namespace {

class RulesTesterWindowTest : public AccessFixture {
 protected:
  void SetUp() override {
    AccessFixture::SetUp();
    // The tester gets its own context in exclusive mode over the server folder, since the
    // fixture's Open is not used here.
    context_ = std::make_unique<TPageContext>(
        TPageContext{drivers_, shell::TConnectionMode::kExclusive, server_folder_});
    tester_ = OpenRulesTester(*context_, nullptr);
  }
  // The window is deleted before the base TearDown disconnects the drivers it uses.
  void TearDown() override {
    delete tester_;
    AccessFixture::TearDown();
  }

  void Enter(const char* ip, const char* host, const char* from, const char* to) {
    tester_->IpEdit()->setText(ip);
    tester_->HostEdit()->setText(host);
    tester_->MailFromEdit()->setText(from);
    tester_->RcptToEdit()->setText(to);
  }
  // Pumps Qt events so the result can arrive through the event loop; gives up after 30 seconds and
  // then returns false.
  bool WaitForResult() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tester_->Running() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !tester_->Running();
  }
  static std::vector<std::string> Rows(TSimpleGrid& grid) {
    std::vector<std::string> rows;
    TDataGrid& model = grid.Model();
    for (int row = 0; row < model.RowCount(); ++row)
      rows.push_back(model.RowItem(row).GetStr(1) + " " + model.RowItem(row).GetStr(2));
    return rows;
  }

  TRulesTesterWindow* tester_ = nullptr;
};

TEST_F(RulesTesterWindowTest, ShowsTheCombinedResultAndTheMatchingEntries) {
  struct Case {
    const char *ip, *host, *from, *to;
    const char *smtp, *pop, *imap;
    int smtp_level;
    std::vector<std::string> connection_rows;
    std::vector<std::string> address_rows;
  } cases[] = {
      {"127.0.0.1",
       "",
       "",
       "a@b.example",
       "Allowed, Local allowed, Relay allowed",
       "Allowed",
       "Allowed",
       1,
       {"IP Rules 127.0.0.1"},
       {}},
      {"203.0.113.5",
       "",
       "",
       "",
       "Refused",
       "Refused",
       "Refused",
       -3,
       {"IP Black List 203.0.113.*"},
       {}},
      {"198.51.100.7",
       "mx.partner.example",
       "x@partner.example",
       "",
       "Allowed, Local allowed, "
       "Relay allowed",
       "Allowed",
       "Allowed",
       4,
       {"IP White List 198.51.100.7", "Host White List mx.partner.example"},
       {"White list Address (MAIL FROM) *@partner.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    Enter(c.ip, c.host, c.from, c.to);
    tester_->TestButton()->click();
    ASSERT_TRUE(WaitForResult());
    EXPECT_TRUE(tester_->ResultsPanel()->isVisibleTo(tester_));
    EXPECT_EQ(tester_->SmtpText()->text().toStdString(), c.smtp);
    EXPECT_EQ(tester_->PopText()->text().toStdString(), c.pop);
    EXPECT_EQ(tester_->ImapText()->text().toStdString(), c.imap);
    EXPECT_EQ(tester_->SmtpMeter()->Value(), c.smtp_level);
    EXPECT_EQ(Rows(*tester_->ConnectionGrid()), c.connection_rows);
    // Address rows need only be present among those shown, while connection rows must match in
    // full and in order.
    for (const std::string& row : c.address_rows) {
      const std::vector<std::string> shown = Rows(*tester_->AddressGrid());
      EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end()) << row;
    }
    // The problems view stays hidden when every pattern compiles.
    EXPECT_FALSE(tester_->ProblemsView()->isVisibleTo(tester_));
  }
}

TEST_F(RulesTesterWindowTest, TheTestRunsOffTheInterfaceThread) {
  Enter("127.0.0.1", "", "", "");
  // RunTest returns while the test is still running.
  tester_->RunTest();
  // The results come through the window's event loop, which keeps running meanwhile.
  EXPECT_TRUE(tester_->Running());
  EXPECT_FALSE(tester_->TestButton()->isEnabled());
  EXPECT_FALSE(tester_->ResultsPanel()->isVisibleTo(tester_));
  ASSERT_TRUE(WaitForResult());
  EXPECT_TRUE(tester_->TestButton()->isEnabled());
  EXPECT_TRUE(tester_->ResultsPanel()->isVisibleTo(tester_));
}

TEST_F(RulesTesterWindowTest, PatternsThatDoNotCompileAreReportedAndTheOthersStillMatch) {
  {
    TRefHolder<TIP_BL> list(OpenIpBlackList(drivers_));
    TWriteOperation write(*list);
    TRefHolder<TPattern> entry(list->NewRecord());
    entry->SetPattern("10.(1");
    entry->SetFlags(0);
    TRefHolder<TPattern> stored(list->Insert(entry->ChangesBlock()));
    ASSERT_TRUE(stored);
  }
  // The log is cleared, so the search below can only find lines from this run.
  ErrorLog().Clear();
  Enter("203.0.113.9", "", "", "");
  tester_->RunTest();
  ASSERT_TRUE(WaitForResult());
  const std::string problems = tester_->ProblemsView()->toPlainText().toStdString();
  EXPECT_NE(problems.find("\"10.(1\""), std::string::npos) << problems;
  EXPECT_TRUE(tester_->ProblemsView()->isVisibleTo(tester_));
  EXPECT_TRUE(tester_->DetailsPanel()->isVisibleTo(tester_));
  bool logged = false;
  for (const std::string& line : ErrorLog().Lines())
    logged = logged || line.find("\"10.(1\"") != std::string::npos;
  EXPECT_TRUE(logged);
  // The other entry, 203.0.113.*, still matches although one pattern in the same list failed.
  EXPECT_EQ(Rows(*tester_->ConnectionGrid()),
            std::vector<std::string>{"IP Black List 203.0.113.*"});
}

TEST_F(RulesTesterWindowTest, ARecipientWithoutDomainEndsTheTestWithAMessage) {
  Enter("", "", "", "nobody");
  tester_->RunTest();
  ASSERT_TRUE(WaitForResult());
  // Exactly one message is recorded, and no results are shown.
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_FALSE(tester_->ResultsPanel()->isVisibleTo(tester_));
}

}  // namespace
}  // namespace quillon::pages
