#pragma once
// The gallery's list page: every user of one domain in the grid, the selected one in a details
// panel (name, full name, type, comment), saved back to the domain's user set.

#include <QComboBox>
#include <QLineEdit>
#include <functional>

#include "editing/frames_qt/list_page.h"
#include "model/user.h"

namespace quillon::gallery {

// The keys of a user row.
enum TUserKey : int32_t { kUserName = 1, kUserFullName = 2, kUserType = 3, kUserComment = 4 };

class TUserPanel : public TQtDetailsPanel {
 public:
  TUserPanel();
  bool Validate(bool show_errors) override;

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QLineEdit* name_;
  QLineEdit* full_name_;
  QComboBox* type_;
  QLineEdit* comment_;
};

class TUsersPage : public TQtListPage {
 public:
  explicit TUsersPage(QWidget* parent = nullptr);

  // The object is the domain's user set (TUsers), kept alive by the caller. The rows are read in
  // steps from the event loop; after each step OnProgress hears how many rows are in.
  void SetObject(TRefObject* object) override;
  std::function<void(int rows)> OnProgress;
  void GotoAnchor(const TAnchor* anchor) override;

 protected:
  void SetupColumns() override;
  bool SaveItem(TDataItem& item) override;
  void DeleteItem(TDataItem& item) override;
  void LoadProgress() override;
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;

 private:
  TUsers* Users() const;
};

}  // namespace quillon::gallery
