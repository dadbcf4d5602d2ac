#pragma once
// Stand-ins for what the frames talk to: controls behind the adapters, a confirmation service
// that answers from a script and records the questions, and a details panel.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editing/frames/confirmation.h"
#include "editing/frames/control_link.h"
#include "editing/frames/details_frame.h"
#include "testsupport/option_store_fixture.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::testing {

class FakeEdit : public ITextControl {
 public:
  explicit FakeEdit(bool wide = true) : wide_(wide) {}
  std::u16string Text() const override { return text; }
  void SetText(std::u16string_view t) override { text = t; }
  bool IsWide() const override { return wide_; }
  std::u16string text;

 private:
  bool wide_;
};

// A check box or radio button whose click handler counts its runs and may do more.
class FakeCheck : public ICheckControl {
 public:
  bool Checked() const override { return checked; }
  void SetChecked(bool c) override { checked = c; }
  void RunClickHandler() override {
    ++clicks;
    if (on_click) on_click(checked);
  }
  bool checked = false;
  int clicks = 0;
  std::function<void(bool)> on_click;
};

class FakeIndex : public IIndexControl {
 public:
  int32_t Index() const override { return index; }
  void SetIndex(int32_t i) override { index = i; }
  int32_t index = -1;
};

// The "no confirmations" setting for a scope.
class ScopedNoConfirmations {
 public:
  explicit ScopedNoConfirmations(bool on) : previous_(NoConfirmations()) { SetNoConfirmations(on); }
  ~ScopedNoConfirmations() { SetNoConfirmations(previous_); }

 private:
  bool previous_;
};

constexpr int32_t kName = 1;
constexpr int32_t kQuota = 2;

// A details panel with one edit for a user's name; a record is valid when its name is not
// empty. It keeps what each end of an edit told.
class UserDetails : public TDetailsEditorFrame {
 public:
  UserDetails() {
    OnEndEdit = [this](TDetailsEditorFrame& frame, TSepDataContainer* record, bool is_new,
                       bool apply, TSepDataContainer& work) {
      EXPECT_EQ(&frame, this);
      ended.push_back({record, is_new, apply, work.GetStr(kName)});
    };
  }
  void Type(const std::string& text) {
    name = text;
    SetModified(true);
  }
  bool Validate(bool show_errors) override {
    if (name.empty() && show_errors) Confirmations().Inform("Enter the user's name");
    return !name.empty();
  }

  struct Ended {
    TSepDataContainer* record;
    bool is_new;
    bool apply;
    std::string name;
    bool operator==(const Ended&) const = default;
  };
  std::vector<Ended> ended;
  std::string name;
  bool focused = false;

 protected:
  void LoadControls() override { name = WorkCopy()->GetStr(kName); }
  void StoreControls() override { WorkCopy()->SetStr(kName, name); }
  void InitNew(TSepDataContainer& work) override {
    work.SetStr(kName, "new user");
    work.SetInt(kQuota, 100);
  }
  void FocusFirstControl() override { focused = true; }
};

}  // namespace quillon::testing
