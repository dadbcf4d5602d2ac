#pragma once
// The "Folders" window of one user: the folder tree on the left; the selected folder's name and
// flags, and the groups it is shared with, on the right. A new folder goes under the selected
// one; Save stores the new or changed folder, Revert drops the changes, Delete removes the folder
// with every folder below it. While a change is pending the tree is locked so that the selection
// cannot move away from it.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pages/folders/folder_tree.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillon::pages {

struct TGroupName {
  int32_t number = 0;
  std::string name;
};

class TFoldersDialog : public QDialog {
 public:
  enum class TState { None, Adding, Editing };

  // `title` names the user; `groups` are those a folder can be shared with.
  TFoldersDialog(TFolders* folders, std::vector<TGroupName> groups, const QString& title,
                 QWidget* parent = nullptr);

  // Asks whether to delete the named folder: nothing to cancel, else whether its messages go
  // too. The default shows a question with a check box.
  std::function<std::optional<bool>(const QString& name)> ask_delete;

  // The mailbox file to import, empty to cancel. The default shows a file dialog.
  std::function<QString()> choose_mailbox;
  // Imports a UNIX mailbox into the selected folder with a progress dialog that can cancel; the
  // outcome is told through the confirmation service.
  void ImportMailbox();

  TState State() const { return state_; }
  bool SelectFolder(int32_t id);
  int32_t Selected() const;

  void NewFolder();
  bool Save();
  void Revert();
  void DeleteFolder();

  QTreeWidget* Tree() const { return tree_; }
  QLineEdit* NameEdit() const { return name_; }
  QCheckBox* FlagBox(int bit) const { return flags_[bit]; }
  QTreeWidget* SharedList() const { return shared_; }
  QListWidget* OtherGroups() const { return others_; }
  QCheckBox* RightBox(int bit) const { return rights_[bit]; }
  QPushButton* ShareButton() const { return share_; }
  QPushButton* UnshareButton() const { return unshare_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Rebuild(int32_t select);
  void AddChildren(QTreeWidgetItem* item, int32_t id);
  void ShowFields(const TFolderFields& fields);
  TFolderFields EditedFields() const;
  void Changed();
  void SetState(TState state);
  void ShareSelected(bool share);
  void SharedSelectionChanged();
  void RightToggled();
  QString GroupName(int32_t number) const;

  TFolderTree tree_model_;
  std::vector<TGroupName> groups_;
  TState state_ = TState::None;
  bool loading_ = false;
  int32_t adding_parent_ = 0;
  std::vector<TGroupAccess> sharing_;

  QTreeWidget* tree_;
  QTabWidget* tabs_;
  QLineEdit* name_;
  QCheckBox* flags_[3];
  QTreeWidget* shared_;
  QListWidget* others_;
  QCheckBox* rights_[kFolderRightCount];
  QPushButton* share_;
  QPushButton* unshare_;
  QPushButton* new_;
  QPushButton* delete_;
  QPushButton* import_;
  QPushButton* save_;
  QPushButton* revert_;
};

}  // namespace quillon::pages
