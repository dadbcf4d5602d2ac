// The details panel's working copy: taking up a record or a new one, ending an edit, reverting,
// and the question about invalid data when the panel is left.
#include "editing/frames/details_frame.h"

#include <gtest/gtest.h>

#include "editing/frames/tests/frames_fixture.h"

namespace quillon::testing {
namespace {

class DetailsFrameTest : public ::testing::Test {
 protected:
  DetailsFrameTest() {
    alice_.SetStr(kName, "alice");
    alice_.SetStored(true);
    bob_.SetStr(kName, "bob");
    bob_.SetStored(true);
  }
  TSepDataContainer alice_;
  TSepDataContainer bob_;
  UserDetails details_;
  ScriptedConfirmations confirmations_;
};

TEST_F(DetailsFrameTest, EditWorksOnACopyUntilTheEditEndsWithApply) {
  ASSERT_TRUE(details_.Edit(&alice_, nullptr));
  EXPECT_EQ(details_.name, "alice");
  EXPECT_FALSE(details_.IsNew());
  EXPECT_FALSE(details_.IsModified());
  EXPECT_TRUE(details_.WorkCopy()->Stored());
  details_.Type("alicia");
  EXPECT_EQ(alice_.GetStr(kName), "alice");
  details_.EndEdit(true);
  EXPECT_FALSE(details_.IsModified());
  EXPECT_EQ(alice_.GetStr(kName), "alice")
      << "the list page copies the working copy, not the panel";
  EXPECT_EQ(details_.ended, (std::vector<UserDetails::Ended>{{&alice_, false, true, "alicia"}}));
  // Ending an edit that changed nothing tells nobody.
  details_.EndEdit(true);
  EXPECT_EQ(details_.ended.size(), 1u);
}

TEST_F(DetailsFrameTest, NewStartsFromTheDefaultsNotStoredAndFocusesThePanel) {
  ASSERT_TRUE(details_.New(nullptr));
  EXPECT_TRUE(details_.IsNew());
  EXPECT_TRUE(details_.focused);
  EXPECT_EQ(details_.EditedRecord(), nullptr);
  EXPECT_EQ(details_.name, "new user");
  EXPECT_EQ(details_.WorkCopy()->GetInt(kQuota), 100);
  EXPECT_FALSE(details_.WorkCopy()->Stored());
  EXPECT_TRUE(details_.WorkCopy()->HasKey(FamilyKey(TKeyFamily::Bool, kStoredFlagKey)));
  details_.Type("carol");
  EXPECT_TRUE(details_.Apply());
  EXPECT_EQ(details_.ended, (std::vector<UserDetails::Ended>{{nullptr, true, true, "carol"}}));
}

TEST_F(DetailsFrameTest, RevertDropsTheChangesAndShowsTheRecordAgain) {
  details_.Edit(&alice_, nullptr);
  details_.Type("zed");
  details_.Revert();
  EXPECT_EQ(details_.name, "alice");
  EXPECT_FALSE(details_.IsModified());
  EXPECT_EQ(details_.EditedRecord(), &alice_);
  EXPECT_TRUE(details_.ended.empty());
}

TEST_F(DetailsFrameTest, AValidChangeGoesOutWithoutAQuestionWhenAnotherRecordIsTakenUp) {
  details_.Edit(&alice_, nullptr);
  details_.Type("alicia");
  EXPECT_TRUE(details_.IsSettled());
  ASSERT_TRUE(details_.Edit(&bob_, nullptr));
  EXPECT_EQ(confirmations_.asked, std::vector<std::string>{});
  EXPECT_EQ(details_.ended, (std::vector<UserDetails::Ended>{{&alice_, false, true, "alicia"}}));
  EXPECT_EQ(details_.name, "bob");
}

TEST_F(DetailsFrameTest, InvalidDataAsksWhetherToContinueEditing) {
  struct Case {
    const char* name;
    TAnswer answer;
    bool no_confirmations;
    bool moved_on;        // Edit of the other record went through
    std::string shown;    // what the panel shows afterwards
    size_t errors_shown;  // messages of the panel's validation
  } cases[] = {
      {"cancel stays on the record", TAnswer::Cancel, false, false, "", 0},
      {"yes shows the errors and stays", TAnswer::Yes, false, false, "", 1},
      {"no drops the change and moves on", TAnswer::No, false, true, "bob", 0},
      {"the question is asked with no confirmations on", TAnswer::Cancel, true, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserDetails details;
    ScriptedConfirmations confirmations;
    ScopedNoConfirmations setting(c.no_confirmations);
    confirmations.answers = {c.answer};
    details.Edit(&alice_, nullptr);
    details.Type("");
    EXPECT_FALSE(details.IsSettled());
    EXPECT_EQ(details.Edit(&bob_, nullptr), c.moved_on);
    EXPECT_EQ(confirmations.asked,
              std::vector<std::string>{"Validation error. Continue edit data?"});
    EXPECT_EQ(details.name, c.shown);
    EXPECT_EQ(details.IsModified(), !c.moved_on);
    EXPECT_EQ(confirmations.told.size(), c.errors_shown);
    EXPECT_TRUE(details.ended.empty()) << "invalid data never reaches the list";
    EXPECT_EQ(alice_.GetStr(kName), "alice");
  }
}

TEST_F(DetailsFrameTest, ClonesKeepTheRecordsClass) {
  // A grid row is a subclass of the container; the working copy must be of the same class so
  // that assigning it back keeps everything the row holds.
  struct Row : TSepDataContainer {
    std::unique_ptr<TDataContainer> NewInstance() const override { return std::make_unique<Row>(); }
  } row;
  row.SetStr(kName, "dave");
  details_.Edit(&row, nullptr);
  EXPECT_NE(dynamic_cast<Row*>(details_.WorkCopy()), nullptr);
}

}  // namespace
}  // namespace quillon::testing
