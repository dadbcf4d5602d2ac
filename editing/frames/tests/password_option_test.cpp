// A password option shows the placeholder only for a stored password that decodes, keeps the
// stored value for the placeholder and an untouched edit, and writes any other text in its
// encoding.
#include "editing/frames/password_option.h"

#include <gtest/gtest.h>

#include <optional>

#include "foundation/password_encoding.h"
#include "testsupport/option_store_fixture.h"

namespace quillon::testing {
namespace {

// The tests read and write the option store through the fixture's Options, Put and Stored.
class PasswordOptionTest : public OptionStoreTest {};

constexpr auto kStored = TPasswordEncoding::kStored;
constexpr auto kProxy = TPasswordEncoding::kProxy;
const std::u16string kPlaceholder(kPasswordPlaceholder);

// Undoes the encoding of the given kind, so a written value can be compared with the clear text a
// case expects. kStored pairs with DecryptPassword, and kProxy with UnscramblePassword.
std::string Decode(TPasswordEncoding encoding, const std::string& form) {
  return encoding == kStored ? DecryptPassword(form) : UnscramblePassword(form);
}

// In the table, the placeholder is shown only where the stored form decodes to a non-empty
// password. Changed is expected to be false exactly when the typed text is the shown text or the
// placeholder itself, so typing the placeholder over an empty field changes nothing.
TEST_F(PasswordOptionTest, PlaceholderRule) {
  struct Case {
    const char* name;
    TPasswordEncoding encoding;
    std::optional<std::string> stored;  // nothing: the key is absent
    std::u16string typed;
    bool shows_placeholder;
    std::optional<std::string> written;  // the clear password written; nothing: value kept
  } cases[] = {
      {"stored, left at the placeholder", kStored, EncryptPassword("tulip"), kPlaceholder, true,
       std::nullopt},
      {"stored, cleared", kStored, EncryptPassword("tulip"), u"", true, ""},
      {"stored, replaced", kStored, EncryptPassword("tulip"), u"rose-7", true, "rose-7"},
      {"absent, left empty", kStored, std::nullopt, u"", false, std::nullopt},
      {"absent, typed", kStored, std::nullopt, u"new", false, "new"},
      {"absent, placeholder typed", kStored, std::nullopt, kPlaceholder, false, std::nullopt},
      {"empty password", kStored, EncryptPassword(""), u"", false, std::nullopt},
      {"does not decode, left empty", kStored, "not-a-password", u"", false, std::nullopt},
      {"does not decode, typed", kStored, "not-a-password", u"fresh", false, "fresh"},
      {"proxy, stored", kProxy, ScramblePassword("proxy-pw"), kPlaceholder, true, std::nullopt},
      {"proxy, replaced", kProxy, ScramblePassword("proxy-pw"), u"other", true, "other"},
      {"proxy, does not decode", kProxy, "%%%%", u"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options();
    // Earlier cases left a Pass value in the store, so the section is erased first for the absent
    // cases.
    options->EraseSection("Secrets");
    if (c.stored) Put("Secrets", "Pass", *c.stored);
    TPasswordOption password("Secrets", "Pass", c.encoding);
    password.Load(*options);
    EXPECT_EQ(password.Shown(), c.shows_placeholder ? kPlaceholder : u"");
    EXPECT_EQ(password.Changed(c.typed), c.written.has_value());
    // Store succeeds even when it writes nothing; the checks below tell a kept value from a
    // written one by the raw stored form.
    ASSERT_TRUE(password.Store(*options, c.typed));
    const std::string after = Stored("Secrets", "Pass");
    if (c.written) {
      // The test knows only the clear text, so the written form is decoded before it is compared.
      EXPECT_EQ(Decode(c.encoding, after), *c.written);
      // After a write, the option shows what a fresh Load would show, and that shown text no
      // longer counts as a change.
      EXPECT_EQ(password.Shown(), c.written->empty() ? u"" : kPlaceholder);
      EXPECT_FALSE(password.Changed(password.Shown()));
    } else {
      // A kept value must be the exact earlier form, undecodable ones included; "<absent>" is what
      // this test expects Stored to return for a missing key.
      EXPECT_EQ(after, c.stored.value_or("<absent>"));
    }
  }
}

TEST_F(PasswordOptionTest, AProxyPasswordTooLongToReadBackIsNotWritten) {
  auto options = Options();
  Put("Secrets", "Proxy", ScramblePassword("old"));
  TPasswordOption password("Secrets", "Proxy", kProxy);
  password.Load(*options);
  // One character past kMaxScrambledPasswordLength, the shortest text this test expects to be
  // refused.
  const std::u16string too_long(kMaxScrambledPasswordLength + 1, u'x');
  EXPECT_FALSE(password.Store(*options, too_long));
  EXPECT_EQ(UnscramblePassword(Stored("Secrets", "Proxy")), "old");
  // The refused text was not taken, so it still differs from what the option holds.
  EXPECT_TRUE(password.Changed(too_long));
}

}  // namespace
}  // namespace quillon::testing
