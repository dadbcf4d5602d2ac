// The domain row's pure parts: address and port edits as they are typed.
#include <gtest/gtest.h>

#include "pages/mailboxes/domain_rows.h"

namespace quillon::pages {
namespace {

TEST(DomainRowsTest, AddressEditsAreKeptInRange) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"0.300.1.1", "1.255.1.1"}, {"224.1.2.3", "223.1.2.3"}, {"...", "..."},
      {" 10 .1.2.3", "10.1.2.3"}, {"10..", "10.."},           {"192.168.0.999", "192.168.0.255"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseAddressText(c.typed), c.shown) << c.typed;
}

TEST(DomainRowsTest, PortsStopAtTheLargestPort) {
  EXPECT_EQ(NormalisePortText("65536"), "65535");
  EXPECT_EQ(NormalisePortText("99999"), "65535");
  EXPECT_EQ(NormalisePortText("110"), "110");
  EXPECT_EQ(NormalisePortText(""), "");
}

}  // namespace
}  // namespace quillon::pages
