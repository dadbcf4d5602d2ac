#pragma once
// The message audit search page: one criterion (message identifier, sender or recipient), the
// search started and stopped with two buttons, the rows listed while they arrive, and the
// selected rows copied as text. The search itself runs on its own thread (TAuditSearch); the
// page takes its rows on a short timer, so the window stays responsive and Stop never waits.

#include <QAbstractTableModel>
#include <QTimer>
#include <memory>
#include <vector>

#include "editing/frames/editor_frame.h"
#include "editing/frames_qt/qt_page.h"
#include "mailtools/audit/audit_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace quillon::pages {

// The rows of the result list.
class TAuditResultModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Append(std::vector<TAuditEntry> rows);
  void Clear();
  const TAuditEntry& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }

 private:
  std::vector<TAuditEntry> rows_;
};

class TAuditSearchPage : public TQtPage<TDescriptionEditorFrame> {
 public:
  TAuditSearchPage(TDrivers& drivers, QWidget* parent = nullptr);
  ~TAuditSearchPage() override;

  // "Search": stops a running search, clears the list and starts a search with the checked
  // criterion. An identifier that is not 16 hexadecimal digits is refused with a message.
  void StartSearch();
  // "Stop": the search is asked to end and the page is ready for the next one at once; rows
  // that arrived before stay.
  void StopSearch();
  bool Searching() const { return search_ != nullptr; }

  // The selected rows in list order, and what the copy commands put on the clipboard.
  std::vector<TAuditEntry> SelectedRows() const;
  void CopyColumn(int column);
  void CopyAllData();
  void CopyReadingReport();

  QCheckBox* IdBox() const { return id_box_; }
  QCheckBox* FromBox() const { return from_box_; }
  QCheckBox* ToBox() const { return to_box_; }
  QLineEdit* IdEdit() const { return id_edit_; }
  QLineEdit* FromEdit() const { return from_edit_; }
  QLineEdit* ToEdit() const { return to_edit_; }
  QPushButton* SearchButton() const { return search_button_; }
  QPushButton* StopButton() const { return stop_button_; }
  QTableView* Results() const { return results_; }
  const TAuditResultModel& Model() const { return model_; }
  QLabel* Status() const { return status_; }

 private:
  // Takes the rows found since the last call, and ends the search once its thread has ended.
  void Poll();
  void Finish(const char* outcome);
  void ShowCount(const char* outcome);

  TDrivers& drivers_;
  TAuditResultModel model_;
  std::unique_ptr<TAuditSearch> search_;
  // Stopped searches whose request is still in flight; freed once their thread has ended.
  std::vector<std::unique_ptr<TAuditSearch>> ending_;
  QTimer timer_;
  QCheckBox* id_box_ = nullptr;
  QCheckBox* from_box_ = nullptr;
  QCheckBox* to_box_ = nullptr;
  QLineEdit* id_edit_ = nullptr;
  QLineEdit* from_edit_ = nullptr;
  QLineEdit* to_edit_ = nullptr;
  QPushButton* search_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QTableView* results_ = nullptr;
};

}  // namespace quillon::pages
