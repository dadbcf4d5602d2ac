// The DNS server list dialog: its rows and edits, its text written back to the DNS page and the
// store, and the tester against a real name server on loopback, run while the window stays
// responsive and stopped on demand.
#include "pages/service_options/dns_list_dialog.h"

#include <QTest>
#include <chrono>
#include <cstdlib>

#include "pages/service_options/dns_page.h"
#include "pages/service_options/tests/service_fixture.h"
#include "testsupport/dnsmasq_fixture.h"
#include "testsupport/option_store_fixture.h"
#include "testsupport/qt/qt_application.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages::service::testing {
namespace {

using namespace std::chrono_literals;
using quillon::testing::TDnsmasq;

// Hands back the parsed addresses, so each expectation below can compare them with a plain vector
// in one expression.
std::vector<std::string> Addresses(const TDnsServerRows& rows) {
  return rows.Addresses();
}

// Blanks and semicolons both separate, and a run such as "; " yields no empty entry: the mixed
// text gives three addresses, and Text joins them again with bare semicolons. Filling with an
// empty string leaves no rows and an empty text.
TEST(DnsServerRowsTest, TheListTextSplitsAtBlanksAndSemicolonsAndJoinsWithSemicolons) {
  TDnsServerRows rows;
  rows.Fill("192.0.2.1; 192.0.2.2 192.0.2.3");
  EXPECT_EQ(Addresses(rows), (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
  EXPECT_EQ(rows.Text(), "192.0.2.1;192.0.2.2;192.0.2.3");
  rows.Fill("");
  EXPECT_TRUE(rows.Rows().empty());
  EXPECT_EQ(rows.Text(), "");
}

// Each edit returns the index to select next. The table below chains its edits on one list, so
// every step starts from the text the step before it left.
TEST(DnsServerRowsTest, EditsMoveRowsWithinTheListAndKeepOrClearResults) {
  TDnsServerRows rows;
  rows.Fill("a b c");
  // Puts a result on row 2 ("c"), so the end of the run can show that the result travels with that
  // row.
  rows.SetResult(2, "OK");
  const struct {
    const char* what;
    std::function<int()> edit;
    int selected;
    const char* text;
  } steps[] = {
      {"last row down: nothing", [&] { return rows.MoveDown(2); }, 2, "a;b;c"},
      {"first row up: nothing", [&] { return rows.MoveUp(0); }, 0, "a;b;c"},
      {"last row up", [&] { return rows.MoveUp(2); }, 1, "a;c;b"},
      {"first row down", [&] { return rows.MoveDown(0); }, 1, "c;a;b"},
      {"add", [&] { return rows.Add("d"); }, 3, "c;a;b;d"},
      {"replace", [&] { return rows.Replace(1, "e"); }, 1, "c;e;b;d"},
      {"delete inside", [&] { return rows.Delete(1); }, 1, "c;b;d"},
      {"delete last", [&] { return rows.Delete(2); }, 1, "c;b"},
  };
  // Traced from "a;b;c": moving the last row down or the first row up changes nothing and returns
  // the same index. MoveUp(2) gives "a;c;b" and selects 1. Add appends and selects the new last
  // index, 3. Delete(2) on three rows selects 1, the row that is now last.
  for (const auto& step : steps) {
    EXPECT_EQ(step.edit(), step.selected) << step.what;
    EXPECT_EQ(rows.Text(), step.text) << step.what;
  }
  EXPECT_EQ(rows.Rows()[0].result, "OK");  // moved along with its row
  // Replacing clears the result even when the text stays the same.
  rows.Replace(0, "c");
  EXPECT_EQ(rows.Rows()[0].result, "");
  rows.Delete(0);
  // With one row left, deleting it returns -1, because nothing remains to select.
  EXPECT_EQ(rows.Delete(0), -1);
}

class DnsListDialogTest : public ::testing::Test {
 protected:
  // Widgets need an application object before any of them is built.
  DnsListDialogTest() { quillon::testing::EnsureApplication(); }
  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Waits while the window goes on handling its events.
  static bool WaitUntilDone(const TDnsListDialog& dialog, std::chrono::milliseconds limit) {
    // qWaitFor keeps handling events while it waits, so results from the running test reach the
    // dialog. It returns false if the limit passes while a test is still running.
    return QTest::qWaitFor([&dialog] { return !dialog.Testing(); },
                           static_cast<int>(limit.count()));
  }
};

// Fill selects the first row without copying it into the address edit; choosing a row does copy
// it. Up is off on the first row and down is off on the last, and stop stays off while nothing is
// being tested.
TEST_F(DnsListDialogTest, TheButtonsFollowTheSelection) {
  TDnsListDialog dialog(nullptr);
  dialog.Fill("192.0.2.1;192.0.2.2");
  EXPECT_EQ(dialog.List()->currentItem(), dialog.List()->topLevelItem(0));
  EXPECT_TRUE(dialog.AddressEdit()->text().isEmpty());
  EXPECT_FALSE(dialog.Button("up")->isEnabled());
  EXPECT_TRUE(dialog.Button("down")->isEnabled());
  dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
  EXPECT_EQ(dialog.AddressEdit()->text(), QStringLiteral("192.0.2.2"));
  EXPECT_TRUE(dialog.Button("up")->isEnabled());
  EXPECT_FALSE(dialog.Button("down")->isEnabled());
  EXPECT_FALSE(dialog.Button("stop")->isEnabled());

  dialog.AddressEdit()->setText(QStringLiteral("192.0.2.9"));
  // Replace writes the edit into the selected row 1, up moves that row to the top, and add appends
  // the second typed address as the selected third row.
  Click(dialog.Button("replace"));
  Click(dialog.Button("up"));
  dialog.AddressEdit()->setText(QStringLiteral("192.0.2.7"));
  Click(dialog.Button("add"));
  EXPECT_EQ(dialog.Text(), "192.0.2.9;192.0.2.1;192.0.2.7");
  EXPECT_EQ(dialog.List()->currentItem(), dialog.List()->topLevelItem(2));
  Click(dialog.Button("delete"));
  Click(dialog.Button("delete"));
  Click(dialog.Button("delete"));
  EXPECT_EQ(dialog.Text(), "");
  EXPECT_FALSE(dialog.Button("delete")->isEnabled());
  // With the list empty, delete and test-all have nothing to act on and are turned off.
  EXPECT_FALSE(dialog.Button("test_all")->isEnabled());
}

class DnsListOnPageTest : public quillon::testing::OptionStoreTest {
 protected:
  DnsListOnPageTest() { quillon::testing::EnsureApplication(); }
};

TEST_F(DnsListOnPageTest, TheDialogsListBecomesTheDnsHostOption) {
  Put("Common", "DNSHost", "192.0.2.1; 192.0.2.2");
  {
    // The page gets the real dialog as its list editor, so its button opens this dialog.
    TDnsOptionsPage page(Options(), nullptr, [](QWidget* parent, const std::string& text) {
      return EditDnsList(parent, text);
    });
    page.SetObject(nullptr);
    // The script drives the dialog the button opens: it checks the text handed over and where the
    // focus is, adds a third address, and moves the first one down before closing.
    quillon::testing::ModalScript script({[](QWidget& modal) {
      auto& dialog = dynamic_cast<TDnsListDialog&>(modal);
      EXPECT_EQ(dialog.Text(), "192.0.2.1;192.0.2.2");
      EXPECT_EQ(dialog.focusWidget(), dialog.AddressEdit());
      QTest::keyClicks(dialog.AddressEdit(), QStringLiteral("192.0.2.3"));
      dialog.Button("add")->click();
      dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
      dialog.Button("down")->click();
      dialog.Button("close")->click();
    }});
    page.DnsListButton()->click();
    // Done confirms that the script ran. The page shows the reordered list joined with semicolons
    // and counts as modified until it is applied.
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Shown(ControlOf(page, "DNSHost")), u"192.0.2.2;192.0.2.1;192.0.2.3");
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.Apply());
  }
  // Checked after the page is gone, so the value comes from the store and not from the page.
  EXPECT_EQ(Stored("Common", "DNSHost"), "192.0.2.2;192.0.2.1;192.0.2.3");
}

class DnsTesterWindowTest : public DnsListDialogTest {
 protected:
  static void SetUpTestSuite() {
    // If dnsmasq is not installed, the server stays null and SetUp skips each test. A failed start
    // is recorded instead, so SetUp fails each test with that message rather than skipping it.
    if (!TDnsmasq::Missing().empty()) return;
    try {
      // One server serves every test of the suite; it is started once here and deleted in
      // TearDownTestSuite.
      server_ = new TDnsmasq("quillon.test", "192.0.2.25 mx1.quillon.test\n",
                             {{"quillon.test", "mx1.quillon.test", 10}});
    } catch (const std::exception& error) {
      start_error_ = error.what();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(start_error_, "");
    if (server_ == nullptr) GTEST_SKIP() << "dnsmasq is not installed: " << TDnsmasq::Missing();
  }
  static dns::TTesterOptions Options(int timeout_ms) {
    dns::TTesterOptions options;
    // The tester queries the fixture's port rather than the usual one, and asks for the zone the
    // fixture serves. The time-out in milliseconds decides how long a silent address takes to
    // report.
    options.server_port = static_cast<uint16_t>(server_->Port());
    options.timeout_ms = timeout_ms;
    options.query_name = "quillon.test";
    return options;
  }

  static inline TDnsmasq* server_ = nullptr;
  static inline std::string start_error_;
};

TEST_F(DnsTesterWindowTest, TestAllShowsEachServersResultWhileTheWindowRepaints) {
  // The 300 ms time-out keeps the wait on the unanswered address short.
  TDnsListDialog dialog(nullptr, Options(300));
  // 127.0.0.2 is on loopback, where nothing answers on the name server's port.
  dialog.Fill("127.0.0.1 ns.quillon.test 127.0.0.2 0.0.0.0");
  dialog.resize(760, 320);
  dialog.show();
  // Test-all runs while the window keeps handling events. Right after the click, the dialog
  // reports that it is testing, stop is on, and list edits such as add are off.
  Click(dialog.Button("test_all"));
  EXPECT_TRUE(dialog.Testing());
  EXPECT_TRUE(dialog.Button("stop")->isEnabled());
  EXPECT_FALSE(dialog.Button("add")->isEnabled());
  ASSERT_TRUE(WaitUntilDone(dialog, 20s));
  const char* expected[] = {"OK", "Invalid address", "No response", "Invalid address"};
  for (int row = 0; row < 4; ++row) {
    // Column 1 of the tree and the row model must agree, so each result is both shown and kept.
    EXPECT_EQ(dialog.List()->topLevelItem(row)->text(1).toStdString(), expected[row]) << row;
    EXPECT_EQ(dialog.Rows().Rows()[row].result, expected[row]) << row;
  }
  EXPECT_FALSE(dialog.Button("stop")->isEnabled());
  EXPECT_TRUE(dialog.Button("add")->isEnabled());

  // The tester window with its results, for review.
  const char* folder = std::getenv("QUILLON_SCREENSHOT_DIR");
  // The image is saved to QUILLON_SCREENSHOT_DIR when that is set, otherwise to /tmp. A failed
  // save fails the test.
  const std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/dns-tester.png";
  ASSERT_TRUE(dialog.grab().save(QString::fromStdString(path)));

  // Test tests the selected row only.
  dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
  dialog.AddressEdit()->setText(QStringLiteral("127.0.0.2"));
  // Replacing row 0 clears its old OK, so the No response below can only come from the new test of
  // the selected row.
  Click(dialog.Button("replace"));
  Click(dialog.Button("test"));
  ASSERT_TRUE(WaitUntilDone(dialog, 20s));
  EXPECT_EQ(dialog.Rows().Rows()[0].result, "No response");
  // Row 1 keeps its earlier result, which shows that only the selected row was tested.
  EXPECT_EQ(dialog.Rows().Rows()[1].result, "Invalid address");
}

TEST_F(DnsTesterWindowTest, StopEndsTheQueryUnderWayAtOnce) {
  TDnsListDialog dialog(nullptr, Options(30000));
  dialog.Fill("127.0.0.2 127.0.0.1");
  dialog.show();
  Click(dialog.Button("test_all"));
  // Stop is clicked only once the first row reports that it is under test.
  ASSERT_TRUE(QTest::qWaitFor(
      [&dialog] { return dialog.List()->topLevelItem(0)->text(1) == QStringLiteral("Testing..."); },
      5000));
  const auto start = std::chrono::steady_clock::now();
  Click(dialog.Button("stop"));
  ASSERT_TRUE(WaitUntilDone(dialog, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The row that was running shows Stopped. The row after it never started, so its result stays
  // empty.
  EXPECT_EQ(dialog.Rows().Rows()[0].result, "Stopped");
  EXPECT_EQ(dialog.Rows().Rows()[1].result, "");
  // Closing while a test runs stops it too.
  Click(dialog.Button("test_all"));
  // done() is called while a test runs. Testing is already false when done() returns, without any
  // wait for events.
  dialog.done(QDialog::Accepted);
  EXPECT_FALSE(dialog.Testing());
}

}  // namespace
}  // namespace quillon::pages::service::testing
