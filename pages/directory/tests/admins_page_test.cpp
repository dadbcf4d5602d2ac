// The global administrators page over a demo folder: administrators added, changed, renamed and
// deleted through the panel and read back through a new set; the masked password fields; the
// validation messages.
#include "pages/directory/admins_page.h"

#include <gtest/gtest.h>

#include <map>

#include "model/global_admin.h"
#include "pages/directory/tests/directory_fixture.h"

namespace quillon::pages::testing {
namespace {

// StoredAdmins reads every administrator back through a new set opened on the same drivers, so the
// map shows what Apply has written and not what the page holds.
class AdminsPageTest : public PageTest<TGlobalAdminsPage, TGlobalAdmins, OpenGlobalAdmins> {
 protected:
  // Name to password, in clear.
  std::map<std::string, std::string> StoredAdmins() {
    std::map<std::string, std::string> admins;
    ForEachStored([&](TGlobalAdmin& admin) { admins[admin.Name()] = admin.Password(); });
    return admins;
  }
  TAdminPanel& Panel() { return page_->Panel(); }
  void EnterPassword(const char* password, const char* confirmation) {
    Panel().PasswordEdit()->setText(QString::fromLatin1(password));
    // Both fields are filled so a case can make them agree or differ; QString::fromLatin1 is
    // enough because every password in these tests is plain ASCII.
    Panel().ConfirmEdit()->setText(QString::fromLatin1(confirmation));
  }
};

TEST_F(AdminsPageTest, AdministratorsAddedChangedRenamedAndDeletedReachTheStore) {
  using Admins = std::map<std::string, std::string>;
  // The demo folder starts with one administrator, "admin", whose password is also "admin".
  ASSERT_EQ(StoredAdmins(), (Admins{{"admin", "admin"}}));

  page_->Execute(TPageAction::Add);
  EXPECT_EQ(Focus(), Panel().NameEdit());
  Panel().NameEdit()->setText("ops");
  EnterPassword("s3cret", "s3cret");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredAdmins(), (Admins{{"admin", "admin"}, {"ops", "s3cret"}}));

  // Renamed with the password fields left alone: the record stored under the old name, with its
  // password; a second change before any new load goes to the new name.
  Take("admin");
  Panel().NameEdit()->setText("root");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredAdmins(), (Admins{{"ops", "s3cret"}, {"root", "admin"}}));
  EnterPassword("n3w", "n3w");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredAdmins(), (Admins{{"ops", "s3cret"}, {"root", "n3w"}}));

  Take("ops");
  page_->Execute(TPageAction::Delete);
  EXPECT_EQ(StoredAdmins().count("ops"), 1u) << "nothing is deleted before Apply";
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredAdmins(), (Admins{{"root", "n3w"}}));
  EXPECT_FALSE(page_->IsModified());
  // No step of the test made the page show a message through the confirmation service.
  EXPECT_TRUE(confirmations_.told.empty());
}

TEST_F(AdminsPageTest, ARowTakenUpShowsItsPasswordMaskedInBothFields) {
  Take("admin");
  EXPECT_EQ(Panel().NameEdit()->text(), QStringLiteral("admin"));
  for (QLineEdit* edit : {Panel().PasswordEdit(), Panel().ConfirmEdit()}) {
    EXPECT_EQ(edit->text(), QStringLiteral("admin"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  }
  EXPECT_FALSE(page_->IsModified());
}

TEST_F(AdminsPageTest, NamesAndConfirmationsAreCheckedBeforeAnythingIsSaved) {
  // Another administrator to collide with.
  {
    // ops is written straight into the page's set under a write operation; the SetObject at the
    // start of each case reloads the page, so it lists ops as well.
    TWriteOperation write(*set_);
    const std::vector<uint8_t> block = TBlockBuilder().Str(TGlobalAdmin::kName, "ops").Build();
    TRefHolder<TGlobalAdmin> stored(set_->Insert(block.data()));
    ASSERT_TRUE(stored);
  }
  // The table shows that "ADMIN" collides with "admin" regardless of case, that "Secret" against
  // "secret" must match exactly, and that a changed password with an empty confirmation is refused
  // for an existing row too. The one saved case is last, so every refused case still finds only
  // admin and ops in the store.
  struct Case {
    const char* row;  // nullptr: a new administrator
    const char* name;
    const char* password;
    const char* confirmation;
    const char* message;  // nullptr: saved
    bool focus_on_password;
  } cases[] = {
      {nullptr, "", "p", "p", kNameEmpty, false},
      {"admin", "ops", "admin", "admin", kNameNotUnique, false},
      {nullptr, "ADMIN", "p", "p", kNameNotUnique, false},
      {nullptr, "guest", "Secret", "secret", kPasswordNotConfirmed, true},
      {"admin", "admin", "new", "", kPasswordNotConfirmed, true},
      {nullptr, "guest", "p", "p", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row ? c.row : "new") + " -> " + c.name);
    // Reloading drops whatever the previous case left unsaved.
    page_->SetObject(set_.get());
    confirmations_.told.clear();
    if (c.row != nullptr) {
      Take(c.row);
    } else {
      page_->Execute(TPageAction::Add);
    }
    Panel().NameEdit()->setText(QString::fromLatin1(c.name));
    EnterPassword(c.password, c.confirmation);

    const bool saved = page_->Apply();
    if (c.message == nullptr) {
      EXPECT_TRUE(saved);
      EXPECT_TRUE(confirmations_.told.empty());
      EXPECT_EQ(StoredAdmins()[c.name], c.password);
    } else {
      EXPECT_FALSE(saved);
      EXPECT_EQ(confirmations_.told, std::vector<std::string>{c.message});
      // A name error puts the focus back in the name field, a confirmation error in the password
      // field.
      EXPECT_EQ(Focus(), c.focus_on_password ? Panel().PasswordEdit() : Panel().NameEdit());
      EXPECT_EQ(StoredNames(), (std::vector<std::string>{"admin", "ops"}));
    }
  }
}

// Editing the name cell of the grid goes through the same uniqueness check: "Admin" collides with
// "admin" regardless of case, the message is shown once, and the row keeps "ops".
TEST_F(AdminsPageTest, ANameEditedInPlaceIsCheckedToo) {
  page_->Execute(TPageAction::Add);
  Panel().NameEdit()->setText("ops");
  ASSERT_TRUE(page_->Apply());
  Take("ops");
  TDataGrid& grid = page_->Grid();
  const int row = grid.ItemIndex();
  ASSERT_TRUE(page_->GridWidget()->EditCell(row, 0));
  // The cell editor opened by EditCell is looked up as a QLineEdit child of the grid widget.
  auto* editor = page_->GridWidget()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Admin"));
  grid.FinishEdit();
  EXPECT_EQ(confirmations_.told, std::vector<std::string>{kNameNotUnique});
  EXPECT_EQ(grid.RowItem(grid.ItemIndex()).GetStr(kAdminName), "ops");
}

}  // namespace
}  // namespace quillon::pages::testing
