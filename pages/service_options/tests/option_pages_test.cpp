// The log, archive and rule level pages over an option store of their own: the enabling rules,
// the edge values of the level meters, the password behind its placeholder, and defaults.
#include <QComboBox>
#include <QLineEdit>

#include "foundation/password_encoding.h"
#include "pages/service_options/archive_page.h"
#include "pages/service_options/log_page.h"
#include "pages/service_options/rules_page.h"
#include "pages/service_options/tests/service_fixture.h"
#include "testsupport/option_store_fixture.h"
#include "testsupport/qt/qt_application.h"

namespace quillon::pages::service::testing {
namespace {

class OptionPagesTest : public quillon::testing::OptionStoreTest {
 protected:
  OptionPagesTest() { quillon::testing::EnsureApplication(); }
  // Builds one page of the given type over the shared store and loads it with SetObject(nullptr).
  // Each page is returned in its own unique_ptr, so several pages can stay open together.
  template <class Page>
  std::unique_ptr<Page> Open() {
    auto page = std::make_unique<Page>(Options(), nullptr);
    page->SetObject(nullptr);
    return page;
  }
};

TEST_F(OptionPagesTest, AnEmptyStoreShowsEveryDefault) {
  auto log = Open<TLogOptionsPage>();
  auto archive = Open<TArchiveOptionsPage>();
  auto rules = Open<TRulesOptionsPage>();
  // Every row of each page's table is compared with what its stored default shows through
  // ShownOfStored.
  const std::pair<QWidget*, std::span<const TOptionRow>> pages[] = {
      {log.get(), TLogOptionsPage::Rows()},
      {archive.get(), TArchiveOptionsPage::Rows()},
      {rules.get(), TRulesOptionsPage::Rows()}};
  for (auto [page, rows] : pages) {
    for (const TOptionRow& row : rows) {
      EXPECT_EQ(Shown(ControlOf(*page, row.key)), ShownOfStored(row, StoredDefault(row)))
          << row.key;
    }
  }
  // A few written out, so that a wrong table cannot agree with itself.
  EXPECT_EQ(Shown(ControlOf(*log, "SmtpLogSizeLimit")), u"5000");
  EXPECT_EQ(Shown(ControlOf(*log, "DialupLogPurgeToFolder")), u".\\Logs\\Archive\\");
  EXPECT_EQ(Shown(ControlOf(*log, "LogSkipMsgRPop")), u"1");
  EXPECT_EQ(Shown(ControlOf(*archive, "Arc_RootDir")), u".\\Archive\\");
  EXPECT_EQ(Shown(ControlOf(*log, "DBLogUserPass")), u"");
  // The log page's table holds 15 + 16 × 5 = 95 rows.
  EXPECT_EQ(TLogOptionsPage::Rows().size(), 15u + 16u * 5u);

  // The meters' defaults: 32, 32, 8 and 18.
  const std::vector<std::vector<int>> levels = {{1, -1, 1, 1, 1}, {1, -1}, {1, 2}, {3, 3}};
  for (size_t key = 0; key < levels.size(); ++key) {
    for (size_t m = 0; m < levels[key].size(); ++m) {
      EXPECT_EQ(rules->Meters(key)[m]->Value(), levels[key][m]) << key << "/" << m;
    }
  }
  EXPECT_FALSE(log->IsModified());
  EXPECT_FALSE(rules->IsModified());
}

// For each log file, the split and purge choices are set in pairs and the three dependent edits
// are checked. In these cases, the size limit needs split choice 3, the days need a purge choice
// other than 0, and the folder needs purge choice 2.
TEST_F(OptionPagesTest, SplitAndPurgeModesEnableTheirEditsInEveryLogFileBox) {
  auto page = Open<TLogOptionsPage>();
  for (const TLogFile& file : TLogOptionsPage::LogFiles()) {
    const std::string p = file.prefix;
    SCOPED_TRACE(p);
    auto* split = static_cast<QComboBox*>(ControlOf(*page, p + "LogSplitMode"));
    auto* purge = static_cast<QComboBox*>(ControlOf(*page, p + "LogPurgeMode"));
    QWidget* size = ControlOf(*page, p + "LogSizeLimit");
    QWidget* days = ControlOf(*page, p + "LogPurgeDays");
    QWidget* folder = ControlOf(*page, p + "LogPurgeToFolder");
    const struct {
      int split, purge;
      bool size, days, folder;
    } cases[] = {
        {0, 0, false, false, false},
        {2, 1, false, true, false},  // weekly; delete older
        {3, 2, true, true, true},
        {1, 0, false, false, false},
    };
    for (const auto& c : cases) {
      split->setCurrentIndex(c.split);
      purge->setCurrentIndex(c.purge);
      EXPECT_EQ(size->isEnabled(), c.size) << c.split;
      EXPECT_EQ(days->isEnabled(), c.days) << c.purge;
      EXPECT_EQ(folder->isEnabled(), c.folder) << c.purge;
    }
  }
}

// Stored values must set the enabling as the page loads, with no click. LogToDB on enables the
// database login. Pop split 3 and purge 2 enable Pop's size and folder, while Smtp keeps its
// defaults. Archiving off disables the root folder.
TEST_F(OptionPagesTest, TheLoadedStateEnablesTheDependentControls) {
  Put("Common", "LogToDB", "1");
  Put("Common", "PopLogSplitMode", "3");
  Put("Common", "PopLogPurgeMode", "2");
  Put("Archive", "Arc_Enabled", "0");
  Put("Common", "UseIfLocalFlags", "1");
  auto log = Open<TLogOptionsPage>();
  auto archive = Open<TArchiveOptionsPage>();
  auto rules = Open<TRulesOptionsPage>();
  EXPECT_TRUE(ControlOf(*log, "DBLogUserName")->isEnabled());
  EXPECT_TRUE(ControlOf(*log, "DBLogUserPass")->isEnabled());
  EXPECT_TRUE(ControlOf(*log, "PopLogSizeLimit")->isEnabled());
  EXPECT_TRUE(ControlOf(*log, "PopLogPurgeToFolder")->isEnabled());
  EXPECT_FALSE(ControlOf(*log, "SmtpLogSizeLimit")->isEnabled());
  EXPECT_FALSE(ControlOf(*archive, "Arc_RootDir")->isEnabled());
  // UseIfLocalFlags on enables the first meter of key 2.
  EXPECT_TRUE(rules->Meters(2)[0]->isEnabled());

  static_cast<QAbstractButton*>(ControlOf(*log, "LogToDB"))->click();
  EXPECT_FALSE(ControlOf(*log, "DBLogUserPass")->isEnabled());
  static_cast<QAbstractButton*>(ControlOf(*archive, "Arc_Enabled"))->click();
  EXPECT_TRUE(ControlOf(*archive, "Arc_RootDir")->isEnabled());
  // This click turns the flag off: the second meter of key 2 goes off, while the second meter of
  // key 3 stays on.
  static_cast<QAbstractButton*>(ControlOf(*rules, "UseIfLocalFlags"))->click();
  EXPECT_FALSE(rules->Meters(2)[1]->isEnabled());
  EXPECT_TRUE(rules->Meters(3)[1]->isEnabled());
}

TEST_F(OptionPagesTest, LevelMetersReadAndWriteThreeBitsEach) {
  const struct {
    const char* stored;
    std::vector<int> levels;
    const char* written;  // after apply, unchanged
  } cases[] = {
      {"0", {1, 1, 1, 1, 1}, "0"},
      {"32767", {-4, -4, -4, -4, -4}, "32767"},
      // Codes 0..7 read +1..+4, -1..-4.
      {"0xCC1", {2, 1, 4, -3, 1}, "3265"},
      // Bits no meter holds are dropped.
      {"1073741823", {-4, -4, -4, -4, -4}, "32767"},
      {"not a number", {1, -1, 1, 1, 1}, "32"},
  };
  // Meter m reads bits 3m to 3m+2. For 0xCC1 = 3265, the groups from the low end are 1, 0, 3, 6
  // and 0, which read 2, 1, 4, -3 and 1. 32767 is fifteen set bits, code 7 everywhere, so each
  // meter reads -4. 1073741823 reads the same way and is written back as 32767. Text that is no
  // number reads as the default and is written as 32.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Put("Common", "RuleSet1Flags", c.stored);
    auto page = Open<TRulesOptionsPage>();
    for (size_t m = 0; m < 5; ++m) EXPECT_EQ(page->Meters(0)[m]->Value(), c.levels[m]) << m;
    // Loading never counts as a change, even when applying then rewrites the value.
    EXPECT_FALSE(page->IsModified());
    ASSERT_TRUE(page->Apply());
    EXPECT_EQ(Stored("Common", "RuleSet1Flags"), c.written);
  }

  // Revert must undo meter changes too, which gives back the default 3.
  auto page = Open<TRulesOptionsPage>();
  for (TRulezzzMeter* meter : page->Meters(0)) meter->SetValue(-4);
  page->Meters(3)[0]->SetValue(-1);
  page->Meters(3)[1]->SetValue(4);
  EXPECT_TRUE(page->IsModified());
  page->Revert();
  EXPECT_FALSE(page->IsModified());
  EXPECT_EQ(page->Meters(3)[0]->Value(), 3);
  for (TRulezzzMeter* meter : page->Meters(0)) meter->SetValue(-4);
  page->Meters(3)[0]->SetValue(-1);
  page->Meters(3)[1]->SetValue(4);
  ASSERT_TRUE(page->Apply());
  EXPECT_FALSE(page->IsModified());
  // All five meters at -4 write 32767. For SMTPAuthFlags, -1 is code 4 and 4 is code 3, so 4 | (3
  // << 3) = 28. The two untouched keys write their defaults, 32 and 8.
  EXPECT_EQ(Stored("Common", "RuleSet1Flags"), "32767");
  EXPECT_EQ(Stored("Common", "SMTPAuthFlags"), std::to_string(4 | (3 << 3)));
  EXPECT_EQ(Stored("Common", "RuleSet2Flags"), "32");
  EXPECT_EQ(Stored("Common", "IfLocalFlags"), "8");
}

TEST_F(OptionPagesTest, TheLogDatabasePasswordIsNeverShown) {
  const struct {
    const char* what;
    std::string stored;
    std::u16string typed;  // empty: left as shown
    std::string after;     // the stored password after apply, decoded; "=" for the same text
  } cases[] = {
      {"kept behind the placeholder", EncryptPassword("db-secret"), u"", "="},
      {"replaced", EncryptPassword("db-secret"), u"new-one", "new-one"},
      // Not shown either: the edit stays empty and the value is kept until a new one is typed.
      {"not decodable, kept and hidden", "clear-text", u"", "="},
      {"absent, left empty", "", u"", "="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("Common", "DBLogUserPass", c.stored);
    auto page = Open<TLogOptionsPage>();
    auto* edit = static_cast<QLineEdit*>(ControlOf(*page, "DBLogUserPass"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // The 14-blank placeholder appears only for a stored value that decodes; clear text and an
    // absent value both leave the edit empty.
    const bool holds = !c.stored.empty() && c.stored != "clear-text";
    EXPECT_EQ(edit->text().toStdString(), holds ? std::string(14, ' ') : "");
    if (!c.typed.empty()) edit->setText(QString::fromStdU16String(c.typed));
    // Only typing marks the page modified. If the placeholder is left alone, the stored text is
    // written back unchanged.
    EXPECT_EQ(page->IsModified(), !c.typed.empty());
    ASSERT_TRUE(page->Apply());
    EXPECT_FALSE(page->IsModified());
    const std::string stored = Stored("Common", "DBLogUserPass");
    if (std::string(c.after) == "=") {
      EXPECT_EQ(stored, c.stored);
    } else {
      EXPECT_EQ(DecryptPassword(stored), c.after);
    }
  }
}

}  // namespace
}  // namespace quillon::pages::service::testing
