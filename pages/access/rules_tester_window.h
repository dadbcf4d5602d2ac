#pragma once
// The rules tester window: a client's IP address and host name, whether it authenticated, and the
// envelope's sender and recipient, tested against every black and white list and both rule sets
// of the server as the server would test them. Shows the combined SMTP, POP3 and IMAP results
// with their levels and, under "Details", every entry that matched.
//
// The test reads the configuration through the connection and compiles every pattern in a
// thread of its own, so the window keeps repainting on large lists. Patterns that do not compile
// and pattern files that cannot be read are listed in the window and sent to the error log.
//
// A window of its own, opened without blocking the main window, and freed when closed.

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rules/tester.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillon {
class TDrivers;
class TRulezzzMeter;
class TSimpleGrid;
}  // namespace quillon

namespace quillon::pages {

struct TPageContext;

class TRulesTesterWindow : public QWidget {
 public:
  // server_folder: where pattern files are read; empty in remote mode, where they are not.
  TRulesTesterWindow(TDrivers& drivers, std::string server_folder, QWidget* parent = nullptr);
  // Waits for a test still running.
  ~TRulesTesterWindow() override;

  // "&Test it!": starts a test of the entered values; nothing while one runs.
  void RunTest();
  bool Running() const { return running_; }
  // Told on the interface thread when a test's results are shown.
  std::function<void()> OnTestShown;

  QLineEdit* IpEdit() const { return ip_; }
  QLineEdit* HostEdit() const { return host_; }
  QCheckBox* AuthBox() const { return auth_; }
  QLineEdit* MailFromEdit() const { return mail_from_; }
  QLineEdit* RcptToEdit() const { return rcpt_to_; }
  QPushButton* TestButton() const { return test_; }
  QPushButton* DetailsButton() const { return details_button_; }
  QGroupBox* ResultsPanel() const { return results_; }
  QWidget* DetailsPanel() const { return details_; }
  QLabel* SmtpText() const { return smtp_text_; }
  QLabel* PopText() const { return pop_text_; }
  QLabel* ImapText() const { return imap_text_; }
  TRulezzzMeter* SmtpMeter() const { return smtp_meter_; }
  TRulezzzMeter* PopMeter() const { return pop_meter_; }
  TRulezzzMeter* ImapMeter() const { return imap_meter_; }
  TSimpleGrid* ConnectionGrid() const { return connection_grid_; }
  TSimpleGrid* AddressGrid() const { return address_grid_; }
  QPlainTextEdit* ProblemsView() const { return problems_; }

 private:
  struct TOutcome {
    rules::TTestResult result;
    std::vector<std::string> problems;
  };
  static TOutcome Test(TDrivers& drivers, const std::string& server_folder,
                       const rules::TTestInput& input);
  void Show(const TOutcome& outcome);
  void FillGrid(TSimpleGrid& grid, const std::vector<rules::TMatchRow>& rows);

  TDrivers& drivers_;
  std::string server_folder_;
  std::thread worker_;
  std::atomic<bool> running_{false};

  QLineEdit* ip_;
  QLineEdit* host_;
  QCheckBox* auth_;
  QLineEdit* mail_from_;
  QLineEdit* rcpt_to_;
  QPushButton* test_;
  QPushButton* details_button_;
  QGroupBox* results_;
  QLabel* smtp_text_;
  QLabel* pop_text_;
  QLabel* imap_text_;
  TRulezzzMeter* smtp_meter_;
  TRulezzzMeter* pop_meter_;
  TRulezzzMeter* imap_meter_;
  QWidget* details_;
  TSimpleGrid* connection_grid_;
  TSimpleGrid* address_grid_;
  QLabel* problems_label_;
  QPlainTextEdit* problems_;
};

// Opens a new tester over the page context's connection, as a window of the parent's.
TRulesTesterWindow* OpenRulesTester(TPageContext& context, QWidget* parent);

}  // namespace quillon::pages
