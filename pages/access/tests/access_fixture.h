/*
 * Provides a gtest fixture that opens the demo server folder, builds the page of a named config
 * tree node, and records every confirmation text in place of a dialog. RecordedMessages is
 * installed for the fixture's whole life, so Ask is always answered No and Confirm false. Open may
 * be called several times in one test, because each call deletes the widget it made before.
 * TearDown undoes in turn what SetUp and Open set up.
 */
#pragma once
// The access pages over a demo server folder in exclusive mode, with the messages they show
// recorded.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "model/registry_sets.h"
#include "pages/access/access_pages.h"
#include "shell/config_tree.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {

// Appends each text in call order; Ask answers No and Confirm answers false, so every question
// takes its refusing path.
class RecordedMessages : public IConfirmationService {
 public:
  TAnswer Ask(std::string_view text) override {
    texts.emplace_back(text);
    return TAnswer::No;
  }
  bool Confirm(std::string_view text) override {
    texts.emplace_back(text);
    return false;
  }
  void Inform(std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

class AccessFixture : public testing::DemoFolderFixture {
 protected:
  // The working directory moves into the server folder before the open, so relative paths resolve
  // there; a failed open is fatal to the test.
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
  }
  // The page widget is deleted before the object it shows is released, and both go before the
  // drivers disconnect.
  void TearDown() override {
    delete page_widget_;
    page_widget_ = nullptr;
    object_.reset();
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }

  // The page of a tree node, shown with its set.
  template <typename Page>
  Page& Open(std::string_view path,
             shell::TConnectionMode mode = shell::TConnectionMode::kExclusive) {
    // Deleting nullptr on the first call does nothing; on later calls this drops the page the test
    // had before.
    delete page_widget_;
    // In remote mode the context gets an empty server folder, so the page sees no folder on this
    // machine.
    context_ = std::make_unique<TPageContext>(TPageContext{
        drivers_, mode, mode == shell::TConnectionMode::kRemote ? "" : server_folder_});
    const shell::TConfigNode* node = tree_.Find(path);
    // A path not found in the tree is reported together with the path.
    EXPECT_NE(node, nullptr) << path;
    TMadePage made = MakeAccessPage(*node, *context_, nullptr);
    auto* page = dynamic_cast<Page*>(made.frame);
    EXPECT_NE(page, nullptr) << path;
    // The frame is kept as a QWidget as well, so the fixture can size it and delete it.
    page_widget_ = dynamic_cast<QWidget*>(made.frame);
    page_widget_->resize(800, 600);
    // The previous object is released here, after its page was deleted at the top; the page only
    // gets the raw pointer.
    object_ = std::move(made.object);
    page->SetObject(object_.get());
    return *page;
  }

  TDrivers drivers_;
  shell::TConfigTree tree_;
  std::unique_ptr<TPageContext> context_;
  TRefHolder<TRefObject> object_;
  QWidget* page_widget_ = nullptr;
  RecordedMessages messages_;
  // Declared after messages_, so the recorder already exists when it is installed.
  TScopedConfirmations installed_{&messages_};
};

}  // namespace quillon::pages
