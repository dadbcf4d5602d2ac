/*
 * Builds the rule-level page: three switch rows bound through the link framework, and per level
 * key a box of meters whose levels are packed into one integer. The page reads each key's integer
 * into stored_, shows it by unpacking into the meters, writes the packed meter levels back, and
 * compares packed values for the modified test. One place numbering serves both tables: box n
 * holds the meters of kLevelKeys[n] and, for the first three, the switch at kRows[n], so
 * controls_[kIfLocal] is the if-local switch. The if-local meters and their labels carry a tag
 * that this switch enables.
 */
#include "pages/service_options/rules_page.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>

#include "rules/levels.h"

namespace quillon::pages::service {
namespace {

constexpr char kSection[] = "Common";
enum Place { kRuleSet1, kRuleSet2, kIfLocal, kSmtpAuth, kPlaces };
constexpr int kIfLocalTag = 1;

const TOptionRow kRows[] = {
    CheckRow("Use &IP/Host RS result in the future checks", kSection, "UseRuleSet1Res", true,
             kRuleSet1),
    CheckRow("Use &MAIL FROM test result in the future checks", kSection, "UseRuleSet2Res", true,
             kRuleSet2),
    CheckRow("Use if &sender (MAIL FROM) is local", kSection, "UseIfLocalFlags", false, kIfLocal),
};

// The order must match Place: index n is both the box and the key that ReadExtra, WriteExtra and
// Shown use for meters_[n].
const TLevelKey kLevelKeys[] = {
    {"RuleSet1Flags",
     32,
     "IP/Host RS default levels",
     {"Local:", "Relay:", "SMTP:", "POP3:", "IMAP:"}},
    {"RuleSet2Flags", 32, "Address RS default levels", {"Local:", "Relay:"}},
    {"IfLocalFlags", 8, "Levels if the sender is local", {"Local:", "Relay:"}, kIfLocal},
    {"SMTPAuthFlags", 18, "If SMTP &authentication was done", {"Local:", "Relay:"}},
};

}  // namespace

// Meter n decodes field n of the value through FieldCode and turns its code into a level; bits
// past the last meter are ignored.
std::vector<int> LevelsOfValue(int32_t value, size_t meters) {
  std::vector<int> levels;
  for (size_t n = 0; n < meters; ++n) {
    levels.push_back(
        rules::LevelOfCode(rules::FieldCode(static_cast<uint32_t>(value), static_cast<int>(n))));
  }
  return levels;
}

// Each level's code is shifted left by 3n and ORed in; e.g. two meters whose codes are 2 and 5
// give 2 | 5 << 3 = 42.
int32_t ValueOfLevels(const std::vector<int>& levels) {
  uint32_t value = 0;
  for (size_t n = 0; n < levels.size(); ++n) {
    value |= static_cast<uint32_t>(rules::CodeOfLevel(levels[n])) << (3 * n);
  }
  return static_cast<int32_t>(value);
}

std::span<const TOptionRow> TRulesOptionsPage::Rows() {
  return kRows;
}

std::span<const TLevelKey> TRulesOptionsPage::LevelKeys() {
  return kLevelKeys;
}

TRulesOptionsPage::TRulesOptionsPage(TRefHolder<TOptions> options, QWidget* parent)
    : TServicePage(std::move(options), parent) {
  // Each switch heads the box of the meters it concerns; the last box has no switch.
  QFormLayout* forms[kPlaces];
  // Boxes are created and laid out before BindRows so form_of finds every form; the capture of
  // forms by reference is used only during that call.
  auto* grid = new QHBoxLayout;
  PageLayout()->addLayout(grid);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  grid->addLayout(left, 1);
  grid->addLayout(right, 1);
  for (int place = 0; place < kPlaces; ++place) {
    auto* box = new QGroupBox(QString::fromLatin1(kLevelKeys[place].title), this);
    forms[place] = new QFormLayout(box);
    (place % 2 == 0 ? left : right)->addWidget(box);
  }
  left->addStretch(1);
  right->addStretch(1);
  PageLayout()->addStretch(1);
  // The switch rows go in before the meters, so each switch heads its box.
  controls_ = BindRows(
      *this, kRows, [&forms](int place) { return forms[place]; }, [this] { Follow(); });

  for (int place = 0; place < kPlaces; ++place) {
    const TLevelKey& key = kLevelKeys[place];
    std::vector<TRulezzzMeter*> meters;
    for (const char* caption : key.meters) {
      auto* meter = new TRulezzzMeter(this);
      meter->SetRange(-4, 4);
      meter->SetShowZero(false);
      meter->SetSquareSize(fontMetrics().height());
      meter->setFocusPolicy(Qt::StrongFocus);
      // All meters of a key share the key as object name.
      meter->setObjectName(QString::fromLatin1(key.key));
      forms[place]->addRow(QString::fromLatin1(caption), meter);
      // Only the if-local key has enabled_by set, so only its meters and labels join the tag.
      if (key.enabled_by >= 0) {
        SetWidgetTag(meter, kIfLocalTag);
        SetWidgetTag(forms[place]->labelForField(meter), kIfLocalTag);
      }
      meters.push_back(meter);
    }
    meters_.push_back(std::move(meters));
    // stored_ holds the defaults until ReadExtra reads the store.
    stored_.push_back(key.default_value);
  }
}

void TRulesOptionsPage::ReadExtra(TOptions& options) {
  for (size_t n = 0; n < meters_.size(); ++n) {
    // A missing key gives the table default.
    stored_[n] = options.ReadInteger(kSection, kLevelKeys[n].key, kLevelKeys[n].default_value);
  }
}

bool TRulesOptionsPage::WriteExtra(TOptions& options) {
  bool written = true;
  for (size_t n = 0; n < meters_.size(); ++n) {
    const int32_t value = Shown(n);
    if (options.WriteInteger(kSection, kLevelKeys[n].key, value)) {
      stored_[n] = value;
    } else {
      written = false;
    }
  }
  return written;
}

void TRulesOptionsPage::ShowExtra() {
  for (size_t n = 0; n < meters_.size(); ++n) {
    const std::vector<int> levels = LevelsOfValue(stored_[n], meters_[n].size());
    for (size_t m = 0; m < levels.size(); ++m) meters_[n][m]->SetValue(levels[m]);
  }
}

bool TRulesOptionsPage::OwnExtraModified() {
  for (size_t n = 0; n < meters_.size(); ++n) {
    // Bits that no meter holds are dropped on apply; they alone do not make the page modified.
    const int32_t shown_stored = ValueOfLevels(LevelsOfValue(stored_[n], meters_[n].size()));
    if (Shown(n) != shown_stored) return true;
  }
  return false;
}

int32_t TRulesOptionsPage::Shown(size_t key) const {
  std::vector<int> levels;
  for (const TRulezzzMeter* meter : meters_[key]) levels.push_back(meter->Value());
  return ValueOfLevels(levels);
}

// The cast relies on kRows[kIfLocal] being a CheckRow, which makes its control a check box.
void TRulesOptionsPage::UpdateEnabling() {
  EnableTagged(kIfLocalTag,
               static_cast<QAbstractButton*>(controls_[kIfLocal].control)->isChecked());
}

}  // namespace quillon::pages::service
