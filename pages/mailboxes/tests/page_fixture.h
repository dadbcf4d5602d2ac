#pragma once
// What the tests of the domains and users pages share: a demo server folder opened in exclusive
// mode, a window side that records what the pages tell it, and confirmations that record the
// messages and answer questions from a script.

#include <deque>
#include <string>
#include <vector>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "editing/frames/editor_frame.h"
#include "model/domain.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages::testing {

class RecordingHost : public IMainDispatcher {
 public:
  void Back() override {}
  void Forward() override {}
  void GotoLink(std::u16string_view) override {}
  void DomainAdded(TDomain* domain) override { events.push_back("added " + domain->Name()); }
  void DomainDeleted(std::string_view name) override {
    events.push_back("deleted " + std::string(name));
  }
  void DomainRenamed(std::string_view old_name, std::string_view new_name) override {
    events.push_back("renamed " + std::string(old_name) + " " + std::string(new_name));
  }
  std::vector<std::string> events;
};

class RecordingConfirmations : public IConfirmationService {
 public:
  TAnswer Ask(std::string_view text) override {
    messages.emplace_back(text);
    if (answers.empty()) return TAnswer::Cancel;
    const TAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool Confirm(std::string_view text) override { return Ask(text) == TAnswer::Yes; }
  void Inform(std::string_view text) override { messages.emplace_back(text); }

  std::deque<TAnswer> answers;
  std::vector<std::string> messages;
};

// Shows the object in the page and reads the whole set, as the window's steps would.
template <class Page>
void OpenFully(Page& page, TRefObject* object) {
  page.SetObject(object);
  while (page.LoadStep()) {
  }
}

class ServerFolderTest : public quillon::testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
  }
  void TearDown() override {
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }

  // A stored domain read again through a new set; nullptr when there is none.
  TRefHolder<TDomain> StoredDomain(const std::string& name) {
    TRefHolder<TDomains> domains(OpenDomains(drivers_));
    TReadOperation read(*domains);
    return TRefHolder<TDomain>(domains->Find(name));
  }
  TRefHolder<TUser> StoredUser(const std::string& domain, const std::string& name) {
    TRefHolder<TDomain> d = StoredDomain(domain);
    if (!d) return TRefHolder<TUser>();
    TRefHolder<TUsers> users(d->OpenUsers());
    TReadOperation read(*users);
    return TRefHolder<TUser>(users->Find(name));
  }

  TDrivers drivers_;
  RecordingHost host_;
  RecordingConfirmations confirmations_;
  TScopedConfirmations scoped_confirmations_{&confirmations_};
};

}  // namespace quillon::pages::testing
