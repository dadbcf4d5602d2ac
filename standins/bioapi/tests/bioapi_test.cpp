// The stand-in answers the size query and then fills a buffer of that size, refusing a smaller
// one.
#include <gtest/gtest.h>

#include "platform/dynamic_library.h"
#include "standins/bioapi/bioapi.h"

namespace quillon::bioapi {
namespace {

TEST(BioApiStandin, TellsTheSizeThenCaptures) {
  std::unique_ptr<platform::DynamicLibrary> library =
      platform::LoadDynamicLibrary(QUILLON_BIOAPI_LIBRARY);
  ASSERT_TRUE(library);
  auto capture = library->Function<TBioGetBirGui>(kCaptureFunction);
  ASSERT_NE(capture, nullptr);
  uint32_t size = 0;
  ASSERT_EQ(capture(nullptr, &size), 0);
  ASSERT_EQ(size, kStandinRecordSize);
  std::string record(size, '\0');
  uint32_t small = size - 1;
  EXPECT_NE(capture(reinterpret_cast<uint8_t*>(record.data()), &small), 0);
  ASSERT_EQ(capture(reinterpret_cast<uint8_t*>(record.data()), &size), 0);
  EXPECT_EQ(record, std::string(kStandinRecord, kStandinRecordSize));
}

}  // namespace
}  // namespace quillon::bioapi
