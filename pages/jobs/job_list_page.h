#pragma once
// What the two collection job pages share: the grid's context menu ("Run Selected Tasks", "Run
// All Tasks") and the run commands, the numbered rows with their deletions kept until Apply, and
// the authentication methods a job may use.

#include <QAction>
#include <cstdint>
#include <memory>

#include "pages/context/page_context.h"
#include "pages/jobs/job_runner.h"
#include "pages/jobs/numbered_list_page.h"

namespace quillon::pages {

// The authentication methods 0 to 3: as the details' combo box names them, and as the grid's
// list (and the row's text of the method) does.
inline constexpr const char* kAuthCaptions[] = {"Plain text", "Digest MD5", "CRAM MD5",
                                                "NTLM (MSN)"};
inline constexpr int kAuthMethodCount = 4;
// The grid's drop-down list of the methods, applied to every selected row.
void AddAuthColumn(TDataGrid& grid, int32_t key, int width);
// The method's name as rows keep it; "" out of range.
std::string AuthName(int32_t method);

class TJobListPage : public TNumberedListPage {
 public:
  TJobListPage(std::unique_ptr<TQtDetailsPanel> details, TPageContext& context, TJobKind kind,
               QWidget* parent);

  QAction* RunSelectedAction() const { return run_selected_; }
  QAction* RunAllAction() const { return run_all_; }
  // The jobs of the selected rows, in grid order.
  bool RunSelected();
  bool RunAll();
  // One job, by its number ("Run Now!" of the details).
  bool RunOne(int32_t number);

 protected:
  TPageContext& context_;

 private:
  TJobKind kind_;
  QAction* run_selected_;
  QAction* run_all_;
};

}  // namespace quillon::pages
