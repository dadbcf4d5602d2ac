#pragma once
// The page of one black or white list (addresses, hosts or IP addresses): one entry per row,
// a pattern and a comment, found by the pattern. The six lists share the page.

#include <QLineEdit>
#include <functional>
#include <string>

#include "pages/access/access_page.h"
#include "pages/access/pattern_panel.h"

namespace quillon::pages {

inline constexpr const char* kPatternNotUnique = "Pattern must be unique";

class TListEntryPanel : public TPatternPanel {
 public:
  explicit TListEntryPanel(TPatternFileAccess files, QWidget* parent = nullptr);

  // Whether another entry of the list already has the pattern; set by the page.
  std::function<bool(const std::string& pattern)> PatternTaken;
  // A pattern another entry has fails with "Pattern must be unique"; the pattern as loaded
  // passes. An empty pattern is not refused here.
  bool Validate(bool show_errors) override;
  QLineEdit* CommentEdit() const { return comment_; }

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QLineEdit* comment_;
};

class TPatternListPage : public TAccessPage {
 public:
  explicit TPatternListPage(TPatternFileAccess files, QWidget* parent = nullptr);

  TListEntryPanel& Panel() const { return static_cast<TListEntryPanel&>(DetailsPanel()); }
  void GotoAnchor(const TAnchor* anchor) override;

 protected:
  void SetupColumns() override;
  void Fill(TCustomSet& set) override;
  bool SaveItem(TDataItem& item) override;
  bool DeleteStored(TCustomSet& set, const TSepDataContainer& row) override;
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;

 private:
  // Another row than `except` has the pattern (compared without regard to case, as the store
  // compares keys).
  bool PatternTaken(const std::string& pattern, const TSepDataContainer* except);
};

}  // namespace quillon::pages
