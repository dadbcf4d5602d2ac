#pragma once
// The Qt widgets behind the control adapters of option links: edits, date and time edits, check
// boxes and radio buttons, combo boxes, sliders and radio groups. An adapter does not own its
// widget.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "editing/frames/control_link.h"

namespace quillon {

class TLineEditAdapter : public ITextControl {
 public:
  // wide: the edit exchanges Unicode text; otherwise 8-bit text of the system code page.
  explicit TLineEditAdapter(QLineEdit* edit, bool wide = true) : edit_(edit), wide_(wide) {}
  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  bool IsWide() const override { return wide_; }

 private:
  QPointer<QLineEdit> edit_;
  bool wide_;
};

// A date, time or date-and-time edit, exchanging the stored text forms of its kind
// ("yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss").
class TDateTimeEditAdapter : public ITextControl {
 public:
  TDateTimeEditAdapter(QDateTimeEdit* edit, TLinkKind kind);
  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  bool IsWide() const override { return true; }

 private:
  QPointer<QDateTimeEdit> edit_;
  QString format_;
};

// A check box or a radio button. Setting the state emits no click, so the handler the page gives
// (its enabling logic, also run on every click of the button) is run here after a load.
class TCheckAdapter : public ICheckControl {
 public:
  TCheckAdapter(QAbstractButton* button, std::function<void()> on_click);
  bool Checked() const override;
  void SetChecked(bool checked) override;
  void RunClickHandler() override;

 private:
  QPointer<QAbstractButton> button_;
  std::function<void()> on_click_;
};

class TComboIndexAdapter : public IIndexControl {
 public:
  explicit TComboIndexAdapter(QComboBox* combo) : combo_(combo) {}
  int32_t Index() const override;
  void SetIndex(int32_t index) override;

 private:
  QPointer<QComboBox> combo_;
};

// A track bar's position.
class TSliderAdapter : public IIndexControl {
 public:
  explicit TSliderAdapter(QAbstractSlider* slider) : slider_(slider) {}
  int32_t Index() const override;
  void SetIndex(int32_t index) override;

 private:
  QPointer<QAbstractSlider> slider_;
};

// A radio group's item index: the position of the checked button among the group's buttons in
// the order they were added, -1 when none is checked. An index out of range checks none.
class TRadioGroupAdapter : public IIndexControl {
 public:
  explicit TRadioGroupAdapter(QButtonGroup* group) : group_(group) {}
  int32_t Index() const override;
  void SetIndex(int32_t index) override;

 private:
  QPointer<QButtonGroup> group_;
};

}  // namespace quillon
