#pragma once
// A test whose server option store lives in the in-memory driver library: one holder serves every
// data-set type. The test program defines QUILLON_FAKE_DRIVER, the path of that library.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_guid.h"
#include "drivers/driver_registry.h"
#include "model/options.h"
#include "model/registry_sets.h"
#include "testsupport/fake_driver_control.h"

namespace quillon::testing {

// A driver registry whose one holder, over the in-memory library, serves every data-set type.
class OptionStoreTest : public ::testing::Test {
 protected:
  OptionStoreTest() {
    auto holder = std::make_unique<TDrvHolder>("Fake", kDefaultDriverGuid);
    EXPECT_TRUE(holder->Load(QUILLON_FAKE_DRIVER));
    EXPECT_NE(holder->Initialize(nullptr, nullptr), 0);
    TDrvHolder* raw = holder.get();
    EXPECT_TRUE(drivers_.Add(holder));
    for (int32_t type = 1; type <= kDataSetTypeCount; ++type) drivers_.SetDriverFor(type, raw);
  }
  void TearDown() override { EXPECT_EQ(fake_.LiveHandles(), 0); }

  TRefHolder<TOptions> Options() { return TRefHolder<TOptions>(OpenOptions(drivers_)); }
  std::string Stored(const std::string& section, const std::string& key) {
    return Options()->ReadString(section, key, "<absent>");
  }
  void Put(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(Options()->WriteString(section, key, value));
  }

  // Opens the set of global administrators and stores one record per name into it.
  TRefHolder<TGlobalAdmins> AdminsNamed(const std::vector<std::string>& names) {
    TRefHolder<TGlobalAdmins> admins(OpenGlobalAdmins(drivers_));
    EXPECT_TRUE(admins);
    if (!admins) return admins;
    TWriteOperation write(*admins);
    for (const std::string& name : names) {
      TBlockBuilder block;
      block.Str(TGlobalAdmin::kName, name);
      const std::vector<uint8_t> bytes = block.Build();
      TRefHolder<TGlobalAdmin> stored(admins->Insert(bytes.data()));
      EXPECT_TRUE(stored) << name;
    }
    return admins;
  }

  FakeDriverControl fake_{QUILLON_FAKE_DRIVER};
  HookCapture hooks_;
  TDrivers drivers_;
};

}  // namespace quillon::testing
