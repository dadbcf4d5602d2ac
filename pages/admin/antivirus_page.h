#pragma once
// The anti-virus option page (section "AV_Plugin") and the plug-in dialog it opens on the
// checker list file.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "editing/frames_qt/options_page.h"
#include "mailtools/antivirus/virus_centre.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace quillon::pages {

// The dialog "Virus Checking Plugins": the checkers of the list file in a list, commands to add,
// set up, order and delete them, and OK, which writes the file.
class TVirusCentreDialog : public QDialog {
 public:
  // plugin_folder: where the open-file dialog of "Add" starts.
  TVirusCentreDialog(const std::string& list_file, const std::string& plugin_folder,
                     QWidget* parent = nullptr);

  // Replaces the open-file dialog of "Add" (tests); it returns the chosen path or "".
  void SetFilePicker(std::function<QString()> picker) { picker_ = std::move(picker); }

  TVirusCentre& Centre() { return centre_; }
  QTreeWidget* List() const { return list_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ConfigureButton() const { return configure_; }
  QPushButton* UpButton() const { return up_; }
  QPushButton* DownButton() const { return down_; }
  QPushButton* DeleteButton() const { return delete_; }
  int Selected() const;

  void Add();
  void Configure();
  void MoveUp();
  void MoveDown();
  void Delete();
  void accept() override;

 private:
  void Fill(int select);
  void UpdateButtons();

  TVirusCentre centre_;
  std::string plugin_folder_;
  std::function<QString()> picker_;
  QTreeWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* configure_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QPushButton* delete_ = nullptr;
  QAction* configure_action_ = nullptr;
  QAction* delete_action_ = nullptr;
  QAction* up_action_ = nullptr;
  QAction* down_action_ = nullptr;
};

class TAntivirusPage : public TQtOptionsPage {
 public:
  // server_folder: the folder relative names of the checker list file start from; empty in
  // remote mode, where the file on the server's machine cannot be reached.
  TAntivirusPage(TRefHolder<TOptions> options, std::string server_folder,
                 QWidget* parent = nullptr);

  void SetObject(TRefObject* object) override;
  bool IsModified() override;
  bool Apply() override;
  void Revert() override;

  // The checker list file the "INI-File" edit names, as a path on this machine.
  std::string ListFilePath() const;
  // Opens the plug-in dialog on the file the edit names now.
  void OpenPluginSettings();
  // Tests answer the dialog through this hook before it is shown modally.
  std::function<void(TVirusCentreDialog&)> before_dialog;

  QCheckBox* EnabledBox() const { return enabled_; }
  QLineEdit* IniFileEdit() const { return ini_file_; }
  QPushButton* PluginsButton() const { return plugins_; }
  QComboBox* SuspiciousLocal() const { return sus_local_; }
  QComboBox* InfectedLocal() const { return inf_local_; }
  QLineEdit* SuspiciousFolder() const { return sus_folder_; }
  QLineEdit* InfectedFolder() const { return inf_folder_; }
  QCheckBox* AttachmentTest() const { return att_test_; }
  QLineEdit* AttachmentSize() const { return att_size_; }
  QLineEdit* TimeoutDays() const { return timeout_days_; }
  QLineEdit* TimeoutTime() const { return timeout_time_; }
  QWidget* Body() const { return body_; }

 private:
  // The page's enabling: everything follows "Antivirus Enabled"; the folder edits follow their
  // local action too, and the size edit its check box.
  void UpdateEnabling();
  // The black list time-out, days with a fraction, shown as whole days and "hh.nn.ss".
  double CollectTimeout() const;
  void ShowTimeout(double days);
  void LoadTimeout();

  std::string server_folder_;
  QWidget* body_ = nullptr;
  QCheckBox* enabled_ = nullptr;
  QLineEdit* ini_file_ = nullptr;
  QPushButton* plugins_ = nullptr;
  QComboBox* sus_local_ = nullptr;
  QComboBox* inf_local_ = nullptr;
  QLabel* sus_folder_label_ = nullptr;
  QLabel* inf_folder_label_ = nullptr;
  QLineEdit* sus_folder_ = nullptr;
  QLineEdit* inf_folder_ = nullptr;
  QCheckBox* att_test_ = nullptr;
  QLineEdit* att_size_ = nullptr;
  QLineEdit* timeout_days_ = nullptr;
  QLineEdit* timeout_time_ = nullptr;
  // The time-out as the controls showed it after load or apply.
  double timeout_shown_ = 0;
};

}  // namespace quillon::pages
