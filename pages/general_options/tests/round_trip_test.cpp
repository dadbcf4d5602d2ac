// Every row of every general option page's table, read from the store, shown, changed, reverted
// and written back through the page, in exclusive and in remote mode; the values are read back
// through a set of their own.
#include <gtest/gtest.h>

#include "pages_fixture.h"
#include "row_values.h"

namespace quillon::pages {
namespace {

std::span<const TOptionRow> RowsOf(TPageId id) {
  switch (id) {
    case TPageId::kCommon:
      return CommonOptionRows();
    case TPageId::kProtocol:
      return ProtocolOptionRows();
    case TPageId::kSecurity:
      return SecurityOptionRows();
    case TPageId::kNetworking:
      return NetworkingOptionRows();
  }
  return {};
}

class RoundTripTest : public ModeFixture, public ::testing::WithParamInterface<TMode> {};

TEST_P(RoundTripTest, EveryRowIsReadShownChangedAndWrittenBack) {
  Connect(GetParam());
  if (HasFatalFailure()) return;
  RecordedMessages messages;
  for (TPageId id : kAllPages) {
    SCOPED_TRACE(PageName(id));
    const std::span<const TOptionRow> rows = RowsOf(id);
    for (const TOptionRow& row : rows) Put(row.section, row.key, StoredForm(row, Sample(row, 1)));

    auto page = MakePage(id, Options());
    EXPECT_EQ(page->Rows().data(), rows.data()) << "the page is made from its own table";
    page->SetObject(nullptr);
    EXPECT_FALSE(page->IsModified());
    for (const TOptionRow& row : rows) {
      SCOPED_TRACE(row.key);
      EXPECT_EQ(Shown(*page, row), Sample(row, 1).shown);
      // Each change alone makes the page modified, and Revert shows the stored value again.
      Type(*page, row, Sample(row, 2).shown);
      EXPECT_TRUE(page->IsModified());
      page->Revert();
      EXPECT_EQ(Shown(*page, row), Sample(row, 1).shown);
      EXPECT_FALSE(page->IsModified());
    }

    for (const TOptionRow& row : rows) Type(*page, row, Sample(row, 2).shown);
    ASSERT_TRUE(page->Apply());
    EXPECT_FALSE(page->IsModified());
    for (const TOptionRow& row : rows) {
      SCOPED_TRACE(row.key);
      EXPECT_EQ(ClearForm(row, Stored(row.section, row.key)), Sample(row, 2).stored);
    }
    page.reset();

    // A new page shows what was written; a password again as the placeholder only.
    auto again = MakePage(id, Options());
    again->SetObject(nullptr);
    for (const TOptionRow& row : rows) {
      SCOPED_TRACE(row.key);
      EXPECT_EQ(Shown(*again, row),
                row.kind == TRowKind::kPassword ? Sample(row, 1).shown : Sample(row, 2).shown);
    }
    EXPECT_FALSE(again->IsModified());
  }
  EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
}

// The values no row holds, read, shown, changed and written back the same way.
TEST_P(RoundTripTest, ExtraValuesAreReadShownAndWrittenBack) {
  Connect(GetParam());
  if (HasFatalFailure()) return;
  Put("Common", "DefaultAccess", "0");
  Put("Common", "RemoteHostTimeout", "2.25");
  Put("DUN", "DUN_Enabled", "1");
  Put("DUN", "DUN_AutoDisconnectTime", "5400");
  Put("DUN", "DUN_Connection", "isp-b");

  TProtocolOptionsPage protocol(Options());
  protocol.SetObject(nullptr);
  EXPECT_FALSE(protocol.RightBoxes()[0]->isChecked());
  EXPECT_EQ(protocol.RemoteDays()->text(), QStringLiteral("2"));
  EXPECT_EQ(protocol.RemoteTime()->text(), QStringLiteral("06.00.00"));
  protocol.RightBoxes()[0]->setChecked(true);
  protocol.RightBoxes()[8]->setChecked(true);
  protocol.RemoteDays()->setText(QStringLiteral("3"));
  ASSERT_TRUE(protocol.Apply());
  EXPECT_EQ(Stored("Common", "DefaultAccess"), "257");
  EXPECT_EQ(Stored("Common", "RemoteHostTimeout"), "3.25");

  TNetworkingOptionsPage networking(Options(), [] {
    return std::vector<std::string>{"isp-a", "isp-b"};
  });
  networking.SetObject(nullptr);
  EXPECT_TRUE(networking.DialUpButton()->isChecked());
  EXPECT_EQ(networking.ConnectionCombo()->currentText(), QStringLiteral("isp-b"));
  auto [value, unit] = networking.SecondsControls("DUN_AutoDisconnectTime");
  EXPECT_EQ(value->text(), QStringLiteral("90"));
  EXPECT_EQ(unit->currentText(), QStringLiteral("Minutes"));
  networking.ConnectionCombo()->setCurrentIndex(0);
  value->setText(QStringLiteral("2"));
  unit->setCurrentIndex(0);
  networking.LanButton()->setChecked(true);
  ASSERT_TRUE(networking.Apply());
  EXPECT_EQ(Stored("DUN", "DUN_Enabled"), "0");
  EXPECT_EQ(Stored("DUN", "DUN_AutoDisconnectTime"), "7200");
  EXPECT_EQ(Stored("DUN", "DUN_Connection"), "isp-a");
  EXPECT_FALSE(networking.IsModified());
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTripTest, ::testing::Values(TMode::kExclusive, TMode::kRemote),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

}  // namespace
}  // namespace quillon::pages
