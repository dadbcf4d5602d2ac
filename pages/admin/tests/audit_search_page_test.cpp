// The audit search page over a demo folder: a search lists its rows and gives the buttons back,
// an identifier that is not 16 hexadecimal digits is refused, and the selected rows are copied.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/registry_sets.h"
#include "pages/admin/audit_search_page.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::pages {
namespace {

// Fixture that opens the demo server folder and keeps its first audit record as the reference
// entry every test searches for.
class AuditSearchPageTest : public testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    // OpenServerFolder is called with the working folder already set to the demo server folder.
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
    TRefHolder<TMsgAudits> audits(OpenMsgAudits(drivers_));
    ASSERT_TRUE(audits);
    // The first record of the demo trail.
    TReadOperation read(*audits);
    // A null result means the demo trail has no record, and every test below would have nothing to
    // search for.
    TRefHolder<TMsgAudit> any(audits->Next(nullptr, false));
    ASSERT_TRUE(any);
    first_ = AuditEntryOf(*any);
  }
  void TearDown() override {
    // The page is destroyed first, so it goes while the drivers it was built from are still
    // connected.
    page_.reset();
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }

  // Runs the event loop until the page's search has ended.
  void WaitForSearch() {
    // Polls at most 1000 times with 10 ms waits, about 10 seconds in all; if the search is still
    // running after that, the assertion below fails the test.
    for (int i = 0; i < 1000 && page_->Searching(); ++i) QTest::qWait(10);
    ASSERT_FALSE(page_->Searching());
  }

  TDrivers drivers_;
  TAuditEntry first_;
  // Stands in for the window's dialogs; its told list holds the texts the page showed, which the
  // tests compare.
  testing::ScriptedConfirmations messages_;
  // Built when the fixture is constructed, before SetUp opens the folder; drivers_ is declared
  // earlier, so it already exists when the page is made from it.
  std::unique_ptr<TAuditSearchPage> page_ = std::make_unique<TAuditSearchPage>(drivers_);
};

TEST_F(AuditSearchPageTest, SearchBySenderListsItsRows) {
  ASSERT_TRUE(page_->FromBox()->isChecked());  // the page starts with the sender
  page_->FromEdit()->setText(QString::fromStdString(first_.sender));
  QTest::mouseClick(page_->SearchButton(), Qt::LeftButton);
  // While a search runs, Search is disabled and Stop enabled; the checks after WaitForSearch
  // expect the reverse.
  EXPECT_FALSE(page_->SearchButton()->isEnabled());
  EXPECT_TRUE(page_->StopButton()->isEnabled());
  WaitForSearch();
  EXPECT_TRUE(page_->SearchButton()->isEnabled());
  EXPECT_FALSE(page_->StopButton()->isEnabled());
  ASSERT_GE(page_->Model().rowCount(), 1);
  for (int row = 0; row < page_->Model().rowCount(); ++row)
    EXPECT_EQ(page_->Model().Row(row).sender, first_.sender);
  EXPECT_TRUE(page_->Status()->text().startsWith("Search finished:"))
      << page_->Status()->text().toStdString();

  // By identifier: the one record, shown with its 16 digits.
  page_->IdBox()->click();
  EXPECT_FALSE(page_->FromBox()->isChecked());
  // The identifier is typed in the same 16-digit form that the kAuditId column is expected to
  // display.
  page_->IdEdit()->setText(QString::fromStdString(AuditIdText(first_.number)));
  page_->StartSearch();
  WaitForSearch();
  ASSERT_EQ(page_->Model().rowCount(), 1);
  EXPECT_EQ(page_->Model()
                .data(page_->Model().index(0, kAuditId), Qt::DisplayRole)
                .toString()
                .toStdString(),
            AuditIdText(first_.number));
  // Neither search may have shown a message, so a valid identifier is never refused.
  EXPECT_TRUE(messages_.told.empty());
}

TEST_F(AuditSearchPageTest, StopGivesTheButtonsBackAtOnce) {
  page_->FromEdit()->setText(QString::fromStdString(first_.sender));
  page_->StartSearch();
  // Stopping is synchronous: the state, buttons and status below change before any event is
  // processed.
  page_->StopSearch();
  EXPECT_FALSE(page_->Searching());
  EXPECT_TRUE(page_->SearchButton()->isEnabled());
  EXPECT_FALSE(page_->StopButton()->isEnabled());
  EXPECT_TRUE(page_->Status()->text().startsWith("Search stopped:"));
  // A new search while the stopped one may still be answering.
  page_->StartSearch();
  WaitForSearch();
  // The rows come from the restarted search, so a late answer from the stopped one must not leave
  // the model empty.
  EXPECT_GE(page_->Model().rowCount(), 1);
}

TEST_F(AuditSearchPageTest, InvalidIdentifiersAreRefused) {
  page_->show();
  page_->IdBox()->click();
  // One identifier has 15 digits and the other has 16 characters with a non-hexadecimal G, so the
  // length check and the digit check are each exercised.
  for (const char* text : {"000000000000001", "000000000000000G"}) {
    messages_.told.clear();
    page_->IdEdit()->setText(text);
    page_->StartSearch();
    // The refusal happens before any search starts, so there is nothing to wait for.
    EXPECT_FALSE(page_->Searching()) << text;
    EXPECT_EQ(messages_.told, std::vector<std::string>{"Invalid message ID"}) << text;
  }
  EXPECT_TRUE(page_->SearchButton()->isEnabled());
  // Nothing checked: nothing happens.
  page_->IdBox()->click();
  page_->StartSearch();
  EXPECT_FALSE(page_->Searching());
}

TEST_F(AuditSearchPageTest, SelectedRowsAreCopied) {
  page_->ToBox()->click();
  page_->ToEdit()->setText(QString::fromStdString(first_.recipient));
  page_->StartSearch();
  WaitForSearch();
  ASSERT_GE(page_->Model().rowCount(), 1);
  // A sentinel text, so an unchanged clipboard shows that nothing was copied.
  QApplication::clipboard()->setText("before");
  page_->CopyAllData();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");  // no selection
  page_->Results()->selectAll();
  std::vector<TAuditEntry> rows;
  // The expected texts are built from the model's rows in model order, using the same helpers as
  // the page.
  for (int row = 0; row < page_->Model().rowCount(); ++row) rows.push_back(page_->Model().Row(row));
  page_->CopyAllData();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), CopyAuditRows(rows));
  page_->CopyReadingReport();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), AuditReadingReport(rows));
  // A single column of the selected rows, here the recipients.
  page_->CopyColumn(kAuditTo);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), CopyAuditColumn(rows, kAuditTo));
}

}  // namespace
}  // namespace quillon::pages
