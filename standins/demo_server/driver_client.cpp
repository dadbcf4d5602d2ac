/*
 * Loads a driver library, binds its exports and initialises it. It also wraps data-set handles and
 * write operations in owners that return them to the driver. A single function-local string
 * receives every message the driver reports through KeepMessage, and each refusable call clears it
 * first, so a refusal's text belongs to that call. DataSet and WriteOperation keep references into
 * their DriverClient, so the client must outlive them, and a WriteOperation must be destroyed
 * before its DataSet.
 */
#include "standins/demo_server/driver_client.h"

#include <algorithm>

#include "foundation/counted_value.h"

namespace quillon::demo {

namespace {

// The driver's last message: the reason given with a refusal.
std::string& LastMessage() {
  // All DriverClient instances share this one string.
  static std::string message;
  return message;
}

void KeepMessage(const char* text) {
  // A null text from the driver is kept as an empty message.
  LastMessage() = text ? text : "";
}

}  // namespace

DriverClient::DriverClient(const std::string& library_path, const std::string& ini_file) {
  std::string error;
  library_ = platform::LoadDynamicLibrary(library_path, &error);
  if (!library_) throw DemoError("can't load the driver library '" + library_path + "': " + error);
  ops_ = BindDriverExports(*library_);
  if (const char* missing = FirstMissingOperation(ops_))
    throw DemoError("the driver library '" + library_path + "' lacks the export " + missing);
  LastMessage().clear();
  // A result of 0 means the driver refused to start; its reason is whatever it reported during the
  // call.
  if (ops_.Initialize(KeepMessage, ini_file.c_str()) == 0)
    throw DemoError("the driver did not start: " + LastMessage());
}

DriverClient::~DriverClient() {
  if (ops_.Finalize) ops_.Finalize();
}

std::string DriverClient::NewKey(int32_t type) {
  // Every call here passes an empty parent chain.
  TParentChain chain{0, nullptr};
  const uint8_t* key = ops_.GetNewKey(type, &chain);
  if (!key) throw DemoError("the driver gave no new key for data-set type " + std::to_string(type));
  return CountedToStr(key);
}

DataSet::DataSet(DriverClient& driver, int32_t type, std::string_view params)
    : driver_(driver), type_(type) {
  // An empty params value opens the top-level set of that type; a key opens a child set.
  std::vector<uint8_t> counted = StrToCounted(params);
  TParentChain chain{0, nullptr};
  LastMessage().clear();
  handle_ = driver_.Ops().GetDataSetHandle(type, counted.data(), &chain);
  if (handle_ == 0)
    throw DemoError("can't open data set " + std::to_string(type) + ": " + LastMessage());
}

DataSet::~DataSet() {
  driver_.Ops().FreeHandle(handle_);
}

QHandle DataSet::Insert(const std::vector<uint8_t>& block) {
  QHandle record = 0;
  LastMessage().clear();
  // Counts as a refusal either a non-zero result or a zero record handle.
  if (driver_.Ops().InsertRecord(handle_, block.data(), &record) != 0 || record == 0)
    throw DemoError("the driver refused a record of data set " + std::to_string(type_) + ": " +
                    LastMessage());
  return record;
}

void DataSet::Add(const std::vector<uint8_t>& block) {
  driver_.Ops().FreeHandle(Insert(block));
}

void DataSet::WriteField(QHandle record, int32_t tag, std::string_view value) {
  const TDriverOps& ops = driver_.Ops();
  ops.BeginFieldUpdate(record, tag);
  // Splits the value into pieces, e.g. 2500 bytes go as 1024, 1024 and 452. An empty value writes
  // nothing, but Begin and End are still called.
  for (size_t at = 0; at < value.size(); at += 1024) {
    auto piece = static_cast<int32_t>(std::min<size_t>(1024, value.size() - at));
    if (ops.WriteFieldData(record, tag, piece, value.data() + at) != piece)
      throw DemoError("the driver took only part of field " + std::to_string(tag));
  }
  // EndFieldUpdate's result goes unchecked, so a refusal is detected only by a message arriving
  // during the call.
  LastMessage().clear();
  ops.EndFieldUpdate(record, tag);
  if (!LastMessage().empty())
    throw DemoError("the driver refused field " + std::to_string(tag) + ": " + LastMessage());
}

WriteOperation::WriteOperation(DataSet& set) : ops_(set.Ops()), handle_(set.Handle()) {
  ops_.OnBeginWrite(handle_);
}

WriteOperation::~WriteOperation() {
  ops_.OnEndWrite(handle_);
}

}  // namespace quillon::demo
