/*
 * Shows a TFolderTree in a widget tree and edits the selected folder through the tabs on the
 * right. Rebuild fills the widget tree from the model. ShowFields copies one folder's fields into
 * the widgets, and EditedFields reads them back. Any user edit moves state_ from None to Editing;
 * NewFolder moves it to Adding instead. SetState locks the tree and New/Delete/Import while a
 * change is pending. Save hands the fields to Create or Update and then rebuilds. loading_ marks
 * widget changes made by the code so they do not count as edits. sharing_ is the working copy of
 * the group list between those two calls.
 */
#include "pages/folders/folders_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/frames/confirmation.h"
#include "mailtools/mbox_import/mailbox_import.h"
#include "model/message.h"

namespace quillon::pages {
namespace {

// Every folder item, shared-group row and other-group item carries its folder or group number
// under this role, and lookups read it back with toInt.
constexpr int kIdRole = Qt::UserRole;
// Index equals the flag's bit: 0 no inferiors, 1 no select, 2 marked; EditedFields relies on this
// when it keeps the stored bits above 7.
constexpr const char* kFlagCaptions[3] = {"No &Inferiors", "No &Select", "&Marked"};

// Uses the view's explicit length, so the text need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives nullopt on No or when the box is closed, else the state of "Delete messages"; the check
// box is parented to the box and lives until this function returns.
std::optional<bool> AskDeleteWithBox(QWidget* parent, const QString& name) {
  QMessageBox box(QMessageBox::Warning, Text(kConfirmationCaption),
                  QStringLiteral("Delete folder \"%1\" and all folders below it?").arg(name),
                  QMessageBox::Yes | QMessageBox::No, parent);
  auto* messages = new QCheckBox(QStringLiteral("Delete &messages"), &box);
  box.setCheckBox(messages);
  if (box.exec() != QMessageBox::Yes) return std::nullopt;
  return messages->isChecked();
}

}  // namespace

// A failed reload or lost folders are only reported; the window still opens, and with no root
// folder the tree stays empty.
TFoldersDialog::TFoldersDialog(TFolders* folders, std::vector<TGroupName> groups,
                               const QString& title, QWidget* parent)
    : QDialog(parent), tree_model_(folders), groups_(std::move(groups)) {
  setWindowTitle(QStringLiteral("Folders - %1").arg(title));
  // The default hooks are public members, so a caller (the tests) can replace them after
  // construction to avoid modal dialogs.
  ask_delete = [this](const QString& name) { return AskDeleteWithBox(this, name); };
  choose_mailbox = [this] {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Import from UNIX mailbox"));
  };

  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  new_ = new QPushButton(QStringLiteral("&New"), this);
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  auto* tree_buttons = new QHBoxLayout;
  tree_buttons->addWidget(new_);
  tree_buttons->addWidget(delete_);
  import_ = new QPushButton(QStringLiteral("&Import Messages..."), this);
  tree_buttons->addWidget(import_);
  tree_buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(tree_);
  left->addLayout(tree_buttons);

  tabs_ = new QTabWidget(this);
  auto* properties = new QWidget;
  auto* form = new QFormLayout(properties);
  name_ = new QLineEdit(properties);
  auto* name_label = new QLabel(QStringLiteral("&Name:"), properties);
  name_label->setBuddy(name_);
  form->addRow(name_label, name_);
  auto* flag_box = new QGroupBox(QStringLiteral("Flags"), properties);
  auto* flag_layout = new QVBoxLayout(flag_box);
  // Toggles made by ShowFields happen under loading_, so only the user's own clicks reach Changed
  // as an edit.
  for (int bit = 0; bit < 3; ++bit) {
    flags_[bit] = new QCheckBox(QString::fromLatin1(kFlagCaptions[bit]), flag_box);
    flag_layout->addWidget(flags_[bit]);
    connect(flags_[bit], &QCheckBox::toggled, this, [this] { Changed(); });
  }
  form->addRow(flag_box);
  tabs_->addTab(properties, QStringLiteral("&Properties"));

  auto* sharing = new QWidget;
  auto* grid = new QGridLayout(sharing);
  shared_ = new QTreeWidget(sharing);
  shared_->setHeaderLabels({QStringLiteral("Shared with"), QStringLiteral("Rights")});
  shared_->setRootIsDecorated(false);
  // The rights string stays whole; the group's name takes what is left.
  shared_->header()->setStretchLastSection(false);
  shared_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  shared_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  shared_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  others_ = new QListWidget(sharing);
  others_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  share_ = new QPushButton(QStringLiteral("<< &Add"), sharing);
  unshare_ = new QPushButton(QStringLiteral("&Remove >>"), sharing);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(share_);
  middle->addWidget(unshare_);
  middle->addStretch();
  grid->addWidget(shared_, 0, 0);
  grid->addLayout(middle, 0, 1);
  grid->addWidget(others_, 0, 2);
  auto* rights_box = new QGroupBox(QStringLiteral("Rights of the selected group"), sharing);
  auto* rights_grid = new QGridLayout(rights_box);
  // Bit b goes to row b % 5, column b / 5: bits 0–4 fill the first column and bits 5–8 the second.
  for (int bit = 0; bit < kFolderRightCount; ++bit) {
    rights_[bit] = new QCheckBox(QString::fromLatin1(FolderRightCaption(bit)), rights_box);
    rights_grid->addWidget(rights_[bit], bit % 5, bit / 5);
    connect(rights_[bit], &QCheckBox::toggled, this, [this] { RightToggled(); });
  }
  grid->addWidget(rights_box, 1, 0, 1, 3);
  tabs_->addTab(sharing, QStringLiteral("S&haring"));

  save_ = new QPushButton(QStringLiteral("&Save"), this);
  revert_ = new QPushButton(QStringLiteral("Re&vert"), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(save_);
  bottom->addWidget(revert_);
  bottom->addWidget(close);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 2);
  top->addWidget(tabs_, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
  resize(720, 460);

  // Only follows the selection when nothing is pending, so fields being added or edited are not
  // overwritten.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    if (state_ == TState::None) ShowFields(tree_model_.Fields(Selected()));
  });
  connect(name_, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(new_, &QPushButton::clicked, this, [this] { NewFolder(); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteFolder(); });
  connect(import_, &QPushButton::clicked, this, [this] { ImportMailbox(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(revert_, &QPushButton::clicked, this, [this] { Revert(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(share_, &QPushButton::clicked, this, [this] { ShareSelected(true); });
  connect(unshare_, &QPushButton::clicked, this, [this] { ShareSelected(false); });
  connect(shared_, &QTreeWidget::itemSelectionChanged, this, [this] { SharedSelectionChanged(); });

  if (!tree_model_.Reload()) {
    Confirmations().Inform(tree_model_.Error());
  } else if (tree_model_.LostCount() > 0) {
    Confirmations().Inform("Folders DB (" + title.toStdString() + ") in invalid state: " +
                           std::to_string(tree_model_.LostCount()) + " lost folders");
  }
  Rebuild(TFolder::kRootNumber);
}

void TFoldersDialog::Rebuild(int32_t select) {
  loading_ = true;
  tree_->clear();
  if (tree_model_.Find(TFolder::kRootNumber) != nullptr) {
    auto* root = new QTreeWidgetItem(tree_, {QStringLiteral("$ROOT$")});
    root->setData(0, kIdRole, TFolder::kRootNumber);
    AddChildren(root, TFolder::kRootNumber);
    tree_->expandAll();
  }
  loading_ = false;
  // Falls back to the root when `select` is gone, e.g. after a delete or when the failed folder
  // vanished; the fields are then shown explicitly for whatever ended up current.
  if (!SelectFolder(select)) SelectFolder(TFolder::kRootNumber);
  ShowFields(tree_model_.Fields(Selected()));
}

// Depth first, in the order Children gives (by name, case ignored); a node with `special` set,
// which the tests tie to a non-empty sharing list, gets " (shared)".
void TFoldersDialog::AddChildren(QTreeWidgetItem* item, int32_t id) {
  for (int32_t child : tree_model_.Children(id)) {
    const TFolderNode* node = tree_model_.Find(child);
    QString text = QString::fromStdU16String(tree_model_.DisplayName(child));
    if (node != nullptr && node->special) text += QStringLiteral(" (shared)");
    auto* child_item = new QTreeWidgetItem(item, {text});
    child_item->setData(0, kIdRole, child);
    AddChildren(child_item, child);
  }
}

// Walks every item at every depth; when no item carries `id`, the current item is left as it was.
bool TFoldersDialog::SelectFolder(int32_t id) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if ((*it)->data(0, kIdRole).toInt() == id) {
      tree_->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

// 0 when there is no current item, as with an empty tree; DeleteFolder treats 0 as nothing to
// delete.
int32_t TFoldersDialog::Selected() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  return item ? item->data(0, kIdRole).toInt() : 0;
}

// A group missing from groups_ shows as its number, e.g. "#7".
QString TFoldersDialog::GroupName(int32_t number) const {
  for (const TGroupName& group : groups_)
    if (group.number == number) return QString::fromStdString(group.name);
  return QStringLiteral("#%1").arg(number);
}

void TFoldersDialog::ShowFields(const TFolderFields& fields) {
  loading_ = true;
  // While Adding, the selection is the new folder's parent, so a new folder under the root still
  // gets editable fields.
  const bool root = state_ != TState::Adding && Selected() == TFolder::kRootNumber;
  name_->setText(root ? QString() : QString::fromStdU16String(fields.name));
  for (int bit = 0; bit < 3; ++bit) flags_[bit]->setChecked((fields.flags >> bit) & 1);
  // The list shown on the Sharing tab is split: groups in sharing_ go to shared_, every other
  // known group to others_.
  sharing_ = fields.sharing;
  shared_->clear();
  others_->clear();
  for (const TGroupAccess& access : sharing_) {
    auto* item = new QTreeWidgetItem(
        shared_,
        {GroupName(access.group), QString::fromStdString(FolderRightsText(access.access))});
    item->setData(0, kIdRole, access.group);
  }
  for (const TGroupName& group : groups_) {
    const bool shared = std::any_of(sharing_.begin(), sharing_.end(),
                                    [&](const TGroupAccess& a) { return a.group == group.number; });
    if (shared) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(group.name), others_);
    item->setData(kIdRole, group.number);
  }
  // Nothing of the root can be edited; it is there to hold the top-level folders.
  tabs_->setEnabled(!root);
  // Uses state_ at call time, so Delete and Import stay off during Adding or Editing.
  delete_->setEnabled(!root && state_ == TState::None);
  import_->setEnabled(!root && state_ == TState::None);
  loading_ = false;
  // Runs after loading_ is cleared; it saves and restores loading_ itself while it refreshes the
  // rights boxes.
  SharedSelectionChanged();
}

TFolderFields TFoldersDialog::EditedFields() const {
  TFolderFields fields;
  fields.name = name_->text().toStdU16String();
  for (int bit = 0; bit < 3; ++bit)
    if (flags_[bit]->isChecked()) fields.flags |= 1 << bit;
  const TFolderNode* node = tree_model_.Find(Selected());
  // Bits the window does not show (the referral bit among them) are kept as stored.
  if (state_ != TState::Adding && node != nullptr) fields.flags |= node->flags & ~7;
  fields.sharing = sharing_;
  return fields;
}

void TFoldersDialog::Changed() {
  // Does nothing while loading_ or once a change is pending, so Adding is never turned into
  // Editing.
  if (!loading_ && state_ == TState::None) SetState(TState::Editing);
}

// Save and Revert are live only while a change is pending; Delete and Import only when idle and
// the root is not selected.
void TFoldersDialog::SetState(TState state) {
  state_ = state;
  const bool idle = state == TState::None;
  tree_->setEnabled(idle);
  new_->setEnabled(idle);
  delete_->setEnabled(idle && Selected() != TFolder::kRootNumber);
  import_->setEnabled(idle && Selected() != TFolder::kRootNumber);
  save_->setEnabled(!idle);
  revert_->setEnabled(!idle);
}

void TFoldersDialog::NewFolder() {
  if (state_ != TState::None) return;
  // The parent is taken before SetState disables the tree and before ShowFields clears the fields.
  adding_parent_ = Selected();
  SetState(TState::Adding);
  ShowFields(TFolderFields{});
  name_->setFocus();
}

bool TFoldersDialog::Save() {
  // Nothing pending counts as saved, which lets closeEvent and callers call it freely.
  if (state_ == TState::None) return true;
  const TFolderFields fields = EditedFields();
  const std::string check = CheckFolderName(fields.name);
  // On a bad name the change stays pending, and the name field on the Properties tab gets focus.
  if (!check.empty()) {
    Confirmations().Inform(check);
    tabs_->setCurrentIndex(0);
    name_->setFocus();
    return false;
  }
  // For Create this gets the new folder's number, so the rebuilt tree selects the new folder;
  // Update keeps the same number.
  int32_t select = Selected();
  const std::string message = state_ == TState::Adding
                                  ? tree_model_.Create(adding_parent_, fields, &select)
                                  : tree_model_.Update(select, fields);
  // A refused create or update also leaves the state pending, so the user can correct it or
  // revert.
  if (!message.empty()) {
    Confirmations().Inform(message);
    return false;
  }
  SetState(TState::None);
  Rebuild(select);
  return true;
}

// In Adding state the selection is still the parent, so its fields come back and the unsaved
// folder is dropped.
void TFoldersDialog::Revert() {
  SetState(TState::None);
  ShowFields(tree_model_.Fields(Selected()));
}

void TFoldersDialog::DeleteFolder() {
  const int32_t id = Selected();
  if (state_ != TState::None || id == TFolder::kRootNumber || id == 0) return;
  const std::optional<bool> with_messages =
      ask_delete(QString::fromStdU16String(tree_model_.DisplayName(id)));
  if (!with_messages) return;
  // Delete reads the tree again and nodes_ is replaced, so the parent number is copied first and
  // `node` is not used afterwards.
  const TFolderNode* node = tree_model_.Find(id);
  const int32_t parent = node ? node->parent : TFolder::kRootNumber;
  const std::string message = tree_model_.Delete(id, *with_messages);
  if (!message.empty()) Confirmations().Inform(message);
  // On success the parent is selected; on failure the same folder again, or the root if it no
  // longer exists.
  Rebuild(message.empty() ? parent : id);
}

void TFoldersDialog::ImportMailbox() {
  const TFolderNode* node = tree_model_.Find(Selected());
  // Needs a real, non-root folder with a record and no pending change; otherwise nothing happens.
  if (state_ != TState::None || node == nullptr || node->id == TFolder::kRootNumber ||
      !node->record)
    return;
  const QString file = choose_mailbox();
  if (file.isEmpty()) return;
  TRefHolder<TMessages> messages(node->record->OpenMessages());
  if (!messages) return Confirmations().Inform("Unexpected error. Can't get message base.");
  QProgressDialog progress(QStringLiteral("Importing messages..."), QStringLiteral("Cancel"), 0,
                           1000, this);
  progress.setWindowTitle(QStringLiteral("Import Messages"));
  progress.setWindowModality(Qt::WindowModal);
  // Imports that finish within 300 ms never show the dialog.
  progress.setMinimumDuration(300);
  const TMailboxImportResult result =
      quillon::ImportMailbox(*messages, file.toStdString(), [&](int64_t done, int64_t total) {
        // Progress is scaled to 0..1000, e.g. done 3 of total 12 gives 250; a zero total shows 0
        // rather than dividing by zero. Returning false after Cancel is how the import is asked to
        // stop.
        progress.setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        return !progress.wasCanceled();
      });
  progress.reset();
  // The import's own message is shown whether it succeeded, failed or was cancelled; the tree is
  // not rebuilt.
  Confirmations().Inform(result.message);
}

void TFoldersDialog::ShareSelected(bool share) {
  if (share) {
    for (QListWidgetItem* item : others_->selectedItems())
      sharing_.push_back({item->data(kIdRole).toInt(), kAllFolderRights});
  } else {
    for (QTreeWidgetItem* item : shared_->selectedItems()) {
      const int32_t group = item->data(0, kIdRole).toInt();
      // Erases every entry of each selected group, not just one.
      std::erase_if(sharing_, [&](const TGroupAccess& a) { return a.group == group; });
    }
  }
  // The name and flags must be read before ShowFields overwrites the widgets, so pending edits
  // survive the redraw; Changed comes first, and in Adding state the state stays Adding.
  TFolderFields fields = EditedFields();
  Changed();
  ShowFields(fields);
}

void TFoldersDialog::SharedSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = shared_->selectedItems();
  const bool one = selected.size() == 1;
  const bool was_loading = loading_;
  // Setting the boxes fires toggled; loading_ keeps RightToggled from treating that as an edit,
  // and the old value is restored for callers already loading.
  loading_ = true;
  int32_t rights = 0;
  // With zero or several rows selected, rights stays 0, so every box is cleared and disabled.
  if (one) {
    const int32_t group = selected.front()->data(0, kIdRole).toInt();
    for (const TGroupAccess& access : sharing_)
      if (access.group == group) rights = access.access;
  }
  for (int bit = 0; bit < kFolderRightCount; ++bit) {
    rights_[bit]->setEnabled(one);
    rights_[bit]->setChecked((rights >> bit) & 1);
  }
  loading_ = was_loading;
}

void TFoldersDialog::RightToggled() {
  const QList<QTreeWidgetItem*> selected = shared_->selectedItems();
  if (loading_ || selected.size() != 1) return;
  int32_t rights = 0;
  // Rebuilds the whole mask from the nine boxes. Example: all rights with bit 8 unchecked gives
  // 255, shown as "lrswipcd-".
  for (int bit = 0; bit < kFolderRightCount; ++bit)
    if (rights_[bit]->isChecked()) rights |= 1 << bit;
  const int32_t group = selected.front()->data(0, kIdRole).toInt();
  for (TGroupAccess& access : sharing_)
    if (access.group == group) access.access = rights;
  selected.front()->setText(1, QString::fromStdString(FolderRightsText(rights)));
  Changed();
}

void TFoldersDialog::closeEvent(QCloseEvent* event) {
  if (state_ != TState::None) {
    switch (Confirmations().Ask(kSaveChangesQuestion)) {
      // Yes closes only if Save succeeds; a bad name or a refused store keeps the window and the
      // change.
      case TAnswer::Yes:
        if (!Save()) return event->ignore();
        break;
      case TAnswer::No:
        // No discards the change, then closes.
        Revert();
        break;
      case TAnswer::Cancel:
        return event->ignore();
    }
  }
  QDialog::closeEvent(event);
}

}  // namespace quillon::pages
