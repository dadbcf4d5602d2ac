// The domains page over a demo folder: what its tabs save reaches the store, renames and
// deletions reach the window, and invalid domains stay unsaved with their message.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include <gtest/gtest.h>

#include "editing/containers/packed_values.h"
#include "page_fixture.h"
#include "pages/general_options/proto_add_ports.h"
#include "pages/mailboxes/contents_box.h"
#include "pages/mailboxes/domain_rows.h"
#include "pages/mailboxes/domains_page.h"
#include "pages/mailboxes/quotas.h"
#include "pages/mailboxes/record_dialogs.h"

namespace quillon::pages {
namespace {

// Each test builds a fresh domains page over the demo folder's domains, fully loaded, with host_
// recording the window events it reports.
class DomainsPageTest : public testing::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    // The same set object is handed to OpenFully again whenever a test reloads the page to drop
    // unsaved edits.
    domains_.reset(OpenDomains(drivers_));
    ASSERT_TRUE(domains_);
    page_ = std::make_unique<TDomainsPage>(drivers_);
    page_->SetHost(&host_);
    testing::OpenFully(*page_, domains_.get());
  }
  // The page goes before the set it shows, and both before the server folder is disconnected.
  void TearDown() override {
    page_.reset();
    domains_.reset();
    ServerFolderTest::TearDown();
  }

  TDomainPanel& Panel() { return page_->Panel(); }
  // FindRow moves the grid to the matching row; NotifyItemFocus then loads that row into the
  // panel.
  void Select(const std::string& name) {
    ASSERT_TRUE(page_->Grid().FindRow(kDomainName, name)) << name;
    page_->Grid().NotifyItemFocus();
  }
  // Only starts a new row and types its name; nothing is saved until Apply.
  void AddDomain(const QString& name) {
    page_->Execute(TPageAction::Add);
    Panel().NameEdit()->setText(name);
  }
  // Looks rows up by protocol index rather than position, because not every protocol has a row on
  // the tab.
  const TDomainPanel::TProtocolRow& Row(int index) {
    for (const auto& row : Panel().ProtocolRows())
      if (row.index == index) return row;
    throw std::logic_error("no row");
  }

  TRefHolder<TDomains> domains_;
  std::unique_ptr<TDomainsPage> page_;
};

TEST_F(DomainsPageTest, ANewDomainIsStoredWithItsDefaultsAndReachesTheTree) {
  AddDomain(QString::fromUtf8("пример.test"));
  EXPECT_EQ(Panel().AdminAliasesEdit()->text().toStdString(), kDefaultAdminAliases);
  ASSERT_TRUE(page_->Apply());

  // The stored key is the ASCII form of the Unicode name typed above.
  const std::string ascii = "xn--e1afmkfd.test";
  TRefHolder<TDomain> stored = StoredDomain(ascii);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->AdminAliases(), kDefaultAdminAliases);
  for (int i = 0; i < kProtocolCount; ++i) {
    SCOPED_TRACE(kProtocols[i].name);
    // HTTP and HTTPS have no row on the tab and are enabled all the same.
    EXPECT_TRUE(stored->IsProtocolEnabled(i));
    EXPECT_EQ(stored->ProtocolPort(i), kProtocols[i].default_port);
    EXPECT_EQ(stored->ProtocolAddr(i), 0u);
  }
  EXPECT_TRUE(stored->Flag(TDomain::kEtrnEnabled));
  EXPECT_TRUE(stored->Flag(TDomain::kAtrnEnabled));
  EXPECT_TRUE(stored->Flag(TDomain::kEtrnNeedsAuth));
  EXPECT_FALSE(stored->IsReferral());
  // Exactly one event: adding reports the domain once under its stored name.
  EXPECT_EQ(host_.events, std::vector<std::string>{"added " + ascii});
  // Shown in its display form; its users can be opened.
  const int row = page_->Grid().RowOf(page_->Grid().Selected());
  EXPECT_EQ(page_->Grid().CellText(row, 0), u"пример.test");
  TRefHolder<TUsers> users(stored->OpenUsers());
  EXPECT_TRUE(users);
}

// The second Apply must update the renamed record: it adds no event, so it is neither another
// rename nor an add.
TEST_F(DomainsPageTest, ARenamedDomainKeepsSavingUnderItsNewName) {
  Select("example.org");
  Panel().NameEdit()->setText("renamed.test");
  ASSERT_TRUE(page_->Apply());
  EXPECT_FALSE(StoredDomain("example.org"));
  ASSERT_TRUE(StoredDomain("renamed.test"));
  EXPECT_EQ(host_.events, std::vector<std::string>{"renamed example.org renamed.test"});

  Panel().CommentEdit()->setText("Second save");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredDomain("renamed.test")->Description(), "Second save");
  EXPECT_EQ(host_.events.size(), 1u);
}

TEST_F(DomainsPageTest, EveryTypeSavesItsOwnPanel) {
  Select("example.com");
  // Type index 2 saves the ETRN and ATRN masks and switches, index 3 the redirect fields, index 0
  // the admin address; each Apply stores only what the chosen type's panel shows.
  Panel().TypeCombo()->setCurrentIndex(2);
  Panel().EtrnMasksEdit()->setText("10.0.0.*");
  Panel().AtrnMasksEdit()->setText("10.1.*.*");
  Panel().EtrnCheck()->setChecked(false);
  Panel().EtrnAuthCheck()->setChecked(false);
  Panel().AtrnCheck()->setChecked(true);
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TDomain> etrn = StoredDomain("example.com");
  EXPECT_EQ(etrn->DomainType(), 2);
  EXPECT_EQ(etrn->EtrnMasks(), "10.0.0.*");
  EXPECT_EQ(etrn->AtrnMasks(), "10.1.*.*");
  EXPECT_FALSE(etrn->Flag(TDomain::kEtrnEnabled));
  EXPECT_FALSE(etrn->Flag(TDomain::kEtrnNeedsAuth));
  EXPECT_TRUE(etrn->Flag(TDomain::kAtrnEnabled));

  Panel().TypeCombo()->setCurrentIndex(3);
  Panel().RedirectEdit()->setText(QString::fromUtf8("почта.test"));
  Panel().RedirectHostEdit()->setText("relay.test");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TDomain> redirect = StoredDomain("example.com");
  EXPECT_EQ(redirect->DomainType(), 3);
  // The redirect domain is stored in its ASCII form, while the relay host name is stored as typed.
  EXPECT_EQ(redirect->RedirectHost(), "xn--80a1acny.test");
  EXPECT_EQ(redirect->RedirectHostName(), "relay.test");

  Panel().TypeCombo()->setCurrentIndex(0);
  Panel().AdminEmailEdit()->setText("boss@example.com");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredDomain("example.com")->AdminAddress(), "boss@example.com");
}

TEST_F(DomainsPageTest, TheTypeColumnChangesEverySelectedDomain) {
  TDataGrid& grid = page_->Grid();
  grid.SelectRow(0);
  // Shift-move from row 0 to row 2 selects three rows; the value set in column 1 of one row is
  // then given to all three.
  grid.MoveTo(2, kShift);
  ASSERT_EQ(grid.SelCount(), 3);
  ASSERT_TRUE(grid.StartEdit(0, 1, TCellRect{0, 0, 100, 20}));
  grid.ActiveEditor()->Control()->SetNumber(1);
  grid.FinishEdit();
  ASSERT_TRUE(page_->Apply());
  for (const char* name : {"example.com", "example.org", "example.net"})
    EXPECT_EQ(StoredDomain(name)->DomainType(), 1) << name;
}

TEST_F(DomainsPageTest, AdvancedChoicesReachTheFlagWord) {
  Select("example.net");
  Panel().Tabs()->setCurrentIndex(3);
  Panel().RedirectUnknown()->setChecked(true);
  EXPECT_TRUE(Panel().UnknownRedirectEdit()->isEnabled());
  Panel().UnknownRedirectEdit()->setText("catch@example.net");
  // Where an existing domain's users live is fixed.
  EXPECT_FALSE(Panel().Contents()->OwnContents()->isEnabled());
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TDomain> stored = StoredDomain("example.net");
  EXPECT_TRUE(stored->Flag(TDomain::kRedirectUnknownUsers));
  EXPECT_FALSE(stored->Flag(TDomain::kUnknownUsersRemote));
  EXPECT_EQ(stored->RedirectAddress(), "catch@example.net");

  // The two unknown-user choices exclude each other: picking the remote one clears the redirect
  // flag.
  Panel().UnknownRemote()->setChecked(true);
  ASSERT_TRUE(page_->Apply());
  stored = StoredDomain("example.net");
  EXPECT_TRUE(stored->Flag(TDomain::kUnknownUsersRemote));
  EXPECT_FALSE(stored->Flag(TDomain::kRedirectUnknownUsers));
  // Bits the editor does not own are written as 0, the protocol bits as shown.
  EXPECT_EQ(static_cast<uint32_t>(stored->Flags()) & 0x01FFF800u, 0u);
}

TEST_F(DomainsPageTest, AReferralDomainStoresItsTarget) {
  AddDomain("alias.test");
  Panel().Contents()->ReferralContents()->setChecked(true);
  // Stands in for the picker dialog so no modal window opens; the domains page asks for depth 1, a
  // domain.
  Panel().Contents()->record_picker = [](int depth, QWidget*) -> std::optional<std::string> {
    EXPECT_EQ(depth, 1);
    return "example.com";
  };
  Panel().Contents()->ReferralButton()->click();
  EXPECT_EQ(Panel().Contents()->ReferralEdit()->text(), "example.com");
  ASSERT_TRUE(page_->Apply());
  TRefHolder<TDomain> stored = StoredDomain("alias.test");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->IsReferral());
  EXPECT_EQ(stored->ReferralTarget(), "example.com");
  // The referral leads to the users of its target.
  TRefHolder<TUsers> users(stored->OpenUsers());
  ASSERT_TRUE(users);
  TReadOperation read(*users);
  EXPECT_TRUE(users->Exists("staff"));
}

TEST_F(DomainsPageTest, QuotasAreShownInKilobytesAndStoredInBytes) {
  Select("example.com");
  TQuotaTab& quotas = *Panel().Quotas();
  quotas.Switch(TQuota::kAccountSize)->setChecked(true);
  // 2048 is typed in KB and stored as 2048 * 1024 bytes; the recipients limit is a count and is
  // stored unscaled.
  quotas.Value(TQuota::kAccountSize)->setText("2048");
  quotas.Switch(TQuota::kRecipientsPerMessage)->setChecked(true);
  quotas.Value(TQuota::kRecipientsPerMessage)->setText("50");
  // A limit whose switch is off has its value field disabled and is saved as off.
  EXPECT_FALSE(quotas.Value(TQuota::kMessageCount)->isEnabled());
  ASSERT_TRUE(page_->Apply());
  const TQuota stored = StoredDomain("example.com")->Quota();
  EXPECT_TRUE(stored.Enabled(TQuota::kAccountSize));
  EXPECT_EQ(stored.Value(TQuota::kAccountSize), 2048u * 1024u);
  EXPECT_TRUE(stored.Enabled(TQuota::kRecipientsPerMessage));
  EXPECT_EQ(stored.Value(TQuota::kRecipientsPerMessage), 50u);
  EXPECT_FALSE(stored.Enabled(TQuota::kMessageCount));

  // Reloading shows the stored bytes divided back into KB.
  testing::OpenFully(*page_, domains_.get());
  Select("example.com");
  EXPECT_EQ(quotas.Value(TQuota::kAccountSize)->text(), "2048");
  // A size that would not fit the stored bytes cannot be typed.
  QLineEdit* size = quotas.Value(TQuota::kAccountSize);
  size->setText("");
  // Typing key by key lets the edit refuse the seventh digit, leaving the six typed before it.
  QTest::keyClicks(size, "4194304");
  EXPECT_EQ(size->text(), "419430");
}

TEST_F(DomainsPageTest, GroupRightsAreGrantedOnThePermissionsTab) {
  Select("example.com");
  // The group lists are read only when the permissions tab is first shown.
  EXPECT_EQ(Panel().GroupsOut()->topLevelItemCount(), 0) << "filled only when shown";
  Panel().Tabs()->setCurrentIndex(2);
  QTreeWidget* out = Panel().GroupsOut();
  ASSERT_EQ(out->topLevelItemCount(), 3);
  out->findItems("Relays", Qt::MatchExactly).front()->setSelected(true);
  Panel().AddGroupButton()->click();
  QTreeWidget* in = Panel().GroupsIn();
  ASSERT_EQ(in->topLevelItemCount(), 1);
  in->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(Panel().RightCheck(4)->isEnabled());
  // Boxes 4 and 5 set bits 4 and 5 of the right mask; the row shows each granted right as its
  // letter at its position and "-" elsewhere.
  Panel().RightCheck(4)->click();  // E
  Panel().RightCheck(5)->click();  // O
  EXPECT_EQ(in->topLevelItem(0)->text(1), "----EO-");
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredDomain("example.com")->GroupAccess(),
            (std::vector<TGroupAccess>{{3, (1 << 4) | (1 << 5)}}));
}

TEST_F(DomainsPageTest, PortConflictsKeepTheDomainUnsaved) {
  // Another domain listens for POP3 on 10.0.0.200:110: an address whose last number is above
  // 127 is compared as the unsigned value it is.
  {
    // Rewrites example.org's bindings straight into the store, through a fresh set, so the page
    // sees them only after OpenFully in each case.
    TRefHolder<TDomain> other = StoredDomain("example.org");
    other->SetProtocolAddr(0, TextToIp("10.0.0.200"));
    const std::vector<uint8_t> bytes = other->GetBytes(TDomain::kBindings);
    const std::vector<uint8_t> changes =
        TBlockBuilder().Bytes(TDomain::kBindings, bytes.data(), bytes.size()).Build();
    TRefHolder<TDomains> set(OpenDomains(drivers_));
    ASSERT_TRUE(set->Update(changes.data(), "example.org"));
  }
  struct Case {
    const char* what;
    int protocol;
    const char* address;
    const char* port;
    bool pop3_off;
    const char* message;  // empty: saved
  } cases[] = {
      {"two protocols of one domain", 2, "...", "110", false,
       "POP3 ports conflict with SMTP ports in current domain"},
      {"the same protocol in another domain", 0, "10.0.0.200", "110", false, ""},
      {"another protocol of another domain", 2, "10.0.0.200", "110", true,
       "SMTP ports conflict with POP3 ports in domain \"example.org\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloading before each case drops the previous case's unsaved domain and its edits.
    testing::OpenFully(*page_, domains_.get());
    confirmations_.messages.clear();
    AddDomain("ports.test");
    if (c.pop3_off) Row(0).enabled->setChecked(false);
    Row(c.protocol).address->setText(c.address);
    Row(c.protocol).port->setText(c.port);
    const bool saved = page_->Apply();
    // An empty expected message marks a case that must save; a saved domain is deleted again so
    // the next case can add it anew.
    EXPECT_EQ(saved, *c.message == '\0');
    if (saved) {
      EXPECT_TRUE(confirmations_.messages.empty());
      TRefHolder<TDomains> set(OpenDomains(drivers_));
      ASSERT_TRUE(set->Delete("ports.test"));
    } else {
      EXPECT_EQ(confirmations_.messages, std::vector<std::string>{c.message});
      // A refused save shows its one message, switches to tab 1 and stores nothing.
      EXPECT_EQ(Panel().Tabs()->currentIndex(), 1);
      EXPECT_FALSE(StoredDomain("ports.test"));
    }
  }
}

TEST_F(DomainsPageTest, AdditionalPortsAreStoredAndTakePartInTheCheck) {
  Select("example.net");
  // Replaces the additional-ports dialog. It gets the protocol name and the current pairs (none
  // yet) and answers the new pairs separated by CR LF.
  Panel().extra_ports_editor = [](const std::string& protocol, const std::string& pairs,
                                  QWidget*) -> std::optional<std::string> {
    EXPECT_EQ(protocol, "SMTP");
    EXPECT_EQ(pairs, "");
    return std::string("10.0.0.1 : 2525\r\n*.*.*.* : 587");
  };
  Row(2).extra->click();
  // The tooltip shows the pairs one per line with LF only.
  EXPECT_EQ(Row(2).extra->toolTip(), "10.0.0.1 : 2525\n*.*.*.* : 587");
  ASSERT_TRUE(page_->Apply());
  // The all-wildcard address "*.*.*.*" is stored as address 0.
  EXPECT_EQ(StoredDomain("example.net")->ProtoExList(2),
            (std::vector<quillon::TAddressPort>{{TextToIp("10.0.0.1"), 2525}, {0, 587}}));

  // Another domain's IMAP on one of those pairs clashes with them.
  Select("example.com");
  // IMAP on 587 in example.com meets example.net's SMTP pair on the wildcard address with port
  // 587, so the save is refused.
  Row(4).port->setText("587");
  EXPECT_FALSE(page_->Apply());
  EXPECT_EQ(confirmations_.messages.back(),
            "IMAP ports conflict with SMTP ports in domain \"example.net\"");
}

TEST_F(DomainsPageTest, ThePlusButtonOpensTheAdditionalPortsDialog) {
  Select("example.org");
  // Without extra_ports_editor the real modal dialog opens; ModalScript runs this step on it, adds
  // one pair and accepts.
  quillon::testing::ModalScript script({[](QWidget& modal) {
    auto& dialog = dynamic_cast<TfmProtoAddPorts&>(modal);
    EXPECT_TRUE(dialog.windowTitle().startsWith("POP3"));
    dialog.AddressEdit()->setText("10.0.0.9");
    dialog.PortEdit()->setText("1110");
    dialog.AddButton()->click();
    dialog.accept();
  }});
  Row(0).extra->click();
  EXPECT_TRUE(script.Done());
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredDomain("example.org")->ProtoExList(0),
            (std::vector<quillon::TAddressPort>{{TextToIp("10.0.0.9"), 1110}}));
}

TEST_F(DomainsPageTest, NamesMustBeGivenAndUnique) {
  AddDomain("");
  Panel().CommentEdit()->setText("No name");
  // An empty name is refused before anything is stored.
  EXPECT_FALSE(page_->Apply());
  // Uniqueness ignores case: "EXAMPLE.com" collides with the existing example.com.
  AddDomain("EXAMPLE.com");
  EXPECT_FALSE(page_->Apply());
  EXPECT_EQ(confirmations_.messages,
            (std::vector<std::string>{"Name can't be empty", "Name must be unique"}));
}

TEST_F(DomainsPageTest, DeletedDomainsGoOnlyWhenTheDialogSaysOk) {
  std::vector<std::vector<std::u16string>> asked;
  std::optional<std::vector<bool>> answer;
  page_->ask_delete_content = [&](const std::vector<std::u16string>& names) {
    asked.push_back(names);
    return answer;
  };
  Select("example.net");
  // Extends the selection to the next row so two domains are deleted at once, leaving one row of
  // three.
  page_->Grid().MoveTo(page_->Grid().RowOf(page_->Grid().Selected()) + 1, kShift);
  page_->Execute(TPageAction::Delete);
  EXPECT_EQ(page_->Grid().Count(), 1);
  // answer is still none, the dialog's Cancel: Apply succeeds yet deletes nothing and reports no
  // event.
  ASSERT_TRUE(page_->Apply());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].size(), 2u);
  EXPECT_TRUE(StoredDomain("example.org"));
  EXPECT_TRUE(StoredDomain("example.net"));
  EXPECT_TRUE(host_.events.empty());

  testing::OpenFully(*page_, domains_.get());
  Select("example.org");
  page_->Execute(TPageAction::Delete);
  // One name asked, and its contents box on: the domain is deleted and the window is told.
  answer = std::vector<bool>{true};
  ASSERT_TRUE(page_->Apply());
  EXPECT_FALSE(StoredDomain("example.org"));
  EXPECT_EQ(host_.events, std::vector<std::string>{"deleted example.org"});
}

TEST_F(DomainsPageTest, ThePickerOffersOkOnlyAtItsDepth) {
  // Depth 2: only users can be picked, so a selected domain leaves Ok disabled.
  TFullTreeDialog picker(drivers_, 2, nullptr);
  QTreeWidget* tree = picker.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  QTreeWidgetItem* domain = tree->findItems("example.com", Qt::MatchExactly).front();
  domain->setSelected(true);
  EXPECT_FALSE(picker.OkButton()->isEnabled());
  // Expanding reads the domain's users in place of the placeholder; more than one child shows that
  // real users arrived.
  domain->setExpanded(true);
  ASSERT_GT(domain->childCount(), 1);
  domain->setSelected(false);
  domain->child(0)->setSelected(true);
  EXPECT_TRUE(picker.OkButton()->isEnabled());
  // The chosen path is the user's name joined to the domain's stored name.
  EXPECT_EQ(picker.Chosen(), domain->child(0)->text(0).toStdString() + "@example.com");
}

}  // namespace
}  // namespace quillon::pages
