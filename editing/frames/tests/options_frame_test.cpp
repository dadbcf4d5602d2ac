// An option page bound to three keys of the option store: loading, change tracking, apply,
// revert, a refused write, and the answers of CanLeave.
#include "editing/frames/options_frame.h"

#include <gtest/gtest.h>

#include "editing/frames/tests/frames_fixture.h"

namespace quillon::testing {
namespace {

// A check box that enables a time-out edit, the time-out shown in seconds, and a host name.
class RelayPage : public TOptionsEditorFrame {
 public:
  // Three links under section Relay: the check box with default false, the time-out with default
  // 30000 shown through MsToSeconds, so 30000 appears as "30", and the host name through
  // HostConverter, which turns the stored form into the shown one and back.
  explicit RelayPage(TRefHolder<TOptions> options) : TOptionsEditorFrame(std::move(options)) {
    // Set before the links so that the click handler, run on loading, already mirrors the check
    // box into timeout_enabled.
    use_relay.on_click = [this](bool checked) { timeout_enabled = checked; };
    AddLink(&use_relay, TLinkKind::Check, "Relay", "UseRelay", false);
    AddLink(&timeout, TLinkKind::Integer, "Relay", "Timeout", 30000, MsToSeconds);
    AddLink(&host, TLinkKind::Text, "Relay", "Host", std::string(), HostConverter);
  }
  // Counts every run; the message is shown only when asked for, and valid alone decides the
  // result.
  bool Validate(bool show_errors) override {
    ++validations;
    if (!valid && show_errors) Confirmations().Inform("The host name is empty");
    return valid;
  }
  FakeCheck use_relay;
  FakeEdit timeout;
  FakeEdit host;
  bool timeout_enabled = true;
  bool valid = true;
  int validations = 0;
};

class OptionsFrameTest : public OptionStoreTest {
 protected:
  // Timeout is left unstored, so loading shows its default.
  void SetUp() override {
    Put("Relay", "UseRelay", "0");
    Put("Relay", "Host", "xn--bcher-kva.example");
    page_ = std::make_unique<RelayPage>(Options());
    page_->SetObject(nullptr);
  }
  // The page goes first, while the option store it holds is still set up.
  void TearDown() override {
    page_.reset();
    OptionStoreTest::TearDown();
  }
  std::unique_ptr<RelayPage> page_;
};

TEST_F(OptionsFrameTest, LoadingShowsTheStoredFormsAndRunsTheEnablingLogic) {
  EXPECT_FALSE(page_->use_relay.checked);
  EXPECT_FALSE(page_->timeout_enabled);
  EXPECT_EQ(page_->timeout.text, u"30");  // the default, in seconds
  EXPECT_EQ(page_->host.text, u"bücher.example");
  EXPECT_FALSE(page_->IsModified());
}

// Seconds typed in the edit are stored as milliseconds, so "7" becomes "7000"; the checked box is
// stored as "1".
TEST_F(OptionsFrameTest, ApplyWritesEveryLinkAndLeavesThePageUnmodified) {
  page_->use_relay.checked = true;
  page_->timeout.text = u"7";
  page_->host.text = u"relay.bücher.example";
  EXPECT_TRUE(page_->IsModified());
  EXPECT_TRUE(page_->Apply());
  EXPECT_FALSE(page_->IsModified());
  EXPECT_EQ(Stored("Relay", "UseRelay"), "1");
  EXPECT_EQ(Stored("Relay", "Timeout"), "7000");
  EXPECT_EQ(Stored("Relay", "Host"), "relay.xn--bcher-kva.example");

  // A page opened anew shows what was written.
  RelayPage again(Options());
  again.SetObject(nullptr);
  EXPECT_EQ(again.timeout.text, u"7");
  EXPECT_TRUE(again.timeout_enabled);
}

TEST_F(OptionsFrameTest, RevertShowsTheLoadedValuesAgain) {
  page_->timeout.text = u"9";
  page_->use_relay.checked = true;
  ASSERT_TRUE(page_->IsModified());  // the modification check takes the controls' values
  page_->Revert();
  EXPECT_EQ(page_->timeout.text, u"30");
  EXPECT_FALSE(page_->use_relay.checked);
  EXPECT_FALSE(page_->timeout_enabled);
  EXPECT_FALSE(page_->IsModified());
}

// With inserts failing, Apply reports failure and the page stays modified; the recorded error is
// cleared before the retry.
TEST_F(OptionsFrameTest, ARefusedWriteKeepsThePageModified) {
  page_->timeout.text = u"8";
  fake_.Fail("InsertRecord");
  EXPECT_FALSE(page_->Apply());
  EXPECT_TRUE(page_->IsModified());
  fake_.Fail("InsertRecord", false);
  hooks_.Errors().clear();
  EXPECT_TRUE(page_->Apply());
  EXPECT_FALSE(page_->IsModified());
  EXPECT_EQ(Stored("Relay", "Timeout"), "8000");
}

// stored_timeout "<absent>" means nothing was written after the section was erased.
TEST_F(OptionsFrameTest, CanLeaveAsksSaveChangesAndActsOnTheAnswer) {
  struct Case {
    const char* name;
    bool no_confirmations;
    TAnswer answer;
    bool valid;
    bool left;
    bool asked;
    const char* stored_timeout;
  } cases[] = {
      {"cancel stays", false, TAnswer::Cancel, true, false, true, "<absent>"},
      {"no leaves without storing", false, TAnswer::No, true, true, true, "<absent>"},
      {"yes stores and leaves", false, TAnswer::Yes, true, true, true, "5000"},
      {"yes with invalid data stays", false, TAnswer::Yes, false, false, true, "<absent>"},
      {"no confirmations stores without asking", true, TAnswer::Cancel, true, true, false, "5000"},
      {"no confirmations with invalid data stays", true, TAnswer::Cancel, false, false, false,
       "<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run puts the time-out back, since the previous run erased the section.
    Put("Relay", "Timeout", "30000");
    ScriptedConfirmations confirmations;
    confirmations.answers = {c.answer};
    ScopedNoConfirmations setting(c.no_confirmations);
    RelayPage page(Options());
    page.SetObject(nullptr);
    // Nothing changed: left without a question.
    EXPECT_TRUE(page.CanLeave());
    EXPECT_EQ(confirmations.asked, std::vector<std::string>{});

    // Erasing after loading leaves the page's loaded values as they were and lets the check below
    // see only what CanLeave wrote.
    Options()->EraseSection("Relay");
    page.timeout.text = u"5";
    page.valid = c.valid;
    EXPECT_EQ(page.CanLeave(), c.left);
    EXPECT_EQ(confirmations.asked,
              c.asked ? std::vector<std::string>{"Save changes?"} : std::vector<std::string>{});
    EXPECT_EQ(Stored("Relay", "Timeout"), c.stored_timeout);
    // Invalid data is shown to the administrator whenever it stops the page being left.
    EXPECT_EQ(confirmations.told.size(), c.valid || c.left ? 0u : 1u);
  }
}

// Without an option store the page still shows its defaults, and Apply has nowhere to write yet
// returns true.
TEST(OptionsFrameWithoutStore, ShowsTheDefaultsAndAppliesNothing) {
  class Page : public TOptionsEditorFrame {
   public:
    Page() : TOptionsEditorFrame(TRefHolder<TOptions>()) {
      AddLink(&port, TLinkKind::Integer, "SMTP", "Port", 25);
    }
    FakeEdit port;
  } page;
  page.SetObject(nullptr);
  EXPECT_EQ(page.port.text, u"25");
  page.port.text = u"26";
  EXPECT_TRUE(page.IsModified());
  EXPECT_TRUE(page.Apply());
}

}  // namespace
}  // namespace quillon::testing
