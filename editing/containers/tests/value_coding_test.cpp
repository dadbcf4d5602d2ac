/*
 * Tests text codings used by editors and protocol bindings: Punycode and its label-by-label use in
 * host names, mail addresses, address lists and folder paths. It also tests packed forms for IP
 * addresses, times of day, access flags, domain types, meter weights and name hashes. Several
 * tests convert both ways, and the failure cases check that bad input leaves the output as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/containers/name_coding.h"
#include "editing/containers/packed_values.h"
#include "model/protocol_bindings.h"
#include "punycode.h"

namespace quillon {
namespace {

TEST(Punycode, EncodesAndDecodesTheStandardSamples) {
  struct Case {
    std::u32string unicode;
    std::string ascii;
  };
  const Case cases[] = {
      {U"b\u00fccher", "bcher-kva"},
      {U"\u4ed6\u4eec\u4e3a\u4ec0\u4e48\u4e0d\u8bf4\u4e2d\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"\u0644\u064a\u0647\u0645\u0627\u0628\u062a\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064a\u061f",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"3\u5e74B\u7d44\u91d1\u516b\u5148\u751f", "3B-ww4c5e180e575a65lsy2b"},
      {U"\U0001F600", "e28h"},
      {U"abc", "abc-"},
  };
  for (const Case& c : cases) {
    std::string ascii;
    // ASSERT stops the test on a failed encode, so the comparison below never runs on a partial
    // result.
    ASSERT_TRUE(PunycodeEncode(c.unicode, ascii)) << c.ascii;
    EXPECT_EQ(ascii, c.ascii);
    std::u32string back;
    ASSERT_TRUE(PunycodeDecode(c.ascii, back)) << c.ascii;
    EXPECT_EQ(back, c.unicode) << c.ascii;
  }
  std::u32string untouched = U"x";
  // Each bad input must make decoding fail and must leave the output untouched.
  for (const char* bad : {"a\x80-b", "b!", "99999999999", "kva-z", "zzzzzz"}) {
    EXPECT_FALSE(PunycodeDecode(bad, untouched)) << bad;
    EXPECT_EQ(untouched, U"x");
  }
}

TEST(NameCoding, HostNamesConvertLabelByLabel) {
  EXPECT_EQ(HostToAscii(u"mail.b\u00fccher.example"), "mail.xn--bcher-kva.example");
  EXPECT_EQ(HostToUnicode("mail.xn--bcher-kva.example"), u"mail.b\u00fccher.example");
  // The prefix is found without regard to case.
  EXPECT_EQ(HostToUnicode("XN--bcher-kva"), u"b\u00fccher");
  // The prefix alone, and labels that do not decode, stay as they are.
  EXPECT_EQ(HostToUnicode("xn--.xn--!!.plain"), u"xn--.xn--!!.plain");
  // No case folding before encoding.
  EXPECT_EQ(HostToAscii(u"B\u00fccher"), "xn--Bcher-kva");
}

TEST(NameCoding, AddressesListsAndFolderPaths) {
  EXPECT_EQ(AddressToAscii(u"user@b\u00fccher.de"), "user@xn--bcher-kva.de");
  // A non-ASCII local part is encoded as well, as a label of its own.
  EXPECT_EQ(AddressToAscii(u"j\u00f6rg@b\u00fccher.de"), "xn--jrg-sna@xn--bcher-kva.de");
  EXPECT_EQ(AddressToAscii(u"plain@host"), "plain@host");
  EXPECT_EQ(AddressToUnicode("xn--jrg-sna@xn--bcher-kva.de"), u"j\u00f6rg@b\u00fccher.de");
  // Without "--" the text is UTF-8.
  EXPECT_EQ(AddressToUnicode("j\xc3\xb6rg@host"), u"j\u00f6rg@host");

  // List items may be split by ';' or ',' with blanks around them, and they come out joined by ",
  // ".
  EXPECT_EQ(AddressListToAscii(u" a@b\u00fccher.de ;c@d,e@f "), "a@xn--bcher-kva.de, c@d, e@f");
  EXPECT_EQ(AddressListToUnicode("a@xn--bcher-kva.de;c@d"), u"a@b\u00fccher.de, c@d");

  // The address part uses Punycode, while folder names use another coding in which a plain '&' is
  // written as "&-".
  EXPECT_EQ(FolderPathToAscii(u"user@b\u00fccher.de/Inbox/\u0436&"),
            "user@xn--bcher-kva.de/Inbox/&BDY-&-");
  EXPECT_EQ(FolderPathToUnicode("user@xn--bcher-kva.de/Inbox/&BDY-&-"),
            u"user@b\u00fccher.de/Inbox/\u0436&");
}

TEST(PackedValues, IpAddresses) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"...", 0},
      {"1.2.3.4", 0x04030201},
      {" 10 . 0.0.1", 0x0100000A},
      {"0.2.3.4", 0x04030201},  // a first number of 0 counts as 1
      {".2.3.4", 0x04030201},
      {"250.1.1.1", 0x010101DF},  // above 223 becomes 223
      {"1.999.x", 0x0000FF01},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(TextToIp(text), value) << text;
  // 0 formats back as "...".
  EXPECT_EQ(IpToText(0), "...");
  EXPECT_EQ(IpToText(0x04030201), "1.2.3.4");
}

// An address typed in an editor is stored in a domain's binding table in network order, reads
// back as typed, and is the value the exception-list text gives for the same address.
TEST(PackedValues, IpAddressesReachStoredBindingsInNetworkOrderAndBack) {
  const struct {
    const char* text;
    std::vector<uint8_t> stored;
  } cases[] = {
      {"10.1.2.3", {10, 1, 2, 3}},
      {"192.168.0.1", {192, 168, 0, 1}},
      {"1.0.0.255", {1, 0, 0, 255}},
  };
  constexpr int kSmtp = 2;
  for (const auto& c : cases) {
    // Writes the entry at index kSmtp, with port 25, into an empty table; entries are
    // kBindingEntrySize bytes each, so this one starts at 2 * kBindingEntrySize.
    const std::vector<uint8_t> table = WriteBinding({}, kSmtp, {TextToIp(c.text), 25});
    const auto entry = table.begin() + kSmtp * kBindingEntrySize;
    // The entry's first four bytes hold the address with the first typed number first.
    EXPECT_EQ(std::vector<uint8_t>(entry, entry + 4), c.stored) << c.text;
    EXPECT_EQ(IpToText(ReadBinding(table, kSmtp).address), c.text);
    // FormatAddress and the exception-list parser agree with TextToIp on the same address.
    EXPECT_EQ(FormatAddress(TextToIp(c.text)), c.text);
    EXPECT_EQ(ParseAddressPortList(std::string(c.text) + " : 25").at(0).address, TextToIp(c.text))
        << c.text;
  }
}

TEST(PackedValues, TimesOfDay) {
  double v = -1;
  ASSERT_TRUE(TextToTime("12:30:15", v));
  // A time is a fraction of a day: 12/24 + 30/1440 + 15/86400 for 12:30:15.
  EXPECT_DOUBLE_EQ(v, 12 / 24.0 + 30 / 1440.0 + 15 / 86400.0);
  // Output uses dots and two digits per part.
  EXPECT_EQ(TimeToText(v), "12.30.15");
  ASSERT_TRUE(TextToTime(" 1. 2. 3", v));
  EXPECT_EQ(TimeToText(v), "01.02.03");
  // Whole days are dropped: 2.75 keeps 0.75 of a day, which is 18 hours.
  EXPECT_EQ(TimeToText(2.75), "18.00.00");
  // A missing part, a non-digit, or an hour or minute out of range fails and leaves v at 7.
  for (const char* bad : {"12:30", "1x:00:00", "24:00:00", "00:60:00"}) {
    v = 7;
    EXPECT_FALSE(TextToTime(bad, v)) << bad;
    EXPECT_EQ(v, 7);
  }
}

TEST(PackedValues, AccessDomainTypesWeightsAndHashes) {
  // Each of the seven low bits has its own letter position, and a clear bit shows as '-'; 0x05
  // sets bits 0 and 2.
  EXPECT_EQ(AccessToText(0x7F), "AuamEOS");
  EXPECT_EQ(AccessToText(0x05), "A-a----");
  EXPECT_EQ(TextToAccess("A-a----"), 0x05u);
  // The text "xxxxxxxx" gives all seven bits, 0x7F.
  EXPECT_EQ(TextToAccess("xxxxxxxx"), 0x7Fu);

  EXPECT_EQ(DomainTypeName(0), "Ordinary Domain");
  EXPECT_EQ(DomainTypeName(3), "Redirect/Relay Domain");
  // Type 4 is past the known types and gives a marker text.
  EXPECT_EQ(DomainTypeName(4), "!!!UNKNOWN!!!");

  for (int meter : {-4, -3, -2, -1, 1, 2, 3, 4})
    EXPECT_EQ(IndexToMeter(MeterToIndex(meter)), meter) << meter;
  // 1 maps to 0, -1 to 4 and -4 to 7.
  EXPECT_EQ(MeterToIndex(1), 0);
  EXPECT_EQ(MeterToIndex(-1), 4);
  EXPECT_EQ(MeterToIndex(-4), 7);

  // The empty name hashes to all ones.
  EXPECT_EQ(NameHash(""), 0xFFFFFFFFu);
  EXPECT_EQ(NameHash("123456789"), ~0xCBF43926u);
}

}  // namespace
}  // namespace quillon
