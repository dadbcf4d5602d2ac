/*
 * Edits the two rule sets as grid pages, each with a detail panel: address rules hold test flags
 * plus local and relay weights, and IP and host rules hold an IP flag plus five weights. A rule
 * keeps all of these in one flag word made of 3-bit weight fields and flag bits, bit 31 among
 * them. Fill cuts a loaded word into row keys through the subclass's SplitWord, and SaveItem
 * rebuilds the word from the row's keys through WordOf before writing the whole rule. The panels
 * copy the same keys between a work copy and their controls.
 */
#include "pages/access/rule_pages.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/containers/packed_values.h"
#include "model/rule.h"
#include "pages/access/access_keys.h"
#include "platform/codepage.h"

namespace quillon::pages {

namespace {

constexpr int32_t kAuthBit = 1 << TRule::kAuthRequired;
constexpr int32_t kReverseBit = 1 << TRule::kTestReversePath;
// The forward-path flag and kIpBit below are both bit 31, the sign bit. Each rule set reads it in
// its own way, and a word with it set is negative.
constexpr int32_t kForwardBit = INT32_MIN;  // bit 31
constexpr int32_t kTestBits = kAuthBit | kReverseBit | kForwardBit;
constexpr int32_t kIpBit = INT32_MIN;

// Rule text is stored as code-page text; these two convert it to and from Qt's UTF-16 without
// trimming.
QString FromStored(const std::string& text) {
  return QString::fromStdU16String(platform::AnsiToWide(text));
}

std::string ToStored(const QString& text) {
  return platform::WideToAnsi(text.toStdU16String());
}

// Moves the low three bits of the row's index into 3-bit field number slot, so index 5 in slot 1
// gives 5 << 3 = 40. The slots must agree with the shifts SplitWord reads back: local at 0 and
// relay at 3.
int32_t Weight(const TSepDataContainer& row, int32_t key, int slot) {
  return (row.GetInt(key) & 7) << (3 * slot);
}

// Sets the label's buddy so its & shortcut focuses the control, and returns the control so the
// call fits inside addRow.
QWidget* Labelled(QWidget* control, QLabel* label) {
  label->setBuddy(control);
  return control;
}

}  // namespace

// Ordered as a three-bit count with R as 1, F as 2 and A as 4, so entry 5 is R-A. The Test
// column's combo uses these pairs.
const std::array<TTestSelector, 8> kTestSelectors = {{
    {"---", 0},
    {"R--", kReverseBit},
    {"-F-", kForwardBit},
    {"RF-", kReverseBit | kForwardBit},
    {"--A", kAuthBit},
    {"R-A", kReverseBit | kAuthBit},
    {"-FA", kForwardBit | kAuthBit},
    {"RFA", kTestBits},
}};

// Only the three test bits are looked at, so a whole flag word may be passed.
std::string TestSelectorText(int32_t word) {
  std::string text = "---";
  if (word & kReverseBit) text[0] = 'R';
  if (word & kForwardBit) text[1] = 'F';
  if (word & kAuthBit) text[2] = 'A';
  return text;
}

int32_t AddressRuleWord(const TSepDataContainer& row) {
  return (row.GetInt(kTestKey) & kTestBits) | Weight(row, kLocalKey, TRule::kLocalDelivery) |
         Weight(row, kRelayKey, TRule::kRelayDelivery);
}

int32_t IpHostRuleWord(const TSepDataContainer& row) {
  return (row.GetBool(kIsIpKey) ? kIpBit : 0) | Weight(row, kLocalKey, TRule::kLocalDelivery) |
         Weight(row, kRelayKey, TRule::kRelayDelivery) | Weight(row, kSmtpKey, TRule::kSmtp) |
         Weight(row, kPop3Key, TRule::kPop3) | Weight(row, kImapKey, TRule::kImap);
}

TRulezzzMeter* NewWeightMeter(QWidget* parent) {
  auto* meter = new TRulezzzMeter(parent);
  meter->SetRange(-4, 4);
  meter->SetShowZero(false);
  meter->SetSquareSize(10);
  meter->SetValue(1);
  return meter;
}

// ---- TAddressRulePanel ----

TAddressRulePanel::TAddressRulePanel(TPatternFileAccess files, QWidget* parent)
    : TPatternPanel(std::move(files), parent) {
  error_text_ = new QLineEdit(this);
  error_text_->setObjectName("edErrStr");
  local_ = NewWeightMeter(this);
  relay_ = NewWeightMeter(this);
  auto* test = new QGroupBox(tr("Test"), this);
  reverse_ = new QCheckBox(tr("(R) Re&verse path (MAIL FROM)"), test);
  forward_ = new QCheckBox(tr("(F) F&orward path (RCPT TO)"), test);
  auth_ = new QCheckBox(tr("(A) &Authentication required"), test);
  auto* test_layout = new QVBoxLayout(test);
  test_layout->addWidget(reverse_);
  test_layout->addWidget(forward_);
  test_layout->addWidget(auth_);
  comment_ = new QLineEdit(this);
  comment_->setObjectName("edComment");

  QFormLayout* form = Fields();
  form->addRow(tr("&Error string:"), error_text_);
  auto* local_label = new QLabel(tr("&Local:"), this);
  form->addRow(local_label, Labelled(local_, local_label));
  auto* relay_label = new QLabel(tr("&Relay:"), this);
  form->addRow(relay_label, Labelled(relay_, relay_label));
  form->addRow(test);
  form->addRow(tr("&Comment:"), comment_);

  // The meters signal through valueChanged instead, so they mark the panel modified through their
  // own connection below.
  for (QWidget* w : {static_cast<QWidget*>(error_text_), static_cast<QWidget*>(reverse_),
                     static_cast<QWidget*>(forward_), static_cast<QWidget*>(auth_),
                     static_cast<QWidget*>(comment_)}) {
    WatchChanges(w);
  }
  for (TRulezzzMeter* meter : {local_, relay_})
    connect(meter, &TRulezzzMeter::valueChanged, this, [this] { SetModified(true); });
}

// If the base reports no change, the result is false. A new rule, or one lacking either the record
// or the work copy, counts as modified. Otherwise StoreControls writes the controls into the work
// copy, the stored flag is copied from the record so that flag alone is never a difference, and
// the values are compared.
bool TAddressRulePanel::IsModified() {
  if (!TPatternPanel::IsModified()) return false;
  TSepDataContainer* record = EditedRecord();
  if (IsNew() || record == nullptr || WorkCopy() == nullptr) return true;
  StoreControls();
  WorkCopy()->SetStored(record->Stored());
  return !WorkCopy()->SameValues(record);
}

// The test flags come from the integer under kTestKey, read as a bit set; the meters get the
// stored index through IndexToMeter.
void TAddressRulePanel::LoadControls() {
  LoadPattern();
  const TSepDataContainer& c = *WorkCopy();
  error_text_->setText(FromStored(c.GetStr(kErrorTextKey)));
  local_->SetValue(IndexToMeter(c.GetInt(kLocalKey)));
  relay_->SetValue(IndexToMeter(c.GetInt(kRelayKey)));
  const int32_t test = c.GetInt(kTestKey);
  reverse_->setChecked((test & kReverseBit) != 0);
  forward_->setChecked((test & kForwardBit) != 0);
  auth_->setChecked((test & kAuthBit) != 0);
  comment_->setText(FromStored(c.GetStr(kCommentKey)));
}

void TAddressRulePanel::StoreControls() {
  StorePattern();
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kErrorTextKey, ToStored(error_text_->text()));
  c.SetInt(kLocalKey, MeterToIndex(local_->Value()));
  c.SetInt(kRelayKey, MeterToIndex(relay_->Value()));
  const int32_t test = (reverse_->isChecked() ? kReverseBit : 0) |
                       (forward_->isChecked() ? kForwardBit : 0) |
                       (auth_->isChecked() ? kAuthBit : 0);
  c.SetInt(kTestKey, test);
  // kTestKey holds both the bit set and its three-letter text, and the text is what the grid's
  // Test column shows, so both are written.
  c.SetStr(kTestKey, TestSelectorText(test));
  c.SetStr(kCommentKey, ToStored(comment_->text()));
}

// A new rule starts with weight index 0, no test flags and the matching text ---.
void TAddressRulePanel::InitNew(TSepDataContainer& work_copy) {
  TPatternPanel::InitNew(work_copy);
  work_copy.SetInt(kLocalKey, 0);
  work_copy.SetInt(kRelayKey, 0);
  work_copy.SetInt(kTestKey, 0);
  work_copy.SetStr(kTestKey, TestSelectorText(0));
}

// ---- TIpHostRulePanel ----

namespace {

struct TMeterField {
  int32_t key;
  const char* label;
};
// In the panel's order.
constexpr TMeterField kIpHostMeters[] = {{kSmtpKey, "&SMTP:"},
                                         {kPop3Key, "P&OP3:"},
                                         {kImapKey, "I&MAP:"},
                                         {kLocalKey, "&Local:"},
                                         {kRelayKey, "&Relay:"}};

}  // namespace

TIpHostRulePanel::TIpHostRulePanel(TPatternFileAccess files, QWidget* parent)
    : TPatternPanel(std::move(files), parent) {
  error_text_ = new QLineEdit(this);
  error_text_->setObjectName("edErrStr");
  is_ip_ = new QCheckBox(tr("Test as &IP address"), this);
  is_ip_->setObjectName("cbIsIP");
  comment_ = new QLineEdit(this);
  comment_->setObjectName("edComment");

  QFormLayout* form = Fields();
  form->addRow(tr("&Error string:"), error_text_);
  // meters_ and kIpHostMeters both have five entries, and this constructor, LoadControls and
  // StoreControls all use the same n for both.
  for (size_t n = 0; n < meters_.size(); ++n) {
    meters_[n] = NewWeightMeter(this);
    auto* label = new QLabel(tr(kIpHostMeters[n].label), this);
    form->addRow(label, Labelled(meters_[n], label));
    connect(meters_[n], &TRulezzzMeter::valueChanged, this, [this] { SetModified(true); });
  }
  form->addRow(QString(), is_ip_);
  form->addRow(tr("&Comment:"), comment_);
  for (QWidget* w : {static_cast<QWidget*>(error_text_), static_cast<QWidget*>(is_ip_),
                     static_cast<QWidget*>(comment_)}) {
    WatchChanges(w);
  }
}

void TIpHostRulePanel::LoadControls() {
  LoadPattern();
  const TSepDataContainer& c = *WorkCopy();
  error_text_->setText(FromStored(c.GetStr(kErrorTextKey)));
  for (size_t n = 0; n < meters_.size(); ++n)
    meters_[n]->SetValue(IndexToMeter(c.GetInt(kIpHostMeters[n].key)));
  is_ip_->setChecked(c.GetBool(kIsIpKey));
  comment_->setText(FromStored(c.GetStr(kCommentKey)));
}

void TIpHostRulePanel::StoreControls() {
  StorePattern();
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kErrorTextKey, ToStored(error_text_->text()));
  for (size_t n = 0; n < meters_.size(); ++n)
    c.SetInt(kIpHostMeters[n].key, MeterToIndex(meters_[n]->Value()));
  c.SetBool(kIsIpKey, is_ip_->isChecked());
  c.SetStr(kCommentKey, ToStored(comment_->text()));
}

void TIpHostRulePanel::InitNew(TSepDataContainer& work_copy) {
  TPatternPanel::InitNew(work_copy);
  for (const TMeterField& field : kIpHostMeters) work_copy.SetInt(field.key, 0);
  work_copy.SetBool(kIsIpKey, false);
}

// ---- TRulesPage ----

TRulesPage::TRulesPage(std::unique_ptr<TPatternPanel> panel, QWidget* parent)
    : TAccessPage(std::move(panel), parent) {}

// The set is taken to be a rules set. Each rule's number goes under kLoadedKeyKey for later saves
// and deletes, and SplitWord fills the column keys from its word. The row is marked stored and
// unmodified last, so the values just set count as loaded rather than edited.
void TRulesPage::Fill(TCustomSet& set) {
  TDataGrid& grid = Grid();
  static_cast<TRules&>(set).ForEach([&](TRule& rule) {
    TDataItem& item = grid.Add();
    const int32_t word = rule.Weights();
    item.SetInt(kLoadedKeyKey, rule.Number());
    item.SetInt(kLoadedWordKey, word);
    item.SetStr(kPatternKey, rule.Pattern());
    item.SetStr(kErrorTextKey, rule.ErrorText());
    item.SetInt(kPatternFlagsKey, rule.PatternFlags());
    item.SetStr(kCommentKey, rule.Comment());
    SplitWord(word, item);
    item.SetStored(true);
    item.SetModified(false);
    return true;
  });
}

// Holds a TWriteOperation for the whole call. A stored row updates the rule with its loaded
// number. A new row is inserted, and the number Insert gives back becomes its loaded key, so the
// next save updates it. Returns false for a set that is not a rules set or for a failed insert.
bool TRulesPage::SaveItem(TDataItem& item) {
  auto* set = dynamic_cast<TRules*>(Set());
  if (set == nullptr) return false;
  TWriteOperation write(*set);
  int32_t number = item.GetInt(kLoadedKeyKey);
  if (!item.Stored()) {
    // After the highest number in use, so the new rule comes last.
    number = 0;
    set->ForEach([&](TRule& rule) {
      number = std::max(number, rule.Number());
      return true;
    });
    // With no rules the value stays 0, so the first rule gets 1; existing numbers 3 and 7 give 8.
    ++number;
  }
  // The weights are rebuilt from the row's keys by WordOf; the word kept under kLoadedWordKey is
  // not used here.
  const std::vector<uint8_t> block = TBlockBuilder()
                                         .Int(TRule::kNumber, number)
                                         .Str(TRule::kPattern, item.GetStr(kPatternKey))
                                         .Int(TRule::kWeights, WordOf(item))
                                         .Str(TRule::kErrorText, item.GetStr(kErrorTextKey))
                                         .Int(TRule::kPatternFlags, item.GetInt(kPatternFlagsKey))
                                         .Str(TRule::kComment, item.GetStr(kCommentKey))
                                         .Build();
  if (item.Stored()) return set->Update(block.data(), number);
  TRefHolder<TRule> stored(set->Insert(block.data()));
  if (!stored) return false;
  item.SetInt(kLoadedKeyKey, stored->Number());
  return true;
}

bool TRulesPage::DeleteStored(TCustomSet& set, const TSepDataContainer& row) {
  return static_cast<TRules&>(set).Delete(row.GetInt(kLoadedKeyKey));
}

// Rows are found again by pattern text, and GotoAnchor ignores any anchor that is not a string
// anchor.
std::unique_ptr<TAnchor> TRulesPage::AnchorOf(const TDataItem& item) {
  return std::make_unique<TStringAnchor>(item.GetStr(kPatternKey));
}

void TRulesPage::GotoAnchor(const TAnchor* anchor) {
  if (const auto* a = dynamic_cast<const TStringAnchor*>(anchor))
    Grid().FindRow(kPatternKey, a->Text());
}

// ---- TAddressRulesPage ----

TAddressRulesPage::TAddressRulesPage(TPatternFileAccess files, QWidget* parent)
    : TRulesPage(std::make_unique<TAddressRulePanel>(std::move(files)), parent) {}

void TAddressRulesPage::SetupColumns() {
  AddTextColumn(kPatternKey, u"Pattern", 200, std::make_unique<TStringEditor>());
  std::vector<std::string> labels;
  std::vector<int32_t> values;
  for (const TTestSelector& selector : kTestSelectors) {
    labels.emplace_back(selector.text);
    values.push_back(selector.bits);
  }
  AddTextColumn(kTestKey, u"Test", 100,
                std::make_unique<TComboEditor>(std::move(labels), std::move(values)));

  AddWeightColumn(kLocalKey, u"Local delivery", 100, false);
  AddWeightColumn(kRelayKey, u"Relay delivery", 100, false);
  AddTextColumn(kErrorTextKey, u"Error string", 400, std::make_unique<TMultilineEditor>());
  AddTextColumn(kCommentKey, u"Comment", 400, std::make_unique<TStringEditor>());
}

// Example: a word with the reverse bit and low bits 21 (binary 010 101) gives local 5, relay 2 and
// Test text R--.
void TAddressRulesPage::SplitWord(int32_t word, TDataItem& item) {
  item.SetInt(kLocalKey, word & 7);
  item.SetInt(kRelayKey, (word >> 3) & 7);
  item.SetInt(kTestKey, word & kTestBits);
  item.SetStr(kTestKey, TestSelectorText(word));
}

// ---- TIpHostRulesPage ----

TIpHostRulesPage::TIpHostRulesPage(TPatternFileAccess files, QWidget* parent)
    : TRulesPage(std::make_unique<TIpHostRulePanel>(std::move(files)), parent) {}

void TIpHostRulesPage::SetupColumns() {
  AddTextColumn(kIsIpKey, u"IP", 25, nullptr).kind = TColumnKind::kCheck;
  AddTextColumn(kPatternKey, u"Pattern", 200, nullptr);

  AddWeightColumn(kSmtpKey, u"SMTP", 75, true);
  AddWeightColumn(kPop3Key, u"POP", 75, true);
  AddWeightColumn(kImapKey, u"Imap", 75, true);
  // Wide enough for their captions.
  AddWeightColumn(kLocalKey, u"Local delivery", 100, true);
  AddWeightColumn(kRelayKey, u"Relay delivery", 100, true);
  AddTextColumn(kErrorTextKey, u"Error string", 400, std::make_unique<TMultilineEditor>())
      .apply_to_selection = true;
  AddTextColumn(kCommentKey, u"Comment", 400, std::make_unique<TStringEditor>());
}

void TIpHostRulesPage::SplitWord(int32_t word, TDataItem& item) {
  // A set bit 31 makes the word negative, which marks the IP check. The weights sit in 3-bit
  // fields from the bottom in the order local, relay, SMTP, POP3, IMAP, so IMAP index 3 is 3 << 12
  // = 12288.
  item.SetBool(kIsIpKey, word < 0);
  item.SetInt(kLocalKey, word & 7);
  item.SetInt(kRelayKey, (word >> 3) & 7);
  item.SetInt(kSmtpKey, (word >> 6) & 7);
  item.SetInt(kPop3Key, (word >> 9) & 7);
  item.SetInt(kImapKey, (word >> 12) & 7);
}

}  // namespace quillon::pages
