#pragma once
// What the tests of the groups and administrators pages share: a demo server folder opened in
// exclusive mode, a shown page over a set opened from it, a scripted confirmation service, and the
// stored records read again through a new set.

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/registry_sets.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::pages::testing {

// Page is the page class; Set the set it edits, opened by Open.
template <typename Page, typename Set, Set* (*Open)(TDrivers&)>
class PageTest : public quillon::testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
    set_.reset(Open(drivers_));
    ASSERT_TRUE(set_);
    page_ = std::make_unique<Page>();
    page_->resize(640, 480);
    page_->show();
    QApplication::setActiveWindow(page_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    page_->SetObject(set_.get());
    ASSERT_FALSE(page_->Loading());
  }
  void TearDown() override {
    page_.reset();
    set_.reset();
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }

  // Takes up the row of the name in the panel, as a click and the end of the focus timer do.
  void Take(const std::string& name) {
    ASSERT_TRUE(page_->Grid().FindRow(1, name)) << name;
    page_->Grid().NotifyItemFocus();
  }
  // Every stored record, read through a new set, as name and record.
  template <typename Fn>
  void ForEachStored(Fn fn) {
    TRefHolder<Set> set(Open(drivers_));
    ASSERT_TRUE(set);
    TReadOperation read(*set);
    set->ForEach([&](typename Set::Record& record) {
      fn(record);
      return true;
    });
  }
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    ForEachStored([&](typename Set::Record& record) { names.push_back(record.Name()); });
    std::sort(names.begin(), names.end());
    return names;
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }

  TDrivers drivers_;
  TRefHolder<Set> set_;
  std::unique_ptr<Page> page_;
  // What the pages tell is in told.
  quillon::testing::ScriptedConfirmations confirmations_;
};

}  // namespace quillon::pages::testing
