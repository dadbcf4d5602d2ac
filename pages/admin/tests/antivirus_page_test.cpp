// The anti-virus page over a demo folder: its enabling rules, what Apply stores (the time-out
// too), and the plug-in dialog on the checker list file the page names.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/registry_sets.h"
#include "pages/admin/antivirus_page.h"
#include "platform/ini_file.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::pages {
namespace {

// Each test opens the demo server folder, builds the page on its options with that folder as the
// base of relative list-file names, and frees them in reverse order.
class AntivirusPageTest : public testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    // Relative paths that the test process opens also start from the server folder.
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
    page_ = std::make_unique<TAntivirusPage>(TRefHolder<TOptions>(OpenOptions(drivers_)),
                                             server_folder_);
    // Tests read the controls right after this call and expect the stored or default values in
    // them.
    page_->SetObject(nullptr);
  }
  void TearDown() override {
    // The page holds options opened from drivers_, so it goes before the disconnect.
    page_.reset();
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }

  std::string Stored(const char* key) {
    TRefHolder<TOptions> options(OpenOptions(drivers_));
    TReadOperation read(*options);
    return options->ReadString("AV_Plugin", key, "<none>");
  }

  TDrivers drivers_;
  // Supplies the answers to confirmation prompts in order and records what was asked and told.
  testing::ScriptedConfirmations answers_;
  std::unique_ptr<TAntivirusPage> page_;
};

TEST_F(AntivirusPageTest, EnablingFollowsTheSwitches) {
  // The demo folder has no anti-virus section: everything shows its default, switched off.
  EXPECT_FALSE(page_->IsModified());
  EXPECT_FALSE(page_->EnabledBox()->isChecked());
  EXPECT_TRUE(page_->EnabledBox()->isEnabled());
  EXPECT_FALSE(page_->IniFileEdit()->isEnabled());
  EXPECT_EQ(page_->IniFileEdit()->text().toStdString(), ".\\Plugins\\AV\\AVPlugin.ini");
  EXPECT_EQ(page_->TimeoutDays()->text().toStdString(), "0");
  // 0 days and "12.00.00" make a time-out of 0.5 days.
  EXPECT_EQ(page_->TimeoutTime()->text().toStdString(), "12.00.00");

  // Switching it on enables the dependent controls, each as far as its own switch allows.
  page_->EnabledBox()->click();
  EXPECT_TRUE(page_->IniFileEdit()->isEnabled());
  EXPECT_TRUE(page_->SuspiciousFolder()->isEnabled());  // "Move to Folder" by default
  EXPECT_TRUE(page_->AttachmentSize()->isEnabled());
  EXPECT_TRUE(page_->PluginsButton()->isEnabled());
  // A local action other than the default disables only its own folder edit.
  page_->SuspiciousLocal()->setCurrentIndex(1);
  EXPECT_FALSE(page_->SuspiciousFolder()->isEnabled());
  EXPECT_TRUE(page_->InfectedFolder()->isEnabled());
  page_->AttachmentTest()->click();
  EXPECT_FALSE(page_->AttachmentSize()->isEnabled());
  // Switching it off disables everything, whatever the other switches say.
  page_->EnabledBox()->click();
  EXPECT_FALSE(page_->InfectedFolder()->isEnabled());
  EXPECT_FALSE(page_->TimeoutDays()->isEnabled());
  EXPECT_TRUE(page_->IsModified());
}

TEST_F(AntivirusPageTest, ApplyStoresTheKeysAndTheTimeout) {
  page_->EnabledBox()->click();
  page_->InfectedLocal()->setCurrentIndex(0);
  // 1 day and 06.00.00 make 1 + 6/24 = 1.25 days, the value read back after Apply.
  page_->TimeoutDays()->setText("1");
  page_->TimeoutTime()->setText("06.00.00");
  ASSERT_TRUE(page_->IsModified());
  ASSERT_TRUE(page_->Apply());
  EXPECT_FALSE(page_->IsModified());
  EXPECT_EQ(Stored("AV_Enabled"), "1");
  EXPECT_EQ(Stored("AV_InfMarkLocalAction"), "0");
  TRefHolder<TOptions> options(OpenOptions(drivers_));
  {
    // The read operation ends with this block, before the page is edited again.
    TReadOperation read(*options);
    EXPECT_DOUBLE_EQ(options->ReadFloat("AV_Plugin", "AV_BlackListTimeout", 0), 1.25);
  }
  // Only the time-out changed: it alone makes the page modified, and Revert shows it again.
  page_->TimeoutTime()->setText("07.00.00");
  EXPECT_TRUE(page_->IsModified());
  page_->Revert();
  EXPECT_FALSE(page_->IsModified());
  EXPECT_EQ(page_->TimeoutTime()->text().toStdString(), "06.00.00");
}

TEST_F(AntivirusPageTest, PluginDialogOnTheNamedFile) {
  // The single Yes answers the delete confirmation.
  answers_.answers = {TAnswer::Yes};
  page_->EnabledBox()->click();
  // The dialog takes the name the edit shows, not the stored one.
  page_->IniFileEdit()->setText(".\\AV\\Checkers.ini");
  // The leading ".\\" is dropped and the name is joined to the server folder given to the page,
  // with forward slashes.
  const std::string list_file = server_folder_ + "/AV/Checkers.ini";
  EXPECT_EQ(page_->ListFilePath(), list_file);
  std::vector<std::string> rows;
  // Runs before the dialog is shown modally, so these steps act on it directly.
  page_->before_dialog = [&](TVirusCentreDialog& dialog) {
    // The picker stands in for the open-file dialog, so Add needs no user input.
    dialog.SetFilePicker([] { return QString::fromUtf8(QUILLON_SAMPLE_AV); });
    // The same file added twice gives two rows.
    dialog.Add();
    dialog.Add();
    QTreeWidget* list = dialog.List();
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      rows.push_back(list->topLevelItem(row)->text(0).toStdString() + "|" +
                     list->topLevelItem(row)->text(2).toStdString());
    EXPECT_EQ(dialog.Selected(), 1);  // the row added last
    EXPECT_TRUE(dialog.UpButton()->isEnabled());
    EXPECT_FALSE(dialog.DownButton()->isEnabled());
    EXPECT_FALSE(dialog.ConfigureButton()->isEnabled());
    dialog.Delete();
    EXPECT_EQ(dialog.Selected(), 0);
    // With a zero delay, accept runs only once the modal loop is running; it closes the dialog and
    // writes the list file.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
  };
  page_->OpenPluginSettings();
  // Each row is column 0 and column 2 joined with "|".
  EXPECT_EQ(rows, (std::vector<std::string>{"Sample EICAR Checker|OK", "Sample EICAR Checker|OK"}));
  EXPECT_EQ(answers_.asked,
            std::vector<std::string>{"OK to delete the anti-virus plug-in\r\nSample EICAR Checker, "
                                     "version 2.1?"});
  // One checker is left after the delete, so Count is 1 and entry #1 names the plug-in path after
  // a type prefix.
  platform::IniFile ini;
  ASSERT_TRUE(ini.Load(list_file));
  EXPECT_EQ(ini.ReadString("Checkers", "Count", ""), "1");
  EXPECT_EQ(ini.ReadString("Checkers", "Checker #1", ""),
            std::string("TAVDLLPlugin.") + QUILLON_SAMPLE_AV);
  EXPECT_EQ(ini.ReadString("Checkers", "Checker Data #1", ""), "c2FtcGxlLWF2OmxldmVsPTE=");
}

TEST_F(AntivirusPageTest, APluginThatCannotStartIsRefused) {
  page_->EnabledBox()->click();
  // The variable is set only within this scope, which covers the plug-in's start during Add.
  testing::ScopedEnv fault("QUILLON_SAMPLE_AV_FAULT", "not-ready");
  page_->before_dialog = [&](TVirusCentreDialog& dialog) {
    dialog.SetFilePicker([] { return QString::fromUtf8(QUILLON_SAMPLE_AV); });
    dialog.Add();
    // The refused plug-in adds no row.
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    // Reject closes the dialog without writing, so the list file never comes into being.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
  };
  page_->OpenPluginSettings();
  EXPECT_EQ(answers_.told, std::vector<std::string>{"Cannot initialize the plug-in"});
  EXPECT_FALSE(std::filesystem::exists(page_->ListFilePath()));
}

}  // namespace
}  // namespace quillon::pages
