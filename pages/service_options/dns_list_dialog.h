#pragma once
// The DNS server list dialog ("DNS List"): the server's name servers as an ordered list that
// the administrator edits and tests. A test sends each server a real query on a worker thread;
// the window keeps repainting, shows each row's result as it comes, and "Stop" ends the test.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "dns/dns_tester.h"
#include "pages/service_options/dns_server_rows.h"

namespace quillon::pages::service {

class TDnsListDialog : public QDialog {
  Q_OBJECT

 public:
  TDnsListDialog(QWidget* parent, dns::TTesterOptions tester_options = {});
  ~TDnsListDialog() override;

  // Shows the rows of the text (the first one selected).
  void Fill(const std::string& text);
  // The rows joined with ";".
  std::string Text() const { return rows_.Text(); }
  const TDnsServerRows& Rows() const { return rows_; }
  bool Testing() const { return testing_; }

  QTreeWidget* List() const { return list_; }
  QLineEdit* AddressEdit() const { return address_; }
  QPushButton* Button(const char* name) const;

  void done(int result) override;

 private:
  void ShowRows(int select);
  int Selected() const;
  void Edit(int select);
  void Test(bool all);
  void ShowResult(size_t row, const std::string& result);
  void TestFinished();
  void UpdateButtons();

  dns::TTesterOptions tester_options_;
  std::unique_ptr<dns::TDnsTester> tester_;
  TDnsServerRows rows_;
  // The list rows the running test's rows stand for.
  std::vector<size_t> tested_rows_;
  bool testing_ = false;
  QTreeWidget* list_ = nullptr;
  QLineEdit* address_ = nullptr;
};

// Opens the dialog modally over the text and returns the edited list, whatever closed it.
std::string EditDnsList(QWidget* parent, const std::string& text,
                        const dns::TTesterOptions& tester_options = {});

}  // namespace quillon::pages::service
