#pragma once
// A registry over the in-memory driver library: the main holder serves every data-set type; a
// second holder over the same library, with another GUID, stands for a driver that keeps the
// users or folders of records held by the first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_guid.h"
#include "drivers/driver_registry.h"
#include "model/custom_record.h"
#include "model/custom_set.h"
#include "model/registry_sets.h"
#include "testsupport/fake_driver_control.h"

namespace quillon::testing {

inline const TGuid kSecondDriverGuid{{0x0B, 0x0B}};

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() {
    main_ = AddHolder("Fake", kDefaultDriverGuid, QUILLON_FAKE_DRIVER);
    second_ = AddHolder("Second", kSecondDriverGuid, QUILLON_FAKE_DRIVER);
    for (int32_t type = 1; type <= kDataSetTypeCount; ++type) drivers_.SetDriverFor(type, main_);
    fake_.TakeCalls();
  }
  void TearDown() override {
    // Every record and set of the test is released by now, so every handle went back.
    EXPECT_EQ(fake_.LiveHandles(), 0);
  }

  TDrvHolder* AddHolder(const std::string& name, const TGuid& guid, const std::string& path) {
    auto holder = std::make_unique<TDrvHolder>(name, guid);
    EXPECT_TRUE(holder->Load(path));
    EXPECT_NE(holder->Initialize(nullptr, nullptr), 0);
    TDrvHolder* raw = holder.get();
    EXPECT_TRUE(drivers_.Add(holder));
    return raw;
  }

  // Inserts a record built from the block into the set and releases it; true when stored.
  static bool Store(TCustomSet& set, const TBlockBuilder& block) {
    const std::vector<uint8_t> bytes = block.Build();
    TRefHolder<TCustomRecord> record(set.InsertRecordBlock(bytes.data()));
    return static_cast<bool>(record);
  }

  // A domain whose users live in the given driver.
  static TBlockBuilder DomainBlock(const std::string& name, const TGuid& users_driver) {
    TBlockBuilder block;
    block.Str(1, name).Bytes(5, users_driver.bytes.data(), 16);
    return block;
  }

  FakeDriverControl fake_{QUILLON_FAKE_DRIVER};
  HookCapture hooks_;
  TDrivers drivers_;
  TDrvHolder* main_ = nullptr;
  TDrvHolder* second_ = nullptr;
};

// ModelTest with the registry's option set open for the whole test.
class OptionsModelTest : public ModelTest {
 protected:
  void SetUp() override {
    options_.reset(OpenOptions(drivers_));
    ASSERT_TRUE(options_);
  }
  void TearDown() override {
    options_.reset();
    ModelTest::TearDown();
  }
  TRefHolder<TOptions> options_;
};

}  // namespace quillon::testing
