#pragma once
// The pages of the two rule sets. A rule pairs a pattern with weights that the server adds up:
// for local and relay delivery, and for IP and host rules also for the SMTP, POP3 and IMAP
// services. Rules are found by their number; a new rule takes the number after the highest.

#include <QCheckBox>
#include <QLineEdit>
#include <array>
#include <string>

#include "editing/grid_qt/rulezzz_meter.h"
#include "pages/access/access_page.h"
#include "pages/access/pattern_panel.h"

namespace quillon::pages {

// The eight texts of an address rule's test selector ("R" for MAIL FROM, "F" for RCPT TO, "A"
// for authentication required, "-" for each one off) with the flag word bits they stand for.
struct TTestSelector {
  const char* text;
  int32_t bits;
};
extern const std::array<TTestSelector, 8> kTestSelectors;
// The three letters of the flag word's bits 29 to 31.
std::string TestSelectorText(int32_t word);

// A rule's flag word from a row: address rules keep the test bits 29 to 31 and the local and
// relay weights; IP and host rules the IP bit 31 and all five weights. Every other bit is 0.
int32_t AddressRuleWord(const TSepDataContainer& row);
int32_t IpHostRuleWord(const TSepDataContainer& row);

// A meter of -4..+4 without 0.
TRulezzzMeter* NewWeightMeter(QWidget* parent);

class TAddressRulePanel : public TPatternPanel {
 public:
  explicit TAddressRulePanel(TPatternFileAccess files, QWidget* parent = nullptr);

  // For a stored rule, modified only while the controls differ from the rule as loaded.
  bool IsModified() override;

  QLineEdit* ErrorTextEdit() const { return error_text_; }
  TRulezzzMeter* LocalMeter() const { return local_; }
  TRulezzzMeter* RelayMeter() const { return relay_; }
  QCheckBox* ReverseBox() const { return reverse_; }
  QCheckBox* ForwardBox() const { return forward_; }
  QCheckBox* AuthBox() const { return auth_; }
  QLineEdit* CommentEdit() const { return comment_; }

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QLineEdit* error_text_;
  TRulezzzMeter* local_;
  TRulezzzMeter* relay_;
  QCheckBox* reverse_;
  QCheckBox* forward_;
  QCheckBox* auth_;
  QLineEdit* comment_;
};

class TIpHostRulePanel : public TPatternPanel {
 public:
  explicit TIpHostRulePanel(TPatternFileAccess files, QWidget* parent = nullptr);

  QLineEdit* ErrorTextEdit() const { return error_text_; }
  // SMTP, POP3, IMAP, local, relay.
  TRulezzzMeter* Meter(int n) const { return meters_[n]; }
  QCheckBox* IsIpBox() const { return is_ip_; }
  QLineEdit* CommentEdit() const { return comment_; }

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QLineEdit* error_text_;
  std::array<TRulezzzMeter*, 5> meters_{};
  QCheckBox* is_ip_;
  QLineEdit* comment_;
};

// A page of rules; the subclass names its columns and flag word.
class TRulesPage : public TAccessPage {
 public:
  TRulesPage(std::unique_ptr<TPatternPanel> panel, QWidget* parent);
  void GotoAnchor(const TAnchor* anchor) override;

 protected:
  void Fill(TCustomSet& set) override;
  bool SaveItem(TDataItem& item) override;
  bool DeleteStored(TCustomSet& set, const TSepDataContainer& row) override;
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;
  // The row's keys cut out of the rule's flag word.
  virtual void SplitWord(int32_t word, TDataItem& item) = 0;
  virtual int32_t WordOf(const TSepDataContainer& row) const = 0;
};

class TAddressRulesPage : public TRulesPage {
 public:
  explicit TAddressRulesPage(TPatternFileAccess files, QWidget* parent = nullptr);
  TAddressRulePanel& Panel() const { return static_cast<TAddressRulePanel&>(DetailsPanel()); }

 protected:
  void SetupColumns() override;
  void SplitWord(int32_t word, TDataItem& item) override;
  int32_t WordOf(const TSepDataContainer& row) const override { return AddressRuleWord(row); }
};

class TIpHostRulesPage : public TRulesPage {
 public:
  explicit TIpHostRulesPage(TPatternFileAccess files, QWidget* parent = nullptr);
  TIpHostRulePanel& Panel() const { return static_cast<TIpHostRulePanel&>(DetailsPanel()); }

 protected:
  void SetupColumns() override;
  void SplitWord(int32_t word, TDataItem& item) override;
  int32_t WordOf(const TSepDataContainer& row) const override { return IpHostRuleWord(row); }
};

}  // namespace quillon::pages
