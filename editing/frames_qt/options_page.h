#pragma once
// An option page with real widgets: each Bind call adapts one widget and binds it to an option
// key (TOptionsEditorFrame). A check box or radio button may carry the page's enabling logic as
// its click handler: it runs on every click and after every load, since setting a button's state
// from a stored value emits no click.
//
// Controls are grouped for enabling by an integer tag (the widget property "tag"):
// EnableTagged and EnableUntagged switch every widget of the page with, or without, a tag.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <vector>

#include "editing/frames/options_frame.h"
#include "editing/frames_qt/qt_page.h"

namespace quillon {

// The tag of a widget (0 when it has none).
int WidgetTag(const QWidget* widget);
void SetWidgetTag(QWidget* widget, int tag);
// Enables or disables every widget inside `root` whose tag equals tag (EnableTagged) or differs
// from it (EnableUntagged).
void EnableTagged(QWidget* root, int tag, bool enabled);
void EnableUntagged(QWidget* root, int tag, bool enabled);
// A number edit takes digits only: typed or pasted text with any other character is refused.
void AcceptDigitsOnly(QLineEdit* edit);

class TQtOptionsPage : public TQtPage<TOptionsEditorFrame> {
 public:
  explicit TQtOptionsPage(TRefHolder<TOptions> options, QWidget* parent = nullptr);
  ~TQtOptionsPage() override;

  // Kinds 0, 1 and 6 (and 3 to 5 as text); wide: the edit exchanges Unicode text.
  TControlLink& BindEdit(QLineEdit* edit, TLinkKind kind, std::string section, std::string key,
                         TLinkValue default_value, TLinkConverter converter = {}, bool wide = true);
  // Kinds 3, 4 and 5.
  TControlLink& BindDateTime(QDateTimeEdit* edit, TLinkKind kind, std::string section,
                             std::string key, TLinkValue default_value);
  // Kind 2 for a check box, 9 for a radio button.
  TControlLink& BindCheck(QAbstractButton* button, TLinkKind kind, std::string section,
                          std::string key, TLinkValue default_value,
                          std::function<void()> on_click = {});
  // Kind 7.
  TControlLink& BindCombo(QComboBox* combo, std::string section, std::string key,
                          TLinkValue default_value);
  // Kind 8.
  TControlLink& BindSlider(QAbstractSlider* slider, std::string section, std::string key,
                           TLinkValue default_value);
  // Kind 10.
  TControlLink& BindRadioGroup(QButtonGroup* group, std::string section, std::string key,
                               TLinkValue default_value);

  void EnableTagged(int tag, bool enabled) { quillon::EnableTagged(this, tag, enabled); }
  void EnableUntagged(int tag, bool enabled) { quillon::EnableUntagged(this, tag, enabled); }

 private:
  TControlLink& Bind(std::unique_ptr<IControlAdapter> adapter, TLinkKind kind, std::string section,
                     std::string key, TLinkValue default_value, TLinkConverter converter = {});
  std::vector<std::unique_ptr<IControlAdapter>> adapters_;
};

}  // namespace quillon
