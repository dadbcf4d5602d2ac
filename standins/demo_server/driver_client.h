#pragma once
// A storage driver library used from outside, as the console uses it: loaded by path, every
// export bound by its exact name, refusals turned into DemoError with the driver's own words.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_abi.h"
#include "platform/dynamic_library.h"

namespace quillon::demo {

class DemoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DriverClient {
 public:
  // Loads the library and initialises it with its option file. Raises DemoError.
  DriverClient(const std::string& library_path, const std::string& ini_file);
  ~DriverClient();
  DriverClient(const DriverClient&) = delete;
  DriverClient& operator=(const DriverClient&) = delete;

  const TDriverOps& Ops() const { return ops_; }
  // The text of a counted value the driver returned (GetNewKey); raises when there is none.
  std::string NewKey(int32_t type);

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
  TDriverOps ops_;
};

// A data set held open; the handle goes back to the driver at the end.
class DataSet {
 public:
  DataSet(DriverClient& driver, int32_t type, std::string_view params = {});
  ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  QHandle Handle() const { return handle_; }
  const TDriverOps& Ops() const { return driver_.Ops(); }
  // Inserts and returns the new record's handle, which the caller frees. Raises DemoError.
  QHandle Insert(const std::vector<uint8_t>& block);
  // Inserts and frees the record at once.
  void Add(const std::vector<uint8_t>& block);
  // Writes a large field of a record in pieces of at most 1024 bytes.
  void WriteField(QHandle record, int32_t tag, std::string_view value);

 private:
  DriverClient& driver_;
  int32_t type_;
  QHandle handle_;
};

// One write operation on a data set: for bulk creation, a single transaction.
class WriteOperation {
 public:
  explicit WriteOperation(DataSet& set);
  ~WriteOperation();
  WriteOperation(const WriteOperation&) = delete;
  WriteOperation& operator=(const WriteOperation&) = delete;

 private:
  const TDriverOps& ops_;
  QHandle handle_;
};

}  // namespace quillon::demo
