/*
 * Gives both collection job pages their authentication column and method names, and adds
 * context-menu actions to the grid. The actions run the selected jobs, all jobs, or one job
 * through RunJobs, each passing a callback that picks the job numbers.
 */
#include "pages/jobs/job_list_page.h"

#include "model/user.h"

namespace quillon::pages {

void AddAuthColumn(TDataGrid& grid, int32_t key, int width) {
  std::vector<std::string> labels;
  std::vector<int32_t> values;
  // The list values equal the method numbers, so a row's integer under the key is the chosen
  // method.
  for (int32_t method = 0; method < kAuthMethodCount; ++method) {
    labels.emplace_back(AuthName(method));
    values.push_back(method);
  }
  TDataColumn& column =
      AddGridColumn(grid, key, u"AuthType", width,
                    std::make_unique<TComboEditor>(std::move(labels), std::move(values)));
  column.apply_to_selection = true;
}

std::string AuthName(int32_t method) {
  // Outside 0 to 3, for example -1 or 4, the name is "".
  return method >= 0 && method < kAuthMethodCount ? AuthMethodName(method) : "";
}

TJobListPage::TJobListPage(std::unique_ptr<TQtDetailsPanel> details, TPageContext& context,
                           TJobKind kind, QWidget* parent)
    : TNumberedListPage(std::move(details), parent), context_(context), kind_(kind) {
  GridWidget()->SetOddColoring(true);
  run_selected_ = new QAction(QStringLiteral("Run &Selected Tasks"), this);
  run_selected_->setObjectName(QStringLiteral("acRunSelected"));
  run_all_ = new QAction(QStringLiteral("Run &All Tasks"), this);
  run_all_->setObjectName(QStringLiteral("acRunAll"));
  // With ActionsContextMenu, the actions added to the grid widget form its right-click menu.
  GridWidget()->setContextMenuPolicy(Qt::ActionsContextMenu);
  GridWidget()->addAction(run_selected_);
  GridWidget()->addAction(run_all_);
  connect(run_selected_, &QAction::triggered, this, [this] { RunSelected(); });
  connect(run_all_, &QAction::triggered, this, [this] { RunAll(); });
}

bool TJobListPage::RunSelected() {
  // RunJobs calls this callback only after CanLeave, so rows that an apply has just numbered yield
  // their real numbers. Rows still numbered 0 are skipped.
  return RunJobs(context_, *this, kind_, [this] {
    std::vector<uint32_t> numbers;
    for (int row : Grid().SelectedRows()) {
      if (const int32_t number = RowNumber(Grid().RowItem(row)); number > 0)
        numbers.push_back(static_cast<uint32_t>(number));
    }
    return std::optional(numbers);
  });
}

bool TJobListPage::RunAll() {
  // An empty optional asks for every job of the page's kind.
  return RunJobs(context_, *this, kind_, [] { return std::optional<std::vector<uint32_t>>(); });
}

bool TJobListPage::RunOne(int32_t number) {
  return RunJobs(context_, *this, kind_, [number] {
    return std::optional(std::vector<uint32_t>{static_cast<uint32_t>(number)});
  });
}

}  // namespace quillon::pages
