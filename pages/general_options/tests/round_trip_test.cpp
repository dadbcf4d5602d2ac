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

INSTANTIATE_TEST_SUITE_P(Modes, RoundTripTest, ::testing::Values(TMode::kExclusive, TMode::kRemote),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

}  // namespace
}  // namespace quillon::pages
