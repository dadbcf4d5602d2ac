// The connection text of remote mode: the parsing of user:password@host:port with
// percent-encoded parts, and the short form without a password.
#include <gtest/gtest.h>

#include "control/connection_text.h"

namespace quillon {
namespace {

// One table row. The expected user, password, host and port are checked only for valid rows;
// invalid rows leave them at their defaults.
struct Case {
  const char* text;
  bool valid;
  const char* user = "";
  const char* password = "";
  const char* host = "";
  int port = 0;
};

TEST(ConnectionText, FullForm) {
  // The accepted rows cover escapes in every part including the port, hex digits in either case,
  // ports 0 and 65535 at the ends of the range, and extra colons and at-signs. The rejected rows
  // cover a port out of range, empty, signed or followed by text, broken escapes, no at-sign, and
  // no password.
  const Case cases[] = {
      {"admin:tulip@127.0.0.1:11111", true, "admin", "tulip", "127.0.0.1", 11111},
      {"a%3Ab:p%40ss@mail.example:25", true, "a:b", "p@ss", "mail.example", 25},
      {"%41dmin:pw@h:0", true, "Admin", "pw", "h", 0},
      {"admin:pw@h:65535", true, "admin", "pw", "h", 65535},
      {"::admin:@@pw@::h:1", true, "admin", "pw", "h", 1},
      {"admin:p:w@h:1", true, "admin", "p:w", "h", 1},
      {"admin:pw@h:%31%32", true, "admin", "pw", "h", 12},
      {"u%2fx:%7e@h:1", true, "u/x", "~", "h", 1},
      {"admin:pw@h:65536", false},
      {"admin:pw-h:1", false},
      {"admin:pw@h:", false},
      {"admin:pw@h", false},
      {"admin:pw@h:-1", false},
      {"admin:pw@h:1x", false},
      {"admin:pw@h:%", false},
      {"admin:p%4@h:1", false},
      {"admin:p%zz@h:1", false},
      {"admin@h:1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TRemoteTarget> target = ParseConnectionString(c.text);
    // The ASSERT stops the row before the optional is dereferenced when validity differs from the
    // expectation.
    ASSERT_EQ(target.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(target->user, c.user);
    // The full form always yields a password.
    ASSERT_TRUE(target->password.has_value());
    EXPECT_EQ(*target->password, c.password);
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->port, c.port);
  }
}

TEST(ConnectionText, FormWithoutPasswordLeavesItToBeAsked) {
  // The short form user@host:port leaves the password unset so the caller can ask for it. The full
  // form is accepted too.
  const std::optional<TRemoteTarget> short_form = ParseRemoteTarget("ad%40min@mail.example:11111");
  ASSERT_TRUE(short_form);
  EXPECT_EQ(short_form->user, "ad@min");
  EXPECT_FALSE(short_form->password.has_value());
  EXPECT_EQ(short_form->host, "mail.example");
  EXPECT_EQ(short_form->port, 11111);

  const std::optional<TRemoteTarget> full = ParseRemoteTarget("admin:pw@h:1");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->password.value_or(""), "pw");

  // These are an empty user, a missing or empty port, an empty host, a port above 65535, and a
  // broken escape in the user.
  for (const char* bad : {"@h:1", "admin@h", "admin@h:", "admin@:1", "admin@h:99999", "a%@h:1"})
    EXPECT_FALSE(ParseRemoteTarget(bad).has_value()) << bad;
}

TEST(ConnectionText, PercentDecoding) {
  EXPECT_EQ(PercentDecode("abc%41"), "abcA");
  EXPECT_EQ(PercentDecode("100%25"), "100%");
  EXPECT_EQ(PercentDecode("%2f%2F"), "//");
  // "%00" decodes to one NUL byte, so the size is compared rather than the text.
  EXPECT_EQ(PercentDecode("%00").value().size(), 1u);
  // Incomplete or non-hex escapes give no value at all, not a literal percent sign.
  EXPECT_FALSE(PercentDecode("%"));
  EXPECT_FALSE(PercentDecode("x%4"));
  EXPECT_FALSE(PercentDecode("%g0"));
}

}  // namespace
}  // namespace quillon
