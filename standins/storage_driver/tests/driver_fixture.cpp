/*
 * Implements the shared driver fixture. The library is loaded once per process and its exports are
 * bound into a static operation table. Each test then writes an option file naming store.db in its
 * scratch folder and initializes the driver with a hook that gathers log lines into a static list.
 * The helpers wrap the exports for opening sets, inserting, finding, reading fields, walking
 * records and moving large fields in pieces. TearDown calls Finalize after every test, so anything
 * that starts the driver again must finalize first, as Restart does.
 */
#include "standins/storage_driver/tests/driver_fixture.h"

#include <algorithm>

namespace quillon::sqldrv::testing {

// Kept for the whole run: SetUpTestSuite returns at once when it is already set, so later suites
// reuse the same load and the same bound exports.
std::unique_ptr<platform::DynamicLibrary> DriverTest::library_;
TDriverOps DriverTest::ops_;

namespace {

void CollectLog(const char* text) {
  // A null text is stored as an empty line, so the list still holds one entry per call.
  DriverTest::LogLines().push_back(text ? text : "");
}

}  // namespace

std::vector<std::string>& DriverTest::LogLines() {
  // A function-local static exists before the driver's first log call and is shared by every test;
  // SetUp clears it so Logged sees only the current test.
  static std::vector<std::string> lines;
  return lines;
}

void DriverTest::SetUpTestSuite() {
  if (library_) return;
  std::string error;
  library_ = platform::LoadDynamicLibrary(QUILLON_SQL_DRIVER_LIBRARY, &error);
  // On failure the assertion returns from this function, so ops_ is never bound.
  ASSERT_TRUE(library_) << error;
  ops_ = BindDriverExports(*library_);
  ASSERT_EQ(FirstMissingOperation(ops_), nullptr);
}

void DriverTest::SetUp() {
  LogLines().clear();
  // The relative Windows-style path is resolved against the option file's folder, which yields the
  // file DatabasePath names.
  quillon::testing::WriteFile(IniPath(), "[Store]\r\nDatabase=.\\store.db\r\n");
  ASSERT_TRUE(Start());
}

void DriverTest::TearDown() {
  ops_.Finalize();
}

bool DriverTest::Start() {
  return ops_.Initialize(CollectLog, IniPath().c_str()) != 0;
}

void DriverTest::Restart() {
  ops_.Finalize();
  ASSERT_TRUE(Start());
}

bool DriverTest::Logged(std::string_view fragment) const {
  const auto& lines = LogLines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(fragment) != std::string::npos;
  });
}

QHandle DriverTest::Open(int32_t type, std::string_view params, const TParentChain* chain) {
  std::vector<uint8_t> counted = CountedText(params);
  TParentChain empty{0, nullptr};
  // A null chain is replaced by an empty one, so the driver always receives a chain.
  return ops_.GetDataSetHandle(type, counted.data(), chain ? chain : &empty);
}

QHandle DriverTest::Insert(QHandle data_set, const std::vector<uint8_t>& block) {
  QHandle record = 0;
  int32_t result = ops_.InsertRecord(data_set, block.data(), &record);
  // On refusal the handle stays 0 and the test goes on with that 0.
  EXPECT_EQ(result, 0);
  return record;
}

QHandle DriverTest::Find(QHandle data_set, const std::vector<uint8_t>& key) {
  return ops_.GetRecordHandle(data_set, key.data());
}

std::string DriverTest::Text(QHandle record, int32_t tag) {
  return CountedToStr(ops_.GetField(record, tag));
}

int32_t DriverTest::Number(QHandle record, int32_t tag) {
  return CountedToInt(ops_.GetField(record, tag));
}

std::vector<std::string> DriverTest::Names(QHandle data_set, int32_t tag) {
  std::vector<std::string> names;
  QHandle record = ops_.NextRecord(data_set, 0);
  while (record != 0) {
    names.push_back(Text(record, tag));
    // The next handle is fetched before the current one is freed, because NextRecord takes the
    // current handle as its starting point.
    QHandle next = ops_.NextRecord(data_set, record);
    ops_.FreeHandle(record);
    record = next;
  }
  return names;
}

void DriverTest::StoreManyUsersAndStop() {
  const QHandle users = Open(kUsers, "DOMAIN-1");
  ops_.OnBeginWrite(users);
  for (int i = 0; i < 400; ++i)
    Insert(users, Block().Str(1, "user" + std::to_string(i)).Str(2, std::string(200, 'c')).Build());
  ops_.OnEndWrite(users);
  ops_.Finalize();
}

uint64_t DriverTest::Stamp(QHandle data_set) {
  uint8_t stamp[8] = {};
  // The stamp arrives as eight little-endian bytes in the buffer; a failed call leaves the zeroed
  // buffer, which reads as 0.
  EXPECT_NE(ops_.DoSpecial(data_set, kSpecialGetStamp, reinterpret_cast<intptr_t>(stamp)), 0);
  return LoadLe64(stamp);
}

std::string DriverTest::ReadLarge(QHandle record, int32_t tag, int32_t piece) {
  int32_t length = ops_.GetFieldLength(record, tag);
  // Rewinding to 0 means earlier reads cannot shorten the result. For example, 5000 bytes in
  // pieces of 333 take 15 full reads, then one of 5, then a read of 0 ends the loop.
  ops_.SetFieldPosition(record, tag, 0);
  std::string value;
  std::vector<char> buffer(static_cast<size_t>(piece));
  while (true) {
    int32_t got = ops_.ReadFieldData(record, tag, piece, buffer.data());
    if (got <= 0) break;
    value.append(buffer.data(), static_cast<size_t>(got));
  }
  EXPECT_EQ(value.size(), static_cast<size_t>(length));
  return value;
}

void DriverTest::WriteLarge(QHandle record, int32_t tag, std::string_view value, size_t piece) {
  ops_.BeginFieldUpdate(record, tag);
  for (size_t at = 0; at < value.size(); at += piece) {
    // For example, 5000 bytes in pieces of 1024 go as four full pieces and one of 904. Each write
    // must report exactly the size it was given.
    size_t n = std::min(piece, value.size() - at);
    ASSERT_EQ(ops_.WriteFieldData(record, tag, static_cast<int32_t>(n), value.data() + at),
              static_cast<int32_t>(n));
  }
  ops_.EndFieldUpdate(record, tag);
}

}  // namespace quillon::sqldrv::testing
