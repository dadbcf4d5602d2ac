/*
 * Builds the gallery's user editor: a details panel with four controls and a list page whose grid
 * rows mirror the records of a TUsers set. SetObject fills the grid in steps through LoadInSteps,
 * copying each TUser into a TDataItem and keeping the name as loaded under kLoadedKeyKey. The
 * panel moves values between its controls and the item's work copy (LoadControls to show,
 * StoreControls to keep), and SaveItem packs the item into a block that either updates the record
 * found by its loaded name or inserts a new one. The user type is held twice under kUserType, as a
 * bit value and as a display name, both taken from the two parallel tables below.
 */
#include "tools/tellwin-gallery/users_page.h"

#include <algorithm>

#include <QFormLayout>
#include <QLineEdit>

#include "editing/frames/confirmation.h"
#include "model/custom_set.h"
#include "platform/codepage.h"

namespace quillon::gallery {
namespace {

// Converts through UTF-16 with platform::AnsiToWide; ToStored goes the other way, so the controls
// see wide text while the container keeps narrow strings.
QString FromStored(const std::string& text) {
  return QString::fromStdU16String(platform::AnsiToWide(text));
}

std::string ToStored(const QString& text) {
  return platform::WideToAnsi(text.toStdU16String());
}

// Parallel tables: combo index i means display name kTypeNames[i] and type bit kTypeBits[i], so
// both must keep the same order, and their length of three is also hard-coded in the loop of
// LoadControls.
const char* const kTypeNames[] = {"Ordinary", "MailList", "Aliases"};
const int32_t kTypeBits[] = {TUser::kOrdinary, TUser::kMailListType, TUser::kAliasesType};

}  // namespace

TUserPanel::TUserPanel() {
  auto* form = new QFormLayout(this);
  name_ = new QLineEdit(this);
  full_name_ = new QLineEdit(this);
  type_ = new QComboBox(this);
  for (const char* name : kTypeNames) type_->addItem(QString::fromLatin1(name));
  comment_ = new QLineEdit(this);
  form->addRow(QStringLiteral("&Name"), name_);
  form->addRow(QStringLiteral("&Full name"), full_name_);
  form->addRow(QStringLiteral("&Type"), type_);
  form->addRow(QStringLiteral("&Comment"), comment_);
  // The casts give the initializer list a single element type, since QLineEdit* and QComboBox*
  // would not deduce to one.
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(full_name_),
                     static_cast<QWidget*>(type_), static_cast<QWidget*>(comment_)}) {
    WatchChanges(w);
  }
}

bool TUserPanel::Validate(bool show_errors) {
  // The name is the only required field; a name of blanks fails because it is trimmed, just as
  // StoreControls stores it trimmed.
  if (!name_->text().trimmed().isEmpty()) return true;
  if (show_errors) {
    // The message and the focus move happen only when show_errors is set; otherwise the check
    // fails without a word.
    Confirmations().Inform("Enter the user's name");
    name_->setFocus();
  }
  return false;
}

void TUserPanel::LoadControls() {
  TSepDataContainer& c = *WorkCopy();
  name_->setText(FromStored(c.GetStr(kUserName)));
  full_name_->setText(FromStored(c.GetStr(kUserFullName)));
  // Picks the first table entry whose bit is set in the stored type, so a value with several bits
  // shows the earlier entry; a value with none of the three bits leaves index 0 (Ordinary).
  int index = 0;
  for (int i = 0; i < 3; ++i) {
    if (c.GetInt(kUserType) & kTypeBits[i]) {
      index = i;
      break;
    }
  }
  type_->setCurrentIndex(index);
  comment_->setText(FromStored(c.GetStr(kUserComment)));
}

void TUserPanel::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kUserName, ToStored(name_->text().trimmed()));
  c.SetStr(kUserFullName, ToStored(full_name_->text()));
  // currentIndex() is -1 when nothing is selected; clamping to 0 keeps both table lookups in range
  // and stores Ordinary.
  const int index = std::max(type_->currentIndex(), 0);
  // The same key gets an int (the bit, which SaveItem writes back) and a string (the name the grid
  // shows).
  c.SetInt(kUserType, kTypeBits[index]);
  c.SetStr(kUserType, kTypeNames[index]);
  c.SetStr(kUserComment, ToStored(comment_->text()));
}

// A new item gets the same pair of values StoreControls writes for index 0, so the type column is
// filled before the first save.
void TUserPanel::InitNew(TSepDataContainer& work_copy) {
  work_copy.SetInt(kUserType, TUser::kOrdinary);
  work_copy.SetStr(kUserType, kTypeNames[0]);
}

TUsersPage::TUsersPage(QWidget* parent) : TQtListPage(std::make_unique<TUserPanel>(), parent) {
  GridWidget()->SetOddColoring(true);
}

TUsers* TUsersPage::Users() const {
  return static_cast<TUsers*>(Object());
}

void TUsersPage::SetupColumns() {
  // Column widths are counted in widths of 'M' in the page's font, so the Name column is 12 such
  // widths wide at any font size.
  const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
  struct Column {
    TUserKey key;
    const char16_t* caption;
    int ems;
  } columns[] = {{kUserName, u"Name", 12},
                 {kUserFullName, u"Full name", 16},
                 {kUserType, u"Type", 7},
                 {kUserComment, u"Comment", 16}};
  for (const Column& c : columns) {
    TDataColumn& column = Grid().AddColumn();
    column.key = c.key;
    column.SetCaption(c.caption);
    column.SetWidth(c.ems * em);
  }
}

void TUsersPage::SetObject(TRefObject* object) {
  TQtListPage::SetObject(object);
  // kLoadedKeyKey keeps the name as read, so SaveItem and DeleteItem still find the record after
  // the name column has been edited.
  LoadInSteps(Users(), [](TCustomRecord& record, TDataItem& item) {
    auto& user = static_cast<TUser&>(record);
    const std::string name = user.Name();
    item.SetStr(kUserName, name);
    item.SetStr(kLoadedKeyKey, name);
    item.SetStr(kUserFullName, user.FullName());
    item.SetInt(kUserType, user.Type());
    item.SetStr(kUserType, user.TypeName());
    item.SetStr(kUserComment, user.Comment());
  });
}

void TUsersPage::LoadProgress() {
  TQtListPage::LoadProgress();
  if (OnProgress) OnProgress(Loader().Rows());
}

bool TUsersPage::SaveItem(TDataItem& item) {
  TUsers* users = Users();
  if (users == nullptr) return false;
  TBlockBuilder block;
  // Only these four fields are written; the type name string is for display and is not sent.
  block.Str(TUser::kName, item.GetStr(kUserName))
      .Str(TUser::kFullName, item.GetStr(kUserFullName))
      .Int(TUser::kUserType, item.GetInt(kUserType))
      .Str(TUser::kComment, item.GetStr(kUserComment));
  const std::vector<uint8_t> bytes = block.Build();
  // The write operation is held for the whole update or insert on the user set.
  TWriteOperation write(*users);
  if (item.Stored()) {
    if (!users->Update(bytes.data(), item.GetStr(kLoadedKeyKey))) return false;
  } else {
    TRefHolder<TUser> stored(users->Insert(bytes.data()));
    if (!stored) return false;
  }
  // After a successful save the loaded key follows the new name, so a renamed user is addressed by
  // that name on the next save or delete.
  item.SetStr(kLoadedKeyKey, item.GetStr(kUserName));
  return true;
}

void TUsersPage::DeleteItem(TDataItem& item) {
  // An item that was never stored has no record, so deleting it touches nothing in the set.
  if (TUsers* users = Users(); users != nullptr && item.Stored()) {
    TWriteOperation write(*users);
    users->Delete(item.GetStr(kLoadedKeyKey));
  }
}

std::unique_ptr<TAnchor> TUsersPage::AnchorOf(const TDataItem& item) {
  return std::make_unique<TStringAnchor>(item.GetStr(kUserName));
}

void TUsersPage::GotoAnchor(const TAnchor* anchor) {
  // Anchors of any other type are ignored; a string anchor moves the grid to the row with that
  // user name.
  if (const auto* a = dynamic_cast<const TStringAnchor*>(anchor))
    Grid().FindRow(kUserName, a->Text());
}

}  // namespace quillon::gallery
