#pragma once
// The general option pages over a demo server folder, in exclusive mode (the stores opened
// directly) or remote mode (through a running stand-in server), and over an empty in-memory
// option store; the messages the pages show, recorded.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/remote_connect.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "general_pages.h"
#include "model/registry_sets.h"
#include "standins/server/server_process.h"
#include "testsupport/qt/mode_fixture.h"

namespace quillon::pages {

using testing::ModeName;
using testing::TMode;

// The four pages, by the table they are made from.
enum class TPageId { kCommon, kProtocol, kSecurity, kNetworking };
inline constexpr TPageId kAllPages[] = {TPageId::kCommon, TPageId::kProtocol, TPageId::kSecurity,
                                        TPageId::kNetworking};

inline const char* PageName(TPageId id) {
  switch (id) {
    case TPageId::kCommon:
      return "common";
    case TPageId::kProtocol:
      return "protocols";
    case TPageId::kSecurity:
      return "security";
    case TPageId::kNetworking:
      return "networking";
  }
  return "?";
}

inline std::vector<std::string> NoConnections() {
  return {};
}

inline std::unique_ptr<TTablePage> MakePage(
    TPageId id, TRefHolder<TOptions> options,
    TNetworkingOptionsPage::TConnections connections = NoConnections) {
  switch (id) {
    case TPageId::kCommon:
      return std::make_unique<TCommonOptionsPage>(std::move(options));
    case TPageId::kProtocol:
      return std::make_unique<TProtocolOptionsPage>(std::move(options));
    case TPageId::kSecurity:
      return std::make_unique<TSecurityOptionsPage>(std::move(options));
    case TPageId::kNetworking:
      return std::make_unique<TNetworkingOptionsPage>(std::move(options), std::move(connections));
  }
  return nullptr;
}

// The messages shown, in order; questions answer Cancel.
class RecordedMessages : public IConfirmationService {
 public:
  RecordedMessages() : scope_(this) {}
  TAnswer Ask(std::string_view text) override {
    messages.emplace_back(text);
    return TAnswer::Cancel;
  }
  bool Confirm(std::string_view text) override {
    messages.emplace_back(text);
    return false;
  }
  void Inform(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;

 private:
  TScopedConfirmations scope_;
};

using ModeFixture = testing::ModeFixture;

}  // namespace quillon::pages
