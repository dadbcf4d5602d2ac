/*
 * The black and white list page and its details panel. Fill copies each stored pattern into a row
 * and remembers the pattern as loaded under kLoadedKeyKey. SaveItem updates a stored row under
 * that loaded pattern or inserts a new one, then moves the loaded pattern forward. DeleteStored
 * deletes by the loaded pattern. Uniqueness is checked case-insensitively against the grid's rows,
 * both in the panel's Validate and in the pattern column's in-place editor.
 */
#include "pages/access/list_page.h"

#include <QCoreApplication>

#include "editing/frames/confirmation.h"
#include "foundation/ascii_text.h"
#include "model/pattern.h"
#include "pages/access/access_keys.h"
#include "platform/codepage.h"

namespace quillon::pages {

namespace {

std::string ToStored(const QString& text) {
  // Stored text is in the ANSI code page; the controls hold wide text.
  return platform::WideToAnsi(text.toStdU16String());
}

}  // namespace

// ---- TListEntryPanel ----

TListEntryPanel::TListEntryPanel(TPatternFileAccess files, QWidget* parent)
    : TPatternPanel(std::move(files), parent) {
  comment_ = new QLineEdit(this);
  comment_->setObjectName("edComment");
  Fields()->addRow(tr("&Comment:"), comment_);
  WatchChanges(comment_);
}

bool TListEntryPanel::Validate(bool show_errors) {
  // With no working copy there is nothing to check.
  if (WorkCopy() == nullptr) return true;
  const std::string pattern = ToStored(PatternEdit()->text());
  // This comparison is exact. An unchanged pattern passes without a search, so an entry never
  // clashes with its own stored pattern.
  if (pattern == WorkCopy()->GetStr(kLoadedKeyKey)) return true;
  // Without a PatternTaken callback no pattern is refused.
  if (!PatternTaken || !PatternTaken(pattern)) return true;
  if (show_errors) {
    PatternEdit()->setFocus(Qt::OtherFocusReason);
    Confirmations().Inform(kPatternNotUnique);
  }
  return false;
}

void TListEntryPanel::LoadControls() {
  LoadPattern();
  comment_->setText(
      QString::fromStdU16String(platform::AnsiToWide(WorkCopy()->GetStr(kCommentKey))));
}

void TListEntryPanel::StoreControls() {
  StorePattern();
  WorkCopy()->SetStr(kCommentKey, ToStored(comment_->text()));
}

void TListEntryPanel::InitNew(TSepDataContainer& work_copy) {
  TPatternPanel::InitNew(work_copy);
  // A new working copy is not stored, so SaveItem inserts it, and deleting it adds nothing to the
  // pending deletions.
  work_copy.SetStored(false);
}

// ---- TPatternListPage ----

TPatternListPage::TPatternListPage(TPatternFileAccess files, QWidget* parent)
    : TAccessPage(std::make_unique<TListEntryPanel>(std::move(files)), parent) {
  // The record being edited is passed as the exception, so its own row is not counted as a clash.
  Panel().PatternTaken = [this](const std::string& pattern) {
    return PatternTaken(pattern, Details().EditedRecord());
  };
}

bool TPatternListPage::PatternTaken(const std::string& pattern, const TSepDataContainer* except) {
  TDataGrid& grid = Grid();
  for (int i = 0; i < grid.Count(); ++i) {
    const TDataItem& item = grid.Items(i);
    // Rows are told apart by address, not by content; the scan covers every row of the grid.
    if (&item != except && EqualsNoCase(item.GetStr(kPatternKey), pattern)) return true;
  }
  return false;
}

void TPatternListPage::SetupColumns() {
  auto editor = std::make_unique<TStringEditor>();
  // A pattern edited in place must stay unique as well.
  editor->OnValidate = [this](TInplaceEditor& edit) {
    TDataItem* item = edit.Item();
    // Without an item being edited, the value passes.
    if (item == nullptr || !PatternTaken(item->GetStr(kPatternKey), item)) return true;
    Confirmations().Inform(kPatternNotUnique);
    return false;
  };
  AddTextColumn(kPatternKey, u"Pattern", 400, std::move(editor));
  AddTextColumn(kCommentKey, u"Comment", 400, std::make_unique<TStringEditor>());
}

void TPatternListPage::Fill(TCustomSet& set) {
  TDataGrid& grid = Grid();
  // kLoadedKeyKey gets the same pattern. It is the key Update and Delete use to find the stored
  // record even after the pattern column is edited.
  static_cast<TPatterns&>(set).ForEach([&](TPattern& entry) {
    TDataItem& item = grid.Add();
    const std::string pattern = entry.Pattern();
    item.SetStr(kPatternKey, pattern);
    item.SetStr(kLoadedKeyKey, pattern);
    item.SetInt(kPatternFlagsKey, entry.Flags());
    item.SetStr(kCommentKey, entry.Comment());
    // Loaded rows are stored and unmodified, so they are not saved again until edited.
    item.SetStored(true);
    item.SetModified(false);
    return true;
  });
}

bool TPatternListPage::SaveItem(TDataItem& item) {
  auto* set = dynamic_cast<TPatterns*>(Set());
  if (set == nullptr) return false;
  const std::string pattern = item.GetStr(kPatternKey);
  // The record block holds the pattern, the flag word and the comment, built from the row's
  // current values.
  const std::vector<uint8_t> block = TBlockBuilder()
                                         .Str(TPattern::kPattern, pattern)
                                         .Int(TPattern::kFlags, item.GetInt(kPatternFlagsKey))
                                         .Str(TPattern::kComment, item.GetStr(kCommentKey))
                                         .Build();
  TWriteOperation write(*set);
  if (item.Stored()) {
    // A stored row is updated under its loaded pattern, so renaming a pattern rewrites that record
    // rather than adding one.
    if (!set->Update(block.data(), item.GetStr(kLoadedKeyKey))) return false;
  } else {
    // A null result from Insert means the set refused the new record.
    TRefHolder<TPattern> stored(set->Insert(block.data()));
    if (!stored) return false;
  }
  // Later changes before the next load are made under the pattern saved now.
  item.SetStr(kLoadedKeyKey, pattern);
  return true;
}

bool TPatternListPage::DeleteStored(TCustomSet& set, const TSepDataContainer& row) {
  // Deletes under the pattern as loaded, not the row's current text, which may have been edited
  // before the deletion.
  return static_cast<TPatterns&>(set).Delete(row.GetStr(kLoadedKeyKey));
}

std::unique_ptr<TAnchor> TPatternListPage::AnchorOf(const TDataItem& item) {
  // The anchor is the row's pattern, and GotoAnchor finds the row by that same key.
  return std::make_unique<TStringAnchor>(item.GetStr(kPatternKey));
}

void TPatternListPage::GotoAnchor(const TAnchor* anchor) {
  // Anchors of other types are ignored.
  if (const auto* a = dynamic_cast<const TStringAnchor*>(anchor))
    Grid().FindRow(kPatternKey, a->Text());
}

}  // namespace quillon::pages
