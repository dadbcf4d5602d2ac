// A domain's users page over a demo folder: every tab of the user editor saves what it shows,
// read back through the store.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

#include <gtest/gtest.h>

#include "editing/containers/packed_values.h"
#include "editing/grid_qt/rulezzz_meter.h"
#include "mailtools/sieve/sieve_script.h"
#include "model/folder.h"
#include "page_fixture.h"
#include "pages/mailboxes/biometric.h"
#include "pages/mailboxes/contents_box.h"
#include "pages/mailboxes/quotas.h"
#include "pages/mailboxes/user_rows.h"
#include "pages/mailboxes/users_page.h"

namespace quillon::pages {
namespace {

// Indexes of the user panel's tabs in their order, as passed to Tabs()->setCurrentIndex.
enum TTab { kBasic, kAdvanced, kMembership, kReferral, kSieve, kQuotas };

// Each test opens a users page over example.com, fully loaded.
class UsersPageTest : public testing::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    domain_ = StoredDomain("example.com");
    ASSERT_TRUE(domain_);
    page_ = MakePage();
  }
  void TearDown() override {
    page_.reset();
    domain_.reset();
    ServerFolderTest::TearDown();
  }

  // Also used on its own to build a second page after a test changes what pages take at
  // construction.
  std::unique_ptr<TUsersPage> MakePage() {
    auto page = std::make_unique<TUsersPage>(drivers_);
    page->SetHost(&host_);
    testing::OpenFully(*page, domain_.get());
    return page;
  }
  TUserPanel& Panel() { return page_->Panel(); }
  void Select(const std::string& name) {
    ASSERT_TRUE(page_->Grid().FindRow(kUserName, name)) << name;
    page_->Grid().NotifyItemFocus();
  }
  TRefHolder<TUser> Stored(const std::string& name) { return StoredUser("example.com", name); }
  // Writes fields of a stored user straight into the store.
  void StoreFields(const std::string& name, const std::vector<uint8_t>& changes) {
    TRefHolder<TUsers> users(StoredDomain("example.com")->OpenUsers());
    ASSERT_TRUE(users->Update(changes.data(), name));
  }

  TRefHolder<TDomain> domain_;
  std::unique_ptr<TUsersPage> page_;
};

TEST_F(UsersPageTest, ANewUserGetsTheInboxTheWeightsAndItsPassword) {
  page_->Execute(TPageAction::Add);
  EXPECT_EQ(Panel().InboxEdit()->text(), "INBOX");
  // A new user starts with the inbox "INBOX", both sending meters at 4 and the first type button.
  EXPECT_EQ(Panel().LocalMeter()->Value(), 4);
  EXPECT_EQ(Panel().RelayMeter()->Value(), 4);
  EXPECT_TRUE(Panel().TypeButton(0)->isChecked());
  Panel().NameEdit()->setText("zoe");
  Panel().PasswordEdit()->setText("s3cret");
  Panel().ConfirmEdit()->setText("s3cret");
  Panel().FullNameEdit()->setText("Zoe Zimmer");
  ASSERT_TRUE(page_->Apply());

  TRefHolder<TUser> zoe = Stored("zoe");
  ASSERT_TRUE(zoe);
  EXPECT_EQ(zoe->Inbox(), "INBOX");
  EXPECT_EQ(zoe->InitialInbox(), "INBOX");
  EXPECT_EQ(zoe->SendingRights(), TUser::kDefaultSendingRights);
  EXPECT_EQ(zoe->Password(), "s3cret");
  EXPECT_EQ(zoe->Type(), TUser::kOrdinary);
  EXPECT_EQ(zoe->FullName(), "Zoe Zimmer");
  EXPECT_EQ(zoe->AuthMethod(), 0);
  // Its folders are its own under a new name too.
  {
    // A folder created under the first name must still be found after the rename below, so the
    // folders move with the user.
    TRefHolder<TFolders> folders(zoe->OpenFolders());
    ASSERT_TRUE(folders);
    TWriteOperation write(*folders);
    ASSERT_TRUE(TRefHolder<TFolder>(folders->CreateFolder(1, "Work")));
  }
  Panel().NameEdit()->setText("zed");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TFolders> folders(Stored("zed")->OpenFolders());
  ASSERT_TRUE(folders);
  TReadOperation read(*folders);
  EXPECT_TRUE(TRefHolder<TFolder>(folders->FindFolder("Work")));
}

TEST_F(UsersPageTest, AStoredPasswordIsNeverShownAndStaysUnlessRetyped) {
  Select("alice");
  // The stored password is never put into the edits; both show the placeholder text.
  EXPECT_EQ(Panel().PasswordEdit()->text().toStdString(), kPasswordPlaceholder);
  EXPECT_EQ(Panel().ConfirmEdit()->text().toStdString(), kPasswordPlaceholder);
  Panel().FullNameEdit()->setText("Alice A. Archer");
  // Leaving the placeholder untouched keeps the stored password while other fields change.
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored("alice")->Password(), "password");
  EXPECT_EQ(Stored("alice")->FullName(), "Alice A. Archer");

  Panel().PasswordEdit()->setText("new one");
  Panel().ConfirmEdit()->setText("new ONE");
  // Mismatched entries are refused with one message, the Basic tab is brought forward and the old
  // password stays.
  EXPECT_FALSE(page_->Apply());
  EXPECT_EQ(confirmations_.messages,
            std::vector<std::string>{"The password was not correctly confirmed"});
  EXPECT_EQ(Panel().Tabs()->currentIndex(), kBasic);
  EXPECT_EQ(Stored("alice")->Password(), "password");

  Panel().ConfirmEdit()->setText("new one");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored("alice")->Password(), "new one");
  // After a successful save the edits go back to the placeholder.
  EXPECT_EQ(Panel().PasswordEdit()->text().toStdString(), kPasswordPlaceholder);
}

TEST_F(UsersPageTest, ASieveScriptIsCompiledOrRefusedWithItsPlace) {
  const std::string original = Stored("alice")->SieveSource();
  ASSERT_FALSE(original.empty());
  Select("alice");
  Panel().Tabs()->setCurrentIndex(kSieve);
  // The memo holds LF line ends while the store keeps CR LF, so the text is converted before
  // comparing.
  EXPECT_EQ(Panel().SieveEdit()->toPlainText().replace("\n", "\r\n").toStdString(), original);
  EXPECT_FALSE(Panel().IsModified()) << "showing the script is no change";

  const std::string broken = "require [\"fileinto\"];\nif header :contains \"Subject\" {\n";
  Panel().Tabs()->setCurrentIndex(kBasic);
  // Leaving the Sieve tab and coming back before editing; the broken text is then left on the tab
  // when switching to Basic.
  Panel().Tabs()->setCurrentIndex(kSieve);
  Panel().SieveEdit()->setPlainText(QString::fromStdString(broken));
  Panel().Tabs()->setCurrentIndex(kBasic);
  EXPECT_FALSE(page_->Apply());
  // The memo's lines reach the compiler with CR LF, as the server keeps them.
  EXPECT_EQ(confirmations_.messages,
            std::vector<std::string>{"2:32 Key-list expected but \"{\" found"});
  // A refused script brings the Sieve tab back; the page stays modified and the stored script is
  // unchanged.
  EXPECT_EQ(Panel().Tabs()->currentIndex(), kSieve);
  EXPECT_TRUE(page_->IsModified());
  EXPECT_EQ(Stored("alice")->SieveSource(), original);

  const std::string good = "if size :over 100K {\r\n  discard;\r\n}\r\n";
  Panel().SieveEdit()->setPlainText(QString::fromStdString(good));
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> alice = Stored("alice");
  EXPECT_EQ(alice->SieveSource(), good);
  // The stored compiled form must equal the stored form of this source compiled afresh.
  EXPECT_EQ(alice->SieveCompiled(), sieve::StoredSieveFilter(sieve::CompileSieve(good).code));
}

TEST_F(UsersPageTest, AnUnchangedScriptIsNeitherCompiledNorWritten) {
  {
    TRefHolder<TUser> alice = Stored("alice");
    // "marker" stands as the compiled form; it survives only if the page does not recompile an
    // unedited script.
    ASSERT_TRUE(alice->WriteSieve("keep;", "marker"));
  }
  testing::OpenFully(*page_, domain_.get());
  Select("alice");
  Panel().Tabs()->setCurrentIndex(kSieve);
  // Viewing the script and leaving the tab is no edit, so only the comment is written.
  Panel().Tabs()->setCurrentIndex(kAdvanced);
  Panel().CommentEdit()->setPlainText("Looked at the filter");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored("alice")->SieveCompiled(), "marker");
  EXPECT_EQ(Stored("alice")->Comment(), "Looked at the filter");
}

TEST_F(UsersPageTest, ARenamedUserKeepsSavingUnderItsNewNameWithItsFolders) {
  Select("alice");
  Panel().NameEdit()->setText("alicia");
  ASSERT_TRUE(page_->Apply());
  EXPECT_FALSE(Stored("alice"));
  ASSERT_TRUE(Stored("alicia"));
  Panel().FullNameEdit()->setText("Alicia Archer");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> alicia = Stored("alicia");
  EXPECT_EQ(alicia->FullName(), "Alicia Archer");
  TRefHolder<TFolders> folders(alicia->OpenFolders());
  ASSERT_TRUE(folders);
  TReadOperation read(*folders);
  EXPECT_GT(folders->RecordCount(), 1);

  // Renaming onto another user is refused.
  Panel().NameEdit()->setText("BOB");
  EXPECT_FALSE(page_->Apply());
  EXPECT_EQ(confirmations_.messages, std::vector<std::string>{"Name must be unique"});
}

TEST_F(UsersPageTest, TheTypeColumnChangesEverySelectedUser) {
  TDataGrid& grid = page_->Grid();
  ASSERT_TRUE(grid.FindRow(kUserName, "alice"));
  // Selects alice and the two rows after her, then sets column 2 on one of them; value 2 reaches
  // every selected user as the aliases type.
  grid.MoveTo(grid.ItemIndex() + 2, kShift);
  ASSERT_EQ(grid.SelCount(), 3);
  const int row = grid.ItemIndex();
  ASSERT_TRUE(grid.StartEdit(row, 2, TCellRect{0, 0, 100, 20}));
  grid.ActiveEditor()->Control()->SetNumber(2);
  grid.FinishEdit();
  ASSERT_TRUE(page_->Apply());
  for (const int r : grid.SelectedRows()) {
    const std::string name = grid.RowItem(r).GetStr(kUserName);
    EXPECT_EQ(Stored(name)->Type(), TUser::kAliasesType) << name;
  }
}

TEST_F(UsersPageTest, AnAuthenticationMethodNotOfferedStaysUntilAnotherIsPicked) {
  // Method 5 has no entry in the combo, so the combo shows no selection (index -1).
  StoreFields("bob", TBlockBuilder().Int(TUser::kAuthMethod, 5).Build());
  testing::OpenFully(*page_, domain_.get());
  Select("bob");
  EXPECT_EQ(Panel().AuthCombo()->currentIndex(), -1);
  Panel().FullNameEdit()->setText("Robert Baker");
  // Saving other fields keeps the unlisted method; only picking an entry replaces it, here index 2
  // stored as method 2.
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored("bob")->AuthMethod(), 5);
  Panel().AuthCombo()->setCurrentIndex(2);
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored("bob")->AuthMethod(), 2);
}

TEST_F(UsersPageTest, GroupsOfAUserAreChosenOnTheMembershipTab) {
  Select("alice");
  Panel().Tabs()->setCurrentIndex(kMembership);
  QTreeWidget* out = Panel().GroupsOut();
  QTreeWidget* in = Panel().GroupsIn();
  ASSERT_EQ(in->topLevelItemCount(), 1);
  EXPECT_EQ(in->topLevelItem(0)->text(0), "Staff");
  // Add stays disabled until a group is selected in the out list.
  EXPECT_FALSE(Panel().AddGroupButton()->isEnabled());
  out->findItems("Administrators", Qt::MatchExactly).front()->setSelected(true);
  EXPECT_TRUE(Panel().AddGroupButton()->isEnabled());
  Panel().AddGroupButton()->click();
  in->findItems("Staff", Qt::MatchExactly).front()->setSelected(true);
  Panel().RemoveGroupButton()->click();
  Panel().GroupMatesCheck()->setChecked(true);
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> alice = Stored("alice");
  ASSERT_EQ(alice->GroupList().Count(), 1);
  // After swapping Staff for Administrators the user belongs to one group, the one with id 1.
  EXPECT_EQ(alice->GroupList().Value(0), 1);
  EXPECT_TRUE(alice->Flag(TUser::kGroupMatesOnly));
}

TEST_F(UsersPageTest, ListMembersAndAliasesAreStoredInTheirAsciiForm) {
  Select("staff");
  EXPECT_TRUE(Panel().TypeButton(1)->isChecked());
  EXPECT_EQ(Panel().TypePages()->currentIndex(), 1);
  // Members typed with "; " are stored joined by ", ", and a Unicode address is stored in its
  // ASCII form.
  Panel().ListAddressesEdit()->setPlainText(
      QString::fromUtf8("alice@example.com; юля@пример.test"));
  Panel().ListOwnerEdit()->setText("carol@example.com");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> staff = Stored("staff");
  EXPECT_EQ(staff->MailList(), "alice@example.com, xn--k1a1be@xn--e1afmkfd.test");
  EXPECT_EQ(staff->MailListOwner(), "carol@example.com");
  EXPECT_EQ(staff->Type(), TUser::kMailListType);

  Select("info");
  // Each user type has its own page in TypePages: index 1 for the list, index 2 for the aliases.
  EXPECT_EQ(Panel().TypePages()->currentIndex(), 2);
  Panel().AliasAddressesEdit()->setPlainText("contact, sales, support");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored("info")->Aliases(), "contact, sales, support");
}

TEST_F(UsersPageTest, AdvancedAddressesAndCommentsAreStored) {
  Select("bob");
  Panel().CcInEdit()->setPlainText("archive@example.com");
  Panel().CcOutEdit()->setPlainText("audit@example.com, boss@example.org");
  Panel().CommentEdit()->setPlainText("Copies go\nto the archive");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> bob = Stored("bob");
  EXPECT_EQ(bob->CcIn(), "archive@example.com");
  EXPECT_EQ(bob->CcOut(), "audit@example.com, boss@example.org");
  // The memo's LF line ends are stored as CR LF.
  EXPECT_EQ(bob->Comment(), "Copies go\r\nto the archive");
}

TEST_F(UsersPageTest, ExpirationAndSendingRightsReachTheRecord) {
  Select("carol");
  Panel().ExpiresCheck()->setChecked(true);
  Panel().ExpirationEdit()->setDate(QDate(2030, 1, 2));
  Panel().SendingRightsBox()->setChecked(true);
  Panel().LocalMeter()->SetValue(-2);
  Panel().RelayMeter()->SetValue(1);
  Panel().HardwareAuthCheck()->setChecked(true);
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> carol = Stored("carol");
  EXPECT_TRUE(carol->Flag(TUser::kExpirationEnabled));
  EXPECT_EQ(carol->Expiration(), 1893542400);
  EXPECT_TRUE(carol->Flag(TUser::kSendingRightsSet));
  // The local meter's index fills the low part and the relay meter's index is added times 8.
  EXPECT_EQ(carol->SendingRights(), MeterToIndex(-2) + 8 * MeterToIndex(1));
  EXPECT_TRUE(carol->Flag(TUser::kHardwareAuth));
  EXPECT_TRUE(carol->Flag(TUser::kPasswordScrambled));
  // Hardware authentication also sets the scrambled-password flag, and the password reads back
  // unchanged.
  EXPECT_EQ(carol->Password(), "password");
}

TEST_F(UsersPageTest, QuotasAreShownInKilobytesAndStoredInBytes) {
  Select("alice");
  TQuotaTab& quotas = *Panel().Quotas();
  EXPECT_TRUE(quotas.Switch(TQuota::kAccountSize)->isChecked());
  // 100000 bytes are shown by integer division as 97 KB.
  EXPECT_EQ(quotas.Value(TQuota::kAccountSize)->text(), QString::number(100000 / 1024));
  EXPECT_EQ(quotas.Value(TQuota::kMessageCount)->text(), "5000");
  quotas.Value(TQuota::kMessageCount)->setText("7000");
  quotas.Switch(TQuota::kIncomingMessageSize)->setChecked(true);
  quotas.Value(TQuota::kIncomingMessageSize)->setText("10");
  ASSERT_TRUE(page_->Apply());
  const TQuota stored = Stored("alice")->Quota();
  EXPECT_EQ(stored.Value(TQuota::kMessageCount), 7000u);
  EXPECT_TRUE(stored.Enabled(TQuota::kIncomingMessageSize));
  EXPECT_EQ(stored.Value(TQuota::kIncomingMessageSize), 10240u);
  // The untouched size is saved back from the shown 97 KB as 97 * 1024 bytes, so the remainder of
  // the division is dropped; 10 KB becomes 10240.
  EXPECT_EQ(stored.Value(TQuota::kAccountSize), 97u * 1024u);
}

TEST_F(UsersPageTest, AReferralUserStoresItsTarget) {
  page_->Execute(TPageAction::Add);
  Panel().NameEdit()->setText("ally");
  Panel().Tabs()->setCurrentIndex(kReferral);
  // A new user may choose its kind of contents; the choice is locked once it is saved.
  EXPECT_TRUE(Panel().Contents()->OwnContents()->isEnabled());
  Panel().Contents()->ReferralContents()->setChecked(true);
  // The users page asks the picker for depth 2, a user, and gets back a "user@domain" path.
  Panel().Contents()->record_picker = [](int depth, QWidget*) -> std::optional<std::string> {
    EXPECT_EQ(depth, 2);
    return "alice@example.org";
  };
  Panel().Contents()->ReferralButton()->click();
  EXPECT_EQ(Panel().Contents()->ReferralEdit()->text(), "alice@example.org");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> ally = Stored("ally");
  ASSERT_TRUE(ally);
  EXPECT_TRUE(ally->IsReferral());
  EXPECT_EQ(ally->ReferralTarget(), "alice@example.org");
  // An existing user's kind of contents is fixed.
  EXPECT_FALSE(Panel().Contents()->OwnContents()->isEnabled());
}

TEST_F(UsersPageTest, BiometricEnrolmentStoresTheCapturedRecord) {
  Select("bob");
  // A library that cannot be loaded gives one message and leaves the page unmodified.
  Panel().biometric_library = "/nonexistent/DKBioAPI.so";
  Panel().BiometricsButton()->click();
  EXPECT_EQ(confirmations_.messages, std::vector<std::string>{kBiometricLoadError});
  EXPECT_FALSE(page_->IsModified());

  Panel().biometric_library = QUILLON_BIOAPI_LIBRARY;
  Panel().BiometricsButton()->click();
  EXPECT_TRUE(page_->IsModified());
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TUser> bob = Stored("bob");
  EXPECT_TRUE(bob->HasLargeField());
  EXPECT_EQ(bob->ReadLargeField(TUser::kLargeField),
            std::string("QBIR\x01 stand-in fingerprint template"));
  // The captured record goes to the user's large field, and the grid row's biometric column turns
  // on.
  EXPECT_TRUE(page_->Grid().Selected()->GetBool(kUserHasBiometric));
}

TEST_F(UsersPageTest, DeletedUsersGoWithTheirFoldersOnlyWhenAsked) {
  // Starts as none, Cancel: the first Apply keeps bob; after a reload, an answer of true deletes
  // him.
  std::optional<std::vector<bool>> answer;
  page_->ask_delete_content = [&](const std::vector<std::u16string>& names) {
    EXPECT_EQ(names, std::vector<std::u16string>{u"bob"});
    return answer;
  };
  Select("bob");
  page_->Execute(TPageAction::Delete);
  ASSERT_TRUE(page_->Apply());
  EXPECT_TRUE(Stored("bob"));

  testing::OpenFully(*page_, domain_.get());
  Select("bob");
  page_->Execute(TPageAction::Delete);
  answer = std::vector<bool>{true};
  ASSERT_TRUE(page_->Apply());
  EXPECT_FALSE(Stored("bob"));
}

TEST_F(UsersPageTest, TheFoldersCommandHandsOverTheUsersFolders) {
  // The Folders action stays hidden when no opener is set.
  EXPECT_FALSE(page_->FoldersAction()->isVisible());
  std::vector<std::string> opened;
  SetFoldersOpener([&](TUser& user, TFolders& folders, QWidget*) {
    TReadOperation read(folders);
    opened.push_back(user.Name() + " " + std::to_string(folders.RecordCount() > 1));
  });
  // The page is built while the opener is set and keeps using it after the global is cleared.
  std::unique_ptr<TUsersPage> page = MakePage();
  SetFoldersOpener(nullptr);
  ASSERT_TRUE(page->Grid().FindRow(kUserName, "alice"));
  page->Grid().NotifyItemFocus();
  ASSERT_TRUE(page->FoldersAction()->isEnabled());
  page->FoldersAction()->trigger();
  // "1" says alice has more than one folder in the set handed over.
  EXPECT_EQ(opened, std::vector<std::string>{"alice 1"});
}

TEST_F(UsersPageTest, ALargeDomainShowsItsFirstRowsBeforeTheLoadEnds) {
  {
    TRefHolder<TUsers> users(domain_->OpenUsers());
    TWriteOperation write(*users);
    // 1000 extra users on top of the six already in the demo domain: 1006 rows in all.
    for (int i = 0; i < 1000; ++i) {
      const std::vector<uint8_t> block = TBlockBuilder()
                                             .Str(TUser::kName, "bulk" + std::to_string(1000 + i))
                                             .Int(TUser::kUserType, 1)
                                             .Build();
      ASSERT_TRUE(TRefHolder<TUser>(users->Insert(block.data())));
    }
  }
  auto page = std::make_unique<TUsersPage>(drivers_);
  // With 300 rows per step, SetObject reads only the first step, so the page is still loading.
  page->Loader().SetStepRows(300);
  page->SetObject(domain_.get());
  EXPECT_TRUE(page->Loading());
  const int first = page->Grid().Count();
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 300);
  // The first row is shown in the panel while the rest is read.
  ASSERT_NE(page->Grid().Selected(), nullptr);
  EXPECT_EQ(page->Panel().NameEdit()->text().toStdString(),
            page->Grid().Selected()->GetStr(kUserName));
  while (page->LoadStep()) {
  }
  EXPECT_FALSE(page->Loading());
  EXPECT_EQ(page->Grid().Count(), 1006);
}

}  // namespace
}  // namespace quillon::pages
