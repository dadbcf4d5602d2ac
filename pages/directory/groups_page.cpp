/*
 * Edits user groups through a details panel holding the name, the comment and one check box per
 * right, and a list page that reads groups into rows and writes them back. The rights are stored
 * as one integer bitmask in which bit n belongs to entry n of kRightCaptions and kRightNames, so
 * the two tables and the bit numbers must keep the same order. LoadControls unpacks the mask into
 * the boxes and StoreControls packs it back. Each row keeps the current name, the name it is
 * stored under and the group's number, and SaveItem updates a group by its stored name or inserts
 * it and records the number the store assigned.
 */
#include "pages/directory/groups_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QStyle>
#include <QVBoxLayout>

#include "model/group.h"
#include "pages/directory/stored_text.h"

namespace quillon::pages {

namespace {

// The rights in bit order.
const char* const kRightCaptions[TGroupPanel::kRightCount] = {
    "&Administer",   "Broadcast To &Users",  "Broadcast &To Aliases",   "Broadcast To &Mail-lists",
    "&ETRN command", "AT&RN (ODMR) command", "Train Anti-&Spam plugins"};
// Object names by bit, in the same order as the captions above.
const char* const kRightNames[TGroupPanel::kRightCount] = {"cbAdminister",
                                                           "cbBroadcastToUsers",
                                                           "cbBroadcastToAliases",
                                                           "cbBroadcastToMailLists",
                                                           "cbETRN",
                                                           "cbATRN",
                                                           "cbSpamTrainer"};

}  // namespace

// ---- TGroupPanel ----

TGroupPanel::TGroupPanel(QWidget* parent) : TNamedRecordPanel(parent) {
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("edName"));
  comment_ = new QLineEdit(this);
  comment_->setObjectName(QStringLiteral("edComment"));
  auto* fields = new QFormLayout;
  fields->addRow(tr("&Name:"), name_);
  fields->addRow(tr("&Comment:"), comment_);

  auto* rights = new QGroupBox(tr("&Rights"), this);
  auto* boxes = new QGridLayout(rights);
  // Two columns, filled downwards.
  const int rows = (kRightCount + 1) / 2;
  for (int bit = 0; bit < kRightCount; ++bit) {
    rights_[bit] = new QCheckBox(tr(kRightCaptions[bit]), rights);
    rights_[bit]->setObjectName(QString::fromLatin1(kRightNames[bit]));
    // Row is bit % rows and column is bit / rows; with 4 rows, bit 5 goes to row 1 of column 1.
    boxes->addWidget(rights_[bit], bit % rows, bit / rows);
    WatchChanges(rights_[bit]);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(rights);
  layout->addStretch();
  WatchChanges(name_);
  WatchChanges(comment_);
}

bool TGroupPanel::Validate(bool show_errors) {
  // An unchanged record, new or loaded, passes without a name check.
  if (!IsModified() || WorkCopy() == nullptr) return true;
  return ValidateName(ToStored(name_->text()), name_, show_errors);
}

void TGroupPanel::LoadControls() {
  const TSepDataContainer& c = *WorkCopy();
  const int32_t rights = c.GetInt(kGroupRights);
  // Unpacks the mask: rights 5 (binary 101) checks boxes 0 and 2.
  for (int bit = 0; bit < kRightCount; ++bit) rights_[bit]->setChecked((rights >> bit) & 1);
  name_->setText(FromStored(c.GetStr(kGroupName)));
  comment_->setText(FromStored(c.GetStr(kGroupComment)));
}

void TGroupPanel::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  int32_t rights = 0;
  for (int bit = 0; bit < kRightCount; ++bit) {
    // Packs the boxes back: boxes 0 and 2 checked give 1 | 4 = 5.
    if (rights_[bit]->isChecked()) rights |= 1 << bit;
  }
  c.SetInt(kGroupRights, rights);
  c.SetStr(kGroupName, ToStored(name_->text()));
  c.SetStr(kGroupComment, ToStored(comment_->text()));
}

void TGroupPanel::InitNew(TSepDataContainer& work_copy) {
  TNamedRecordPanel::InitNew(work_copy);
  work_copy.SetStr(kGroupName, "");
  work_copy.SetStr(kGroupComment, "");
  work_copy.SetInt(kGroupRights, 0);
  // An unstored work copy makes SaveItem insert the group rather than update it.
  work_copy.SetStored(false);
}

// ---- TGroupsPage ----

TGroupsPage::TGroupsPage(QWidget* parent)
    : TNamedRecordPage(std::make_unique<TGroupPanel>(), kGroupName, kGroupStoredName, parent) {
  // One icon at index 0, which SetupColumns gives to the name column.
  GridWidget()->SetImageList({style()->standardIcon(QStyle::SP_DirIcon)});
}

void TGroupsPage::SetupColumns() {
  const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
  // This call sets no in-place editor for the name column, which shows image 0.
  AddTextColumn(kGroupName, u"Name", 14 * em, nullptr).image_index = 0;
  AddTextColumn(kGroupComment, u"Comment", 30 * em, std::make_unique<TMultilineEditor>());
}

void TGroupsPage::Fill(TCustomRecord& record, TDataItem& item) {
  auto& group = static_cast<TGroup&>(record);
  const std::string name = group.Name();
  item.SetStr(kGroupName, name);
  item.SetStr(kGroupStoredName, name);
  item.SetStr(kGroupComment, group.Comment());
  item.SetInt(kGroupRights, group.Rights());
  // For groups, kLoadedKeyKey holds the group's number rather than its name.
  item.SetInt(kLoadedKeyKey, group.Number());
}

bool TGroupsPage::SaveItem(TDataItem& item) {
  auto* groups = dynamic_cast<TGroups*>(Set());
  if (groups == nullptr) return false;
  const std::string name = item.GetStr(kGroupName);
  const std::vector<uint8_t> block = TBlockBuilder()
                                         .Str(TGroup::kName, name)
                                         .Str(TGroup::kComment, item.GetStr(kGroupComment))
                                         .Int(TGroup::kRights, item.GetInt(kGroupRights))
                                         .Build();
  TWriteOperation write(*groups);
  if (item.Stored()) {
    // Keyed by the stored name, so a rename updates the group stored under its old name.
    if (!groups->Update(block.data(), item.GetStr(kGroupStoredName))) return false;
  } else {
    TRefHolder<TGroup> stored(groups->Insert(block.data()));
    if (!stored) return false;
    // The number the store gave the group: a later change updates this group.
    item.SetInt(kLoadedKeyKey, stored->Number());
  }
  // On both paths the stored name moves to the saved one, so a later update or DeleteItem uses the
  // new name.
  item.SetStr(kGroupStoredName, name);
  return true;
}

bool TGroupsPage::DeleteStored(TCustomSet& set, const std::string& name) {
  return static_cast<TGroups&>(set).Delete(name);
}

}  // namespace quillon::pages
