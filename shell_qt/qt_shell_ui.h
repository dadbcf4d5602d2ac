#pragma once
// The console's windows for the program body: the login dialog, the Error Log window, the
// question about a new server's certificate, message boxes, and the terminal for texts.

#include <memory>

#include "shell/shell_program.h"
#include "shell_qt/error_log_window.h"
#include "shell_qt/login_dialog.h"

namespace quillon::shell {

class TQtShellUi : public IShellUi {
 public:
  TQtShellUi();
  ~TQtShellUi() override;

  TLoginFields RunDialog(const TLoginFields& initial) override;
  void ShowErrorLog(const std::string& text) override;
  bool AcceptNewServer(const std::string& host_port, const std::string& fingerprint) override;
  void ShowMessage(const std::string& caption, const std::string& text) override;
  void PrintText(const std::string& text, bool error) override;

  // Nobody is there to answer (a screenshot): messages go to the terminal and a new server is
  // not trusted.
  void SetBatch(bool batch) { batch_ = batch; }

  TLoginDialog& LoginDialog() { return *login_; }
  TErrorLogWindow& ErrorLogWindow() { return *log_; }

  // The question about a new server, as the dialog words it.
  static QString NewServerQuestion(const std::string& host_port, const std::string& fingerprint);

 private:
  std::unique_ptr<TLoginDialog> login_;
  std::unique_ptr<TErrorLogWindow> log_;
  bool batch_ = false;
};

}  // namespace quillon::shell
