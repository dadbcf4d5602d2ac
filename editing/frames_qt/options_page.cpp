/*
 * Binds the widgets of an option page to option keys through control adapters, and groups widgets
 * by an integer tag so they can be enabled together. Each Bind* method wraps its widget in the
 * matching adapter and passes it to Bind. Bind keeps the adapter in adapters_ for the life of the
 * page and gives AddLink a raw pointer to it; the link AddLink creates is what the caller gets
 * back. The tag is stored as a dynamic Qt property on the widget.
 */
#include "editing/frames_qt/options_page.h"

#include <QRegularExpressionValidator>

#include "editing/frames_qt/control_adapters.h"

namespace quillon {
namespace {

constexpr char kTagProperty[] = "tag";

// findChildren searches recursively, so widgets nested in group boxes or tab pages are reached as
// well; root itself is never tested.
void EnableWhere(QWidget* root, const std::function<bool(int)>& matches, bool enabled) {
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (matches(WidgetTag(widget))) widget->setEnabled(enabled);
  }
}

}  // namespace

int WidgetTag(const QWidget* widget) {
  return widget->property(kTagProperty).toInt();
}

void SetWidgetTag(QWidget* widget, int tag) {
  widget->setProperty(kTagProperty, tag);
}

void EnableTagged(QWidget* root, int tag, bool enabled) {
  EnableWhere(
      root, [tag](int t) { return t == tag; }, enabled);
}

// Untagged widgets read as 0, so with tag 0 this switches exactly the widgets that carry some tag.
void EnableUntagged(QWidget* root, int tag, bool enabled) {
  EnableWhere(
      root, [tag](int t) { return t != tag; }, enabled);
}

void AcceptDigitsOnly(QLineEdit* edit) {
  // The static pattern is built once and shared by every call. The validator matches it against
  // the whole text, so text such as 12a is refused, and the star lets the edit be emptied.
  static const QRegularExpression kDigits(QStringLiteral("[0-9]*"));
  // The validator is parented to the edit, so Qt deletes it together with the edit.
  edit->setValidator(new QRegularExpressionValidator(kDigits, edit));
}

// The options holder reaches the TOptionsEditorFrame base through TQtPage's forwarding
// constructor.
TQtOptionsPage::TQtOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TQtPage(parent, std::move(options)) {}

TQtOptionsPage::~TQtOptionsPage() = default;

TControlLink& TQtOptionsPage::Bind(std::unique_ptr<IControlAdapter> adapter, TLinkKind kind,
                                   std::string section, std::string key, TLinkValue default_value,
                                   TLinkConverter converter) {
  // The raw pointer is taken before the move, because adapter is empty afterwards. It stays valid
  // when the vector grows, since only the unique_ptrs move, not the adapters they own.
  IControlAdapter* raw = adapter.get();
  adapters_.push_back(std::move(adapter));
  return AddLink(raw, kind, std::move(section), std::move(key), std::move(default_value),
                 std::move(converter));
}

TControlLink& TQtOptionsPage::BindEdit(QLineEdit* edit, TLinkKind kind, std::string section,
                                       std::string key, TLinkValue default_value,
                                       TLinkConverter converter, bool wide) {
  return Bind(std::make_unique<TLineEditAdapter>(edit, wide), kind, std::move(section),
              std::move(key), std::move(default_value), std::move(converter));
}

TControlLink& TQtOptionsPage::BindDateTime(QDateTimeEdit* edit, TLinkKind kind, std::string section,
                                           std::string key, TLinkValue default_value) {
  // The date-time adapter also receives the kind, because this one adapter class serves several
  // kinds.
  return Bind(std::make_unique<TDateTimeEditAdapter>(edit, kind), kind, std::move(section),
              std::move(key), std::move(default_value));
}

TControlLink& TQtOptionsPage::BindCheck(QAbstractButton* button, TLinkKind kind,
                                        std::string section, std::string key,
                                        TLinkValue default_value, std::function<void()> on_click) {
  return Bind(std::make_unique<TCheckAdapter>(button, std::move(on_click)), kind,
              std::move(section), std::move(key), std::move(default_value));
}

TControlLink& TQtOptionsPage::BindCombo(QComboBox* combo, std::string section, std::string key,
                                        TLinkValue default_value) {
  // The kind is fixed here, whereas BindEdit and BindCheck let the caller choose it.
  return Bind(std::make_unique<TComboIndexAdapter>(combo), TLinkKind::ComboIndex,
              std::move(section), std::move(key), std::move(default_value));
}

TControlLink& TQtOptionsPage::BindSlider(QAbstractSlider* slider, std::string section,
                                         std::string key, TLinkValue default_value) {
  return Bind(std::make_unique<TSliderAdapter>(slider), TLinkKind::TrackBar, std::move(section),
              std::move(key), std::move(default_value));
}

TControlLink& TQtOptionsPage::BindRadioGroup(QButtonGroup* group, std::string section,
                                             std::string key, TLinkValue default_value) {
  return Bind(std::make_unique<TRadioGroupAdapter>(group), TLinkKind::RadioGroup,
              std::move(section), std::move(key), std::move(default_value));
}

}  // namespace quillon
