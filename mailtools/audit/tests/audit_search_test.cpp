// The audit search in remote computer mode over a large audit trail: rows arrive while the
// search runs, and Stop returns at once and ends the search long before the trail is through.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "control/remote_connect.h"
#include "mailtools/audit/audit_search.h"
#include "model/registry_sets.h"
#include "standins/demo_server/bulk_audit.h"
#include "standins/demo_server/demo_server.h"
#include "standins/server/server_process.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A fifth of the million records of bench/audit_search_bench.cpp, so that setting up stays quick
// under the sanitizers; the figures for the full trail are the benchmark's.
constexpr int64_t kRecords = 200'000;
constexpr int64_t kFirstNumber = 0x0100000000000000;
constexpr char kSender[] = "bulk@example.com";
constexpr char kAdmin[] = "admin";
constexpr char kPassword[] = "audit-Search-7";

// Record i: every record has the same sender, the recipient names the record.
demo::BulkAudit Record(int64_t i) {
  return {kFirstNumber + i, 1000 + static_cast<int32_t>(i % 5000), kSender,
          "r" + std::to_string(i) + "@example.net", 1700000000 + static_cast<int32_t>(i)};
}

class AuditSearchRemoteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    temp_ = new TempFolder;
    demo::DemoOptions options;
    options.folder = temp_->Path() + "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 1;
    options.users = 1;
    options.admin_name = kAdmin;
    options.admin_password = kPassword;
    demo::CreateDemoServer(options);
    demo::AddBulkAuditTrail(options.folder, kRecords, Record);
    server_ = new server::TServerProcess(QUILLON_SERVER_PROGRAM, options.folder, {"--quiet"});
    ASSERT_TRUE(server_->WaitReady()) << server_->Output();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete temp_;
    temp_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    drivers_ = server_->ConnectConsole(temp_->Path() + "known_servers", kAdmin, kPassword);
    ASSERT_TRUE(drivers_);
  }
  void TearDown() override {
    if (drivers_) drivers_->Disconnect();
  }

  static std::unique_ptr<TAuditSearch> Search(TDrivers& drivers, TAuditCriterion criterion,
                                              const std::string& text) {
    auto request = AuditSearchRequest(criterion, text);
    EXPECT_TRUE(request);
    auto search = std::make_unique<TAuditSearch>(drivers, request.value_or(std::vector<uint8_t>()),
                                                 criterion);
    search->Start();
    return search;
  }

  // Waits until the worker has ended; false when it has not within the limit.
  static bool WaitEnd(TAuditSearch& search, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (search.Running()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  static inline TempFolder* temp_ = nullptr;
  static inline server::TServerProcess* server_ = nullptr;
  std::unique_ptr<TRemoteDrivers> drivers_;
};

TEST_F(AuditSearchRemoteTest, RowsArriveWhileItRunsAndStopEndsItEarly) {
  // Every record matches: going through all of them would take one request per record.
  auto search = Search(*drivers_, TAuditCriterion::kFrom, "BULK@example.com");
  std::vector<TAuditEntry> rows;
  const auto until = Clock::now() + 20s;
  while (rows.size() < 50 && Clock::now() < until) {
    for (TAuditEntry& row : search->TakeRows()) rows.push_back(std::move(row));
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(rows.size(), 50u);
  EXPECT_TRUE(search->Running());

  const auto asked = Clock::now();
  search->Stop();
  EXPECT_LT(Clock::now() - asked, 5ms);
  ASSERT_TRUE(WaitEnd(*search, 5s));
  EXPECT_LT(search->Found(), static_cast<size_t>(kRecords / 10));
  for (TAuditEntry& row : search->TakeRows()) rows.push_back(std::move(row));
  ASSERT_EQ(rows.size(), search->Found());
  // The rows found so far stay, in the order of the trail.
  for (size_t i = 0; i < rows.size(); ++i) {
    const demo::BulkAudit expected = Record(static_cast<int64_t>(i));
    ASSERT_EQ(rows[i].number, expected.number) << i;
    EXPECT_EQ(rows[i].recipient, expected.recipient);
    EXPECT_EQ(rows[i].times[3], expected.received + 600);
  }
}

TEST_F(AuditSearchRemoteTest, StopDoesNotWaitForTheRequestInFlight) {
  // Nothing matches: the server goes through the whole trail to answer the one request.
  auto search = Search(*drivers_, TAuditCriterion::kTo, "nobody@example.net");
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(search->Running());
  const auto asked = Clock::now();
  search->Stop();
  EXPECT_LT(Clock::now() - asked, 5ms);
  ASSERT_TRUE(WaitEnd(*search, 30s));
  EXPECT_EQ(search->Found(), 0u);
  EXPECT_FALSE(search->Failed());
}

TEST_F(AuditSearchRemoteTest, FindsTheLastRecordByItsIdentifier) {
  const demo::BulkAudit last = Record(kRecords - 1);
  auto search = Search(*drivers_, TAuditCriterion::kId, AuditIdText(last.number));
  ASSERT_TRUE(WaitEnd(*search, 30s));
  const std::vector<TAuditEntry> rows = search->TakeRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, last.number);
  EXPECT_EQ(rows[0].recipient, last.recipient);
  EXPECT_EQ(rows[0].sender, kSender);
}

TEST_F(AuditSearchRemoteTest, TheWindowsRequestsTakeTurnsWithTheWorkers) {
  auto search = Search(*drivers_, TAuditCriterion::kFrom, kSender);
  // While the worker asks for matches, this thread reads the audit set as the window would.
  for (int i = 0; i < 20; ++i) {
    TRefHolder<TMsgAudits> audits(OpenMsgAudits(*drivers_));
    ASSERT_TRUE(audits);
    TRefHolder<TMsgAudit> found(
        audits->FindNextByValue(nullptr, AuditNumberItem(kFirstNumber + 7).data(), true, false));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Recipient(), "r7@example.net");
  }
  search->Stop();
  ASSERT_TRUE(WaitEnd(*search, 5s));
  const std::vector<TAuditEntry> rows = search->TakeRows();
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].number, kFirstNumber + int64_t(i));
}

}  // namespace
}  // namespace quillon::testing
