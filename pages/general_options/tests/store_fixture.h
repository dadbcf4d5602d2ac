/*
 * Gives tests of the general option pages a fixture that first makes sure a Qt application exists,
 * then builds a page over the fixture's option store and returns it cast to the page type the test
 * asks for.
 */
#pragma once
// A general option page over an empty in-memory option store.

#include <gtest/gtest.h>

#include "pages_fixture.h"
#include "testsupport/option_store_fixture.h"
#include "testsupport/qt/qt_application.h"

namespace quillon::pages {

class PageStoreTest : public testing::OptionStoreTest {
 protected:
  PageStoreTest() { testing::EnsureApplication(); }

  template <class Page = TTablePage>
  std::unique_ptr<Page> Open(TPageId id,
                             TNetworkingOptionsPage::TConnections connections = NoConnections) {
    auto page = MakePage(id, Options(), std::move(connections));
    page->SetObject(nullptr);
    // The page is released before the cast, and a null pointer comes back when the page made for
    // the id is not of type Page.
    return std::unique_ptr<Page>(dynamic_cast<Page*>(page.release()));
  }

  RecordedMessages messages_;
};

}  // namespace quillon::pages
