#pragma once
// The dialogs the domains and users pages share: the "Full Tree" picker that chooses a domain
// or a user as a referral target, and the "Delete content" dialog that confirms deletions and
// asks whose contents go with them.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace quillon {
class TDrivers;
}

namespace quillon::pages {

class TFullTreeDialog : public QDialog {
 public:
  // depth 1 picks a domain, 2 a user.
  TFullTreeDialog(TDrivers& drivers, int depth, QWidget* parent = nullptr);

  QTreeWidget* Tree() const { return tree_; }
  QPushButton* OkButton() const { return ok_; }
  // The stored path of the chosen node: the domain's name, or user@domain.
  std::optional<std::string> Chosen() const;

 private:
  void Expand(QTreeWidgetItem* item);
  void SelectionChanged();

  TDrivers& drivers_;
  int depth_;
  QTreeWidget* tree_;
  QPushButton* ok_;
};

// Opens the picker and answers the chosen path; none when cancelled.
std::optional<std::string> PickRecord(TDrivers& drivers, int depth, QWidget* parent);

// One row per name (display form) with its "Del Content" box off. The boxes as they were on OK;
// none on Cancel.
std::optional<std::vector<bool>> AskDeleteContent(const std::vector<std::u16string>& names,
                                                  QWidget* parent);

// Asks about the names deleted since the last apply (stored forms, shown as host names) through
// ask, or the dialog when ask is empty, and empties the list. The names with the answer; no
// answer on Cancel.
using TDeleteContentAsker =
    std::function<std::optional<std::vector<bool>>(const std::vector<std::u16string>& names)>;
struct TDeletions {
  std::vector<std::string> names;
  std::optional<std::vector<bool>> with_content;
  // Whether the i-th name's contents go too.
  bool WithContent(size_t i) const {
    return with_content && i < with_content->size() && (*with_content)[i];
  }
};
TDeletions TakeDeletions(std::vector<std::string>& deleted, const TDeleteContentAsker& ask,
                         QWidget* parent);

}  // namespace quillon::pages
