#pragma once
// The groups page: every user group of the server in the grid (name and comment), the selected
// one in the details panel with its name, comment and the seven rights. A group's number is
// given by the store when the group is created and is what access lists refer to; the page never
// edits it. The store finds groups by name: updates and deletions go by the name the group is
// stored under.

#include <QCheckBox>
#include <QLineEdit>
#include <array>

#include "pages/directory/directory_page.h"

namespace quillon::pages {

// The keys of a group row.
enum TGroupKey : int32_t {
  kGroupName = 1,
  kGroupComment = 6,
  kGroupRights = 22,
  // key 101 (kLoadedKeyKey): the group's number
  // The name the group is stored under.
  kGroupStoredName = 102,
};

class TGroupPanel : public TNamedRecordPanel {
 public:
  static constexpr int kRightCount = 7;

  explicit TGroupPanel(QWidget* parent = nullptr);

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* CommentEdit() const { return comment_; }
  // Bit i of the rights.
  QCheckBox* RightBox(int bit) const { return rights_[bit]; }

  // Only a modified group is checked: an empty name or one another group has is refused.
  bool Validate(bool show_errors) override;

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QLineEdit* name_;
  QLineEdit* comment_;
  std::array<QCheckBox*, kRightCount> rights_{};
};

class TGroupsPage : public TNamedRecordPage {
 public:
  explicit TGroupsPage(QWidget* parent = nullptr);

  TGroupPanel& Panel() const { return static_cast<TGroupPanel&>(DetailsPanel()); }

 protected:
  void SetupColumns() override;
  void Fill(TCustomRecord& record, TDataItem& item) override;
  bool SaveItem(TDataItem& item) override;
  bool DeleteStored(TCustomSet& set, const std::string& name) override;
};

}  // namespace quillon::pages
