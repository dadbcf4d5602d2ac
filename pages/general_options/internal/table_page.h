#pragma once
// An option page laid out and bound from one table: each row names where its control sits (tab
// and group box), its caption, its section and key, its kind and its default. The page creates
// the controls in table order, binds every row to its key, and keeps the values no link holds
// (passwords, bit masks, times shown in a unit) as extra values with a snapshot of their own.

#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editing/frames/password_option.h"
#include "editing/frames_qt/options_page.h"

class QGroupBox;

namespace quillon::pages {

enum class TRowKind : uint8_t {
  kText,        // edit, stored as text
  kNumber,      // edit taking digits only, stored as an integer
  kCheck,       // check box, stored as a flag
  kCombo,       // drop-down list, stored as the selected item's index
  kRadioGroup,  // radio buttons in a group box, stored as the checked button's index
  kPassword,    // password edit: an extra value, never shown (TPasswordOption)
};

enum class TRowNote : uint8_t {
  kNone,
  kHost,           // a host name shown in Unicode, stored in ASCII
  kUnderCheck,     // an edit without a caption, under the check box before it
  kProxyPassword,  // a password in the proxy encoding instead of the stored-password one
};

struct TOptionRow {
  const char* tab;      // nullptr on a page without tabs
  const char* group;    // the group box around the row, nullptr for none
  const char* caption;  // "&" before the mnemonic; nullptr with kUnderCheck
  const char* section;
  const char* key;
  TRowKind kind;
  int32_t number = 0;     // the default of numbers, check boxes, drop-downs and radio groups
  const char* text = "";  // the default of texts; the items of drop-downs and radio groups,
                          // separated by "|"
  TRowNote note = TRowNote::kNone;
};

// A value of a page that no link holds. It reads and writes its own keys, shows itself in its
// own controls and keeps a snapshot of what it showed after the last load or apply.
class TExtraValue {
 public:
  virtual ~TExtraValue() = default;
  // Reads the keys and shows them; the shown state becomes the snapshot.
  virtual void Load(TOptions& options) = 0;
  // Writes what the controls show when it differs from the snapshot; the shown state then
  // becomes the snapshot. False when the store refused.
  virtual bool Store(TOptions& options) = 0;
  virtual bool Changed() const = 0;
  // Shows the snapshot again.
  virtual void Revert() = 0;
};

class TTablePage : public TQtOptionsPage {
 public:
  TTablePage(TRefHolder<TOptions> options, std::span<const TOptionRow> rows, QWidget* parent);

  std::span<const TOptionRow> Rows() const { return rows_; }
  // The control of a row's key: an edit, a check box, a drop-down, or the group box of a radio
  // group; nullptr for an unknown key.
  QWidget* Control(std::string_view key) const;
  QLabel* Label(std::string_view key) const;
  // The password edit of a kPassword row.
  QLineEdit* PasswordEdit(std::string_view key) const;
  QTabWidget* Tabs() const { return tabs_; }

  void SetObject(TRefObject* object) override;
  bool IsModified() override;
  // Checks the number edits first; nothing is written when one holds no number.
  bool Apply() override;
  void Revert() override;
  bool IsSettled() override { return Validate(false); }
  // Every number edit holds a whole number; with show_errors the first one that does not is
  // named in a message and receives the focus.
  bool Validate(bool show_errors) override;

 protected:
  // The form of a tab's group (created on first use, in the order of use); group may be
  // nullptr for the tab's own form.
  QFormLayout* Form(const char* tab, const char* group);
  QGroupBox* Group(const char* tab, const char* group) const;
  // The layout of a tab (or of the page without tabs) that its forms and groups sit in.
  QVBoxLayout* TabLayout(const char* tab) { return TabOf(tab).layout; }
  // A number edit outside the table (checked by Validate as well).
  QLineEdit* NewNumberEdit(QWidget* parent, const QString& caption);
  void AddExtra(std::unique_ptr<TExtraValue> extra);
  // Sets the enabled state of a row's control and its caption.
  void EnableRow(std::string_view key, bool enabled);
  bool IsChecked(std::string_view key) const;
  // The enabling logic of the page: run after every load and revert and on every click of a
  // check box or radio button.
  virtual void UpdateEnabled() {}
  // Adds the stretch under every tab; pages call it once their own controls are in.
  void FinishLayout();

  void SyncExtra() override;
  bool ExtraModified() override;

 private:
  struct TTab {
    QWidget* page = nullptr;
    QVBoxLayout* layout = nullptr;
    QFormLayout* form = nullptr;  // the block rows are added to now
    std::string current_group;
    std::map<std::string, std::pair<QGroupBox*, QFormLayout*>> groups;
  };
  TTab& TabOf(const char* tab);
  void AddRow(const TOptionRow& row);

  enum class TPhase { kIdle, kLoading, kStoring };

  std::span<const TOptionRow> rows_;
  QTabWidget* tabs_ = nullptr;
  QVBoxLayout* single_ = nullptr;
  std::map<std::string, TTab> tab_map_;
  std::map<std::string, QWidget*, std::less<>> controls_;
  std::map<std::string, QLabel*, std::less<>> labels_;
  std::vector<std::pair<QLineEdit*, QString>> number_edits_;
  std::vector<std::unique_ptr<TExtraValue>> extras_;
  TPhase phase_ = TPhase::kIdle;
  bool extras_stored_ = true;
};

// A password edit bound to a password option.
class TPasswordExtra : public TExtraValue {
 public:
  TPasswordExtra(QLineEdit* edit, TPasswordOption option) : edit_(edit), option_(option) {}
  void Load(TOptions& options) override;
  bool Store(TOptions& options) override;
  bool Changed() const override;
  void Revert() override;

 private:
  QLineEdit* edit_;
  TPasswordOption option_;
};

// The caption without its mnemonic marks ("&Max hops:" gives "Max hops").
QString PlainCaption(const char* caption);

}  // namespace quillon::pages
