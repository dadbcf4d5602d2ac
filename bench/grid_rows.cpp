// A grid of 100,000 user rows, made as the demo server folder makes a large domain's users:
// - opening it to its first paint, against a QTableView over a QStandardItemModel with the same
//   rows (both filled, shown, and timed until the view's first paint has run);
// - sorting it by a text column (full names), against std::stable_sort of the same strings with
//   the same comparison;
// - filtering it by a substring, against a linear scan of the same strings with std::search;
// - the memory its rows take, against the QStandardItemModel's (printed before the timings).
// $QUILLON_BENCH_USERS replaces the number of rows.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_users.h"
#include "bench/rate_reporter.h"
#include "editing/containers/value_conversion.h"
#include "editing/grid_qt/simple_grid.h"
#include "foundation/ascii_text.h"

namespace {

using quillon::TColumnKind;
using quillon::TDataCondition;
using quillon::TDataGrid;
using quillon::TSimpleGrid;

// Column keys shared by the grid's columns, the items' values, the sort and the filter condition.
constexpr int32_t kNameKey = 1;
constexpr int32_t kFullNameKey = 6;
constexpr int32_t kDescriptionKey = 2;
constexpr int32_t kMailboxKey = 5;
constexpr int32_t kEnabledKey = 9;

// One user as the demo folder's builder writes it.
struct UserRow {
  std::string name;
  std::string full_name;
  std::string description;
  std::string mailbox = "INBOX";
  bool enabled = true;
};

// Built once, on first call, and shared by every benchmark and by PrintMemory. The number of rows
// is BenchUserCount().
const std::vector<UserRow>& Users() {
  static const std::vector<UserRow> users = [] {
    static const char* first[] = {"postmaster", "alice", "bob", "carol", "dave"};
    static const char* full[] = {"Postmaster", "Alice Archer", "Bob Baker", "Carol Carter",
                                 "Dave Dyer"};
    std::vector<UserRow> rows(quillon::bench::BenchUserCount());
    for (size_t i = 0; i < rows.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "user%06zu", i + 1);
      // The first five rows take fixed names. Later rows use their one-based index, so i = 5 gives
      // "user000006" and "Demo User 6".
      rows[i].name = i < 5 ? first[i] : name;
      rows[i].full_name = i < 5 ? full[i] : "Demo User " + std::to_string(i + 1);
      rows[i].description = i == 0 ? "Receives reports" : "";
      // Rows with i % 7 == 3 are disabled: rows 3, 10, 17 and so on.
      rows[i].enabled = i % 7 != 3;
    }
    return rows;
  }();
  return users;
}

// Five columns; only Enabled is a check column. Their order matches the header labels in
// FillModel.
const struct {
  int32_t key;
  const char16_t* caption;
  TColumnKind kind;
} kColumns[] = {{kNameKey, u"Name", TColumnKind::kText},
                {kFullNameKey, u"Full name", TColumnKind::kText},
                {kDescriptionKey, u"Description", TColumnKind::kText},
                {kMailboxKey, u"Mailbox", TColumnKind::kText},
                {kEnabledKey, u"Enabled", TColumnKind::kCheck}};

void AddColumns(TDataGrid& grid) {
  for (const auto& c : kColumns) {
    quillon::TDataColumn& column = grid.AddColumn();
    column.key = c.key;
    column.kind = c.kind;
    column.SetCaption(c.caption);
    column.SetWidth(120);
  }
}

void FillGrid(TDataGrid& grid) {
  // All rows are added between BeginUpdate and EndUpdate, as one batch.
  grid.BeginUpdate();
  for (const UserRow& user : Users()) {
    quillon::TDataItem& item = grid.Add();
    item.SetStr(kNameKey, user.name);
    item.SetStr(kFullNameKey, user.full_name);
    item.SetStr(kDescriptionKey, user.description);
    item.SetStr(kMailboxKey, user.mailbox);
    item.SetBool(kEnabledKey, user.enabled);
    // Each item ends flagged stored and not modified.
    item.SetStored(true);
    item.SetModified(false);
  }
  grid.EndUpdate();
}

// Mirrors FillGrid with the same five columns. The Enabled cell carries only a check state, no
// text. The model owns the items it is given.
void FillModel(QStandardItemModel& model) {
  model.setColumnCount(5);
  model.setHorizontalHeaderLabels({"Name", "Full name", "Description", "Mailbox", "Enabled"});
  for (const UserRow& user : Users()) {
    auto* enabled = new QStandardItem;
    enabled->setCheckable(true);
    enabled->setCheckState(user.enabled ? Qt::Checked : Qt::Unchecked);
    model.appendRow({new QStandardItem(QString::fromLatin1(user.name)),
                     new QStandardItem(QString::fromLatin1(user.full_name)),
                     new QStandardItem(QString::fromLatin1(user.description)),
                     new QStandardItem(QString::fromLatin1(user.mailbox)), enabled});
  }
}

// Runs the event loop until the widget's viewport has been painted once.
class PaintWatch : public QObject {
 public:
  // The filter is installed on the viewport, where the view's painting happens.
  explicit PaintWatch(QWidget* viewport) { viewport->installEventFilter(this); }
  void Wait() {
    // Stops at the first paint, or after 1000 rounds of event processing if none arrives.
    for (int round = 0; !painted_ && round < 1000; ++round) QApplication::processEvents();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets the paint event still reach the viewport.
    if (event->type() == QEvent::Paint) painted_ = true;
    return false;
  }

 private:
  bool painted_ = false;
};

size_t HeapInUse() {
  // glibc's count of bytes in chunks currently allocated by malloc.
  return mallinfo2().uordblks;
}

// ---- Opening to the first paint ----

void OpenGridOurs(benchmark::State& state) {
  // Building, filling, showing and waiting for the first paint are timed. Destroying the grid is
  // excluded by the pause.
  for (auto _ : state) {
    auto grid = std::make_unique<TSimpleGrid>();
    grid->resize(800, 600);
    AddColumns(grid->Model());
    FillGrid(grid->Model());
    PaintWatch watch(grid->viewport());
    grid->show();
    watch.Wait();
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Users().size()));
}

void OpenGridQtStandardModel(benchmark::State& state) {
  for (auto _ : state) {
    auto model = std::make_unique<QStandardItemModel>();
    FillModel(*model);
    auto view = std::make_unique<QTableView>();
    view->resize(800, 600);
    view->setModel(model.get());
    PaintWatch watch(view->viewport());
    view->show();
    watch.Wait();
    state.PauseTiming();
    view.reset();
    model.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Users().size()));
}

// ---- Sorting by a text column ----

TDataGrid& HeadlessGrid() {
  // Built once, never freed, and shared by SortOurs and FilterOurs. Its sort order and conditions
  // carry over between them.
  static TDataGrid* grid = [] {
    auto* g = new TDataGrid;
    AddColumns(*g);
    FillGrid(*g);
    return g;
  }();
  return *grid;
}

void SortOurs(benchmark::State& state) {
  TDataGrid& grid = HeadlessGrid();
  for (auto _ : state) {
    state.PauseTiming();
    grid.SortByKey(kNameKey, true);  // the order the rows come in
    state.ResumeTiming();
    // Because of the untimed re-sort by name, each timed sort starts from the same row order.
    grid.SortByKey(kFullNameKey, true);
    benchmark::DoNotOptimize(grid.RowItem(0));
  }
  state.SetItemsProcessed(state.iterations() * grid.Count());
}

void SortStdStableSort(benchmark::State& state) {
  for (auto _ : state) {
    // The strings are copied outside the timed span, so only the sort is measured, using the same
    // case-insensitive comparison the grid sorts by.
    state.PauseTiming();
    std::vector<std::string> sorted;
    sorted.reserve(Users().size());
    for (const UserRow& user : Users()) sorted.push_back(user.full_name);
    state.ResumeTiming();
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return quillon::CompareTextNoCase(a, b) < 0;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Users().size()));
}

// ---- Filtering by a substring ----

constexpr char kNeedle[] = "user 12";

void FilterOurs(benchmark::State& state) {
  TDataGrid& grid = HeadlessGrid();
  TDataCondition condition;
  condition.key = kFullNameKey;
  condition.match = TDataCondition::TMatch::kContains;
  // The match is case-insensitive. With 100,000 rows it hits Demo User 12, 120 to 129, 1200 to
  // 1299 and 12000 to 12999: 1 + 10 + 100 + 1000 = 1111 rows.
  condition.text = kNeedle;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Clearing outside the timed span means each timed AddCondition filters the full grid rather
    // than an already filtered one.
    grid.ClearConditions();
    state.ResumeTiming();
    grid.AddCondition(condition);
    rows = grid.RowCount();
  }
  // Holds the count from the last pass; every pass yields the same count.
  state.counters["rows"] = rows;
  state.SetItemsProcessed(state.iterations() * grid.Count());
}

void FilterLinearScan(benchmark::State& state) {
  std::vector<std::string> names;
  for (const UserRow& user : Users()) names.push_back(user.full_name);
  const std::string needle = kNeedle;
  int rows = 0;
  for (auto _ : state) {
    std::vector<int> found;
    found.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& text = names[i];
      // A case-insensitive ASCII substring search, the same match the grid's kContains condition
      // is compared against.
      auto at = std::search(
          text.begin(), text.end(), needle.begin(), needle.end(),
          [](char a, char b) { return quillon::UpperAscii(a) == quillon::UpperAscii(b); });
      if (at != text.end()) found.push_back(static_cast<int>(i));
    }
    rows = static_cast<int>(found.size());
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["rows"] = rows;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// ---- Memory ----

void PrintMemory() {
  // Measures heap growth per row. The grid stays alive while the model is measured, so freeing it
  // cannot shrink the second figure.
  const double rows = static_cast<double>(Users().size());
  size_t before = HeapInUse();
  auto grid = std::make_unique<TDataGrid>();
  AddColumns(*grid);
  FillGrid(*grid);
  const double ours = static_cast<double>(HeapInUse() - before) / rows;
  before = HeapInUse();
  auto model = std::make_unique<QStandardItemModel>();
  FillModel(*model);
  const double theirs = static_cast<double>(HeapInUse() - before) / rows;
  std::printf(
      "heap bytes per row: grid %.0f, QStandardItemModel %.0f; grid / QStandardItemModel = "
      "%.2f (target: below 1)\n",
      ours, theirs, ours / theirs);
  // Flushed so the line appears ahead of the benchmark output.
  std::fflush(stdout);
}

}  // namespace

// Each opening run does a fixed 5 iterations. Wall-clock time covers the event-loop rounds spent
// waiting for the paint.
BENCHMARK(OpenGridOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OpenGridQtStandardModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SortOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SortStdStableSort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FilterOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FilterLinearScan)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Uses the offscreen platform unless one is set. The QApplication must exist before any widget
  // is made.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  using quillon::bench::RatioLine;
  return quillon::bench::RunWithRatios(
      argc, argv,
      [] {
        // Building the rows here keeps their one-time cost out of the first timed benchmark.
        Users();
        PrintMemory();
      },
      {RatioLine{"rows opened to first paint per second", "OpenGridOurs", "grid",
                 "OpenGridQtStandardModel", "QTableView+QStandardItemModel",
                 " (target: at least 1)"},
       RatioLine{"rows sorted by full name per second", "SortOurs", "grid", "SortStdStableSort",
                 "std::stable_sort", " (target: at least 0.5)"},
       RatioLine{"rows filtered by a substring per second", "FilterOurs", "grid",
                 "FilterLinearScan", "linear scan", " (target: at least 0.5)"}});
}
