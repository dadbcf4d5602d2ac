#pragma once
// In-place editors: one cell of a grid row edited in a control placed over the cell.
//
// An editor belongs to its column and edits one cell at a time. Its life cycle is a small state
// machine that does not care what the control is: the grid's view supplies a TEditorControl
// (a Qt widget in the interface, a fake in tests) and forwards the control's keys, value changes
// and focus loss to the editor.
//
//   Start(item, key, cell)  shows the control over the cell with the cell's value, focused.
//   KeyPressed(Enter)       accepts (the memo editors accept only Ctrl+Enter; plain Enter is a
//                           line break and goes to the control).
//   KeyPressed(Escape)      cancels.
//   ValueChanged()          the list and meter editors accept on every change of their value.
//   FocusLost()             accepts, unless the editor is already finishing.
//   Finish(accept)          ends the edit: a cancelled or vetoed edit writes the value at start
//                           back (and the item's modified flag as it was); the grid is told, and
//                           the control is hidden.
//
// Deriving: a new editor implements Shape, LoadControl (show the item's value and remember it as
// the value at start), ShownChanged (the control shows something else than at start) and Store
// (write the shown value into the item); it names the value families it writes in the
// constructor so that a cancel can put exactly those back.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TDataItem;
class TDataGrid;

// A cell's place in the grid's widget, in device-independent pixels.
struct TCellRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TCellRect&) const = default;
};

// What kind of control an editor shows.
enum class TEditorShape {
  kLine,   // one-line edit
  kMemo,   // memo with word wrap, three rows high
  kList,   // drop-down list, five rows high
  kMeter,  // rating meter (meter_value.h)
};

// Keys that the control hands to its editor before it handles them itself.
enum class TEditorKey { kEnter, kCtrlEnter, kEscape };

// The control of an editor. Text is what a text control shows; Number is the chosen entry of a
// list (-1 for none) or the value of a meter.
class TEditorControl {
 public:
  virtual ~TEditorControl() = default;
  // Places the control over rect (already as high as the editor's shape needs), shows it and
  // gives it the focus.
  virtual void ShowAt(const TCellRect& rect) = 0;
  virtual void Hide() = 0;
  virtual std::u16string Text() const { return {}; }
  virtual void SetText(std::u16string_view /*text*/) {}
  virtual int Number() const { return 0; }
  virtual void SetNumber(int /*value*/) {}
};

// Converts a wide text into the 8-bit form the server keeps (HostToAscii, AddressToAscii, ...).
using TWideConverter = std::function<std::string(std::u16string_view)>;

class TInplaceEditor {
 public:
  virtual ~TInplaceEditor();
  TInplaceEditor(const TInplaceEditor&) = delete;
  TInplaceEditor& operator=(const TInplaceEditor&) = delete;

  virtual TEditorShape Shape() const = 0;
  // The control's height in cell heights: 3 for memos, 5 for lists, else 1.
  int HeightInRows() const;

  // Asked before an edited value is accepted, after it has been written into the item; false
  // vetoes it (the value at start is written back).
  std::function<bool(TInplaceEditor& editor)> OnValidate;
  // Told when an edit ends; accepted is false for a cancelled or vetoed edit.
  std::function<void(TInplaceEditor& editor, bool accepted)> OnEndEdit;

  // The control is made on first use by the grid's control factory, or handed in here.
  void SetControl(std::unique_ptr<TEditorControl> control);
  TEditorControl* Control() const { return control_.get(); }

  // Starts editing the key of item in a control over cell (its height multiplied for memos and
  // lists). The grid, if any, is told when the edit ends. Raises Error without a control.
  void Start(TDataItem& item, int32_t key, const TCellRect& cell, TDataGrid* grid = nullptr);
  // True when the shown value is the value at start; otherwise writes the shown value into the
  // item and answers OnValidate's verdict (true without a handler).
  bool Validate();
  // Writes the shown value into the item, or with restore the value at start and the item's
  // modified flag as it was at start.
  void WriteValue(bool restore);
  // Ends the edit (see the top of this file). Nothing when not editing or already finishing.
  void Finish(bool accept);

  // Input from the control. KeyPressed answers whether the editor took the key.
  bool KeyPressed(TEditorKey key);
  void ValueChanged();
  void FocusLost();

  bool Editing() const { return item_ != nullptr; }
  TDataItem* Item() const { return item_; }
  int32_t Key() const { return key_; }
  const TCellRect& Cell() const { return cell_; }

 protected:
  // Families of the key's value that an editor writes (and puts back on a cancel).
  enum Writes : unsigned { kWritesText = 1, kWritesWide = 2, kWritesInt = 4 };
  explicit TInplaceEditor(unsigned writes);

  // Shows the item's value in the control and remembers it as the value at start.
  virtual void LoadControl(const TDataItem& item, int32_t key) = 0;
  // True when the control shows another value than at start.
  virtual bool ShownChanged() const = 0;
  // Writes the shown value into the item.
  virtual void Store(TDataItem& item, int32_t key) const = 0;

 private:
  friend class TDataGrid;
  void Restore();

  unsigned writes_;
  std::unique_ptr<TEditorControl> control_;
  TDataItem* item_ = nullptr;
  int32_t key_ = 0;
  TCellRect cell_;
  TDataGrid* grid_ = nullptr;
  bool finishing_ = false;
  // The key's values and the item's modified flag at start.
  std::string start_text_;
  std::u16string start_wide_;
  int32_t start_int_ = 0;
  bool start_modified_ = false;
};

// One-line edit of the key's 8-bit text (shown through the system code page).
class TStringEditor : public TInplaceEditor {
 public:
  TStringEditor();
  TEditorShape Shape() const override { return TEditorShape::kLine; }

 protected:
  explicit TStringEditor(unsigned writes);
  void LoadControl(const TDataItem& item, int32_t key) override;
  bool ShownChanged() const override;
  void Store(TDataItem& item, int32_t key) const override;

  std::u16string shown_at_start_;
};

// Memo with word wrap of the key's 8-bit text; Ctrl+Enter accepts.
class TMultilineEditor : public TStringEditor {
 public:
  TEditorShape Shape() const override { return TEditorShape::kMemo; }
};

// One-line edit of the key's wide text; accepting writes the wide text and its 8-bit form made by
// the converter.
class TStringEditorW : public TStringEditor {
 public:
  explicit TStringEditorW(TWideConverter converter);

 protected:
  void LoadControl(const TDataItem& item, int32_t key) override;
  void Store(TDataItem& item, int32_t key) const override;

 private:
  TWideConverter converter_;
};

// Memo of the key's wide text, written as TStringEditorW writes it.
class TMultilineEditorW : public TStringEditorW {
 public:
  using TStringEditorW::TStringEditorW;
  TEditorShape Shape() const override { return TEditorShape::kMemo; }
};

// Drop-down list of labels, each standing for an integer. Shows the entry whose integer equals
// the key's integer; accepting writes the entry's label as the key's text and its integer as the
// key's integer.
class TComboEditor : public TInplaceEditor {
 public:
  // Raises Error "String ant integer arrays must have same length" when the lengths differ.
  TComboEditor(std::vector<std::string> labels, std::vector<int32_t> values);
  TEditorShape Shape() const override { return TEditorShape::kList; }
  const std::vector<std::string>& Labels() const { return labels_; }
  const std::vector<int32_t>& Values() const { return values_; }

 protected:
  void LoadControl(const TDataItem& item, int32_t key) override;
  bool ShownChanged() const override;
  void Store(TDataItem& item, int32_t key) const override;

 private:
  std::vector<std::string> labels_;
  std::vector<int32_t> values_;
  int index_at_start_ = -1;
};

// A rating meter over the key's stored rule weight (IndexToMeter / MeterToIndex).
class TMeterEditor : public TInplaceEditor {
 public:
  TMeterEditor(int min, int max);
  TEditorShape Shape() const override { return TEditorShape::kMeter; }
  int Min() const { return min_; }
  int Max() const { return max_; }

 protected:
  void LoadControl(const TDataItem& item, int32_t key) override;
  bool ShownChanged() const override;
  void Store(TDataItem& item, int32_t key) const override;

 private:
  int min_;
  int max_;
  int value_at_start_ = 0;
};

}  // namespace quillon
