/*
 * Implements the shell's user interface with Qt windows. The login dialog and the Error Log window
 * are created once, owned here and reused on every call. In batch mode, messages go to the
 * terminal instead of message boxes, and the question about a new server is answered no without
 * being shown.
 */
#include "shell_qt/qt_shell_ui.h"

#include <QMessageBox>
#include <cstdio>

namespace quillon::shell {

TQtShellUi::TQtShellUi()
    : login_(std::make_unique<TLoginDialog>()), log_(std::make_unique<TErrorLogWindow>()) {}

TQtShellUi::~TQtShellUi() = default;

TLoginFields TQtShellUi::RunDialog(const TLoginFields& initial) {
  return login_->Run(initial);
}

void TQtShellUi::ShowErrorLog(const std::string& text) {
  log_->SetText(QString::fromLocal8Bit(text));
  log_->exec();
}

QString TQtShellUi::NewServerQuestion(const std::string& host_port,
                                      const std::string& fingerprint) {
  return QString(
             "The server %1 is not known yet. Its certificate's SHA-256 fingerprint is\n\n"
             "%2\n\nCompare it with the fingerprint the server shows. Trust this server "
             "from now on?")
      .arg(QString::fromLocal8Bit(host_port), QString::fromLatin1(fingerprint));
}

bool TQtShellUi::AcceptNewServer(const std::string& host_port, const std::string& fingerprint) {
  // In batch mode, no box appears and the server is not trusted.
  if (batch_) return false;
  QMessageBox box(QMessageBox::Question, "New server", NewServerQuestion(host_port, fingerprint),
                  QMessageBox::Yes | QMessageBox::No);
  // No is both the default and the Escape button, so Enter and Escape refuse; only an explicit Yes
  // trusts the server.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  // Selectable text lets the fingerprint be copied for the comparison.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  return box.exec() == QMessageBox::Yes;
}

void TQtShellUi::ShowMessage(const std::string& caption, const std::string& text) {
  if (batch_) {
    // A caption "Login" with the text "failed" prints "Login: failed" on stderr.
    PrintText(caption + ": " + text, true);
    return;
  }
  QMessageBox::critical(nullptr, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text));
}

void TQtShellUi::PrintText(const std::string& text, bool error) {
  std::FILE* out = error ? stderr : stdout;
  std::fputs(text.c_str(), out);
  // A newline is added only when missing; an empty text prints nothing at all. The flush makes the
  // line appear at once.
  if (!text.empty() && text.back() != '\n') std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace quillon::shell
