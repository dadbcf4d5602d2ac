#pragma once
// The base of this area's option pages: the links of the framework, plus passwords edited behind
// the placeholder and the values a page keeps itself (lists spread over sections, bit fields).
// Those are read after the links inside a read operation, written after them inside the same
// write operation, shown again on revert, and take part in the modified test.

#include <QLineEdit>
#include <QTabWidget>
#include <string>
#include <vector>

#include "editing/frames/password_option.h"
#include "editing/frames_qt/options_page.h"

namespace quillon::pages::service {

class TServicePage : public TQtOptionsPage {
 public:
  TServicePage(TRefHolder<TOptions> options, QWidget* parent);

  void SetObject(TRefObject* object) override;
  bool Apply() override;
  void Revert() override;

 protected:
  // A password kept in the stored-password encoding under the key.
  void AddPassword(QLineEdit* edit, std::string section, std::string key);

  // The page's own values: read from and written to the store, shown as last read or written.
  virtual void ReadExtra(TOptions&) {}
  virtual bool WriteExtra(TOptions&) { return true; }
  virtual void ShowExtra() {}
  // Whether the page's own values differ from what was last read or written.
  virtual bool OwnExtraModified() { return false; }
  // Enables the controls that depend on others; runs after every load and revert.
  virtual void UpdateEnabling() {}
  // What a control runs when it changes: the enabling, except while the page fills its controls
  // (which ends with one UpdateEnabling).
  void Follow() {
    if (!filling_controls_) UpdateEnabling();
  }

  // A tab of the page's tab widget (created on first use) holding a column of boxes.
  QWidget* AddTab(const QString& title);

 private:
  bool ExtraModified() final;

  struct TPassword {
    QLineEdit* edit;
    TPasswordOption option;
  };
  std::vector<TPassword> passwords_;
  QTabWidget* tabs_ = nullptr;
  bool filling_controls_ = false;
};

}  // namespace quillon::pages::service
