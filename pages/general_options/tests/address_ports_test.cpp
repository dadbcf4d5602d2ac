// Address-port lists: their binary form, the texts of the button that opens the dialog, the
// rules of the dialog's address and port edits, and the dialog itself: add, replace, delete,
// refusals with their messages, OK and Cancel.
#include "pages/general_options/address_ports.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "pages/general_options/proto_add_ports.h"
#include "pages_fixture.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::pages {
namespace {

// Packs four octets into one value with a as the lowest byte and d as the highest, so Address(10,
// 0, 0, 1) is 10 | 1 << 24 = 0x0100000A. d is widened first because shifting a promoted int left
// by 24 overflows once d is 128 or more.
constexpr uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return a | (b << 8) | (c << 16) | (static_cast<uint32_t>(d) << 24);
}

TEST(AddressPorts, BinaryForm) {
  // The second entry has address 0 and the highest port, so both ends of the value ranges go
  // through the encoding.
  const TAddressPorts list = {{Address(192, 0, 2, 1), 2525}, {0, 65535}};
  const std::string bytes = EncodeAddressPorts(list);
  // The expected text is a 4-byte prefix followed by one 20-byte record per entry (4 + 12 + 2 + 2
  // bytes). Decoding it must give the list back unchanged.
  std::string expected("\x02\x00\x00\x00", 4);
  expected += std::string("\xC0\x00\x02\x01", 4) + std::string(12, '\0') + "\xDD\x09" +
              std::string(2, '\0');
  expected += std::string(16, '\0') + "\xFF\xFF" + std::string(2, '\0');
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodeAddressPorts(bytes), list);

  // The empty list is no value, never a count of 0.
  EXPECT_EQ(EncodeAddressPorts({}), "");
  EXPECT_EQ(DecodeAddressPorts(""), TAddressPorts{});
  // Each bad input is refused as a whole: one is too short for the 4-byte prefix, one repeats the
  // first list's prefix with a single record after it, and one has a record one byte short of 20.
  for (const std::string& bad :
       {std::string("\x01\x00", 2), std::string("\x02\x00\x00\x00", 4) + std::string(20, '\0'),
        std::string("\x01\x00\x00\x00", 4) + std::string(19, '\0')}) {
    EXPECT_FALSE(DecodeAddressPorts(bad)) << bad.size();
  }
}

TEST(AddressPorts, ButtonTextAndHint) {
  // An empty list shows "+". Any non-empty list shows three middle dots and gives its entries in
  // the hint, one "address : port" per line, joined by CRLF.
  EXPECT_EQ(AddressPortsButtonText({}), "+");
  const TAddressPorts list = {{Address(10, 0, 0, 1), 25}, {0, 587}};
  EXPECT_EQ(AddressPortsButtonText(list), "\u00b7\u00b7\u00b7");
  EXPECT_EQ(AddressPortsHint(list), "10.0.0.1 : 25\r\n0.0.0.0 : 587");
  // In a row, address 0 renders as the blank dotted mask, while the hint above writes it as
  // 0.0.0.0.
  EXPECT_EQ(RowAddressText(0), "   .   .   .   ");
  EXPECT_EQ(RowAddressText(Address(10, 0, 0, 1)), "10.0.0.1");
}

TEST(AddressPorts, EditTexts) {
  struct Case {
    const char* typed;
    const char* kept;                 // after normalising while typing
    std::optional<uint32_t> address;  // as Add reads it
  } cases[] = {
      {"300.1.2.3", "223.1.2.3", Address(223, 1, 2, 3)},
      {"0.1.2.3", "1.1.2.3", Address(1, 1, 2, 3)},
      {"10.300.2.256", "10.255.2.255", Address(10, 255, 2, 255)},
      {" 10 . 1 . 2 . 3", "10.1.2.3", Address(10, 1, 2, 3)},
      {"   .   .   .   ", "...", 0},
      {".1.2.3", ".1.2.3", Address(1, 1, 2, 3)},
      {"10..2.3", "10..2.3", std::nullopt},
      {"10.1.2", "10.1.2", std::nullopt},
      {"10.1.2.3.4", "10.1.2.3.4", std::nullopt},
      {"224.0.0.1", "223.0.0.1", Address(223, 0, 0, 1)},
  };
  // Blanks are dropped, the first octet is held between 1 and 223 and the others at most 255. An
  // empty first octet reads as 1, but an empty later one or a count other than four fails. The
  // all-blank mask normalises to "..." and reads as address 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NormaliseAddressText(c.typed), c.kept);
    EXPECT_EQ(ParseAddressText(c.typed), c.address);
  }
  // A port above 65535 is clamped while typing, but text with a non-digit is left for the parse to
  // refuse. An empty port reads as 0.
  EXPECT_EQ(ClampPortText("70000"), "65535");
  EXPECT_EQ(ClampPortText("65535"), "65535");
  EXPECT_EQ(ClampPortText("x1"), "x1");
  EXPECT_EQ(ParsePortText(""), 0);
  EXPECT_EQ(ParsePortText("8025"), 8025);
  EXPECT_FALSE(ParsePortText("x1"));
}

class ProtoAddPortsTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget is made, and messages_ records every
  // message shown during the test.
  ProtoAddPortsTest() { testing::EnsureApplication(); }
  RecordedMessages messages_;
};

TEST_F(ProtoAddPortsTest, RowsAreAddedReplacedAndDeleted) {
  // The window title is built from the protocol name passed in.
  TfmProtoAddPorts dialog(QStringLiteral("SMTP"), {{Address(10, 0, 0, 1), 25}, {0, 26}});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SMTP - Additional Ports"));
  // The first row is selected and in the edits; address 0 shows as the blank mask.
  EXPECT_EQ(dialog.AddressEdit()->text(), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(dialog.PortEdit()->text(), QStringLiteral("25"));
  EXPECT_EQ(dialog.List()->topLevelItem(1)->text(0), QStringLiteral("   .   .   .   "));

  // Typing is normalised as it happens.
  dialog.AddressEdit()->setText(QStringLiteral("300.1.2.300"));
  EXPECT_EQ(dialog.AddressEdit()->text(), QStringLiteral("223.1.2.255"));
  dialog.PortEdit()->setText(QStringLiteral("70000"));
  EXPECT_EQ(dialog.PortEdit()->text(), QStringLiteral("65535"));
  // Add appends the edited pair as the new last row and selects it, so Replace below acts on row
  // 2.
  dialog.AddButton()->click();
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
  EXPECT_TRUE(dialog.List()->topLevelItem(2)->isSelected());

  // "..." reads as address 0, so the replaced row shows the blank mask again.
  dialog.AddressEdit()->setText(QStringLiteral("..."));
  dialog.PortEdit()->setText(QStringLiteral("110"));
  dialog.ReplaceButton()->click();
  EXPECT_EQ(dialog.List()->topLevelItem(2)->text(0), QStringLiteral("   .   .   .   "));

  // Delete selects the row now at the same place, or the last one.
  dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
  // Deleting row 0 selects the row that moves into place 0, and its port 26 goes into the edit.
  dialog.DeleteButton()->click();
  EXPECT_EQ(dialog.PortEdit()->text(), QStringLiteral("26"));
  EXPECT_EQ(dialog.Rows(), (TAddressPorts{{0, 26}, {0, 110}}));
  EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(ProtoAddPortsTest, InvalidEntriesAreRefusedWithAMessage) {
  // With an empty list there is no row to show, so the address edit is empty and the port edit
  // shows 0.
  TfmProtoAddPorts dialog(QStringLiteral("POP3"), {});
  EXPECT_EQ(dialog.AddressEdit()->text(), QString());
  EXPECT_EQ(dialog.PortEdit()->text(), QStringLiteral("0"));
  dialog.AddressEdit()->setText(QStringLiteral("10.1.2"));
  // Each refused Add shows one message and adds nothing. The three-octet address fails on its
  // address, and the twenty-digit port fails on its port even with a good address.
  dialog.AddButton()->click();
  dialog.AddressEdit()->setText(QStringLiteral("10.1.2.3"));
  dialog.PortEdit()->setText(QStringLiteral("99999999999999999999"));
  dialog.AddButton()->click();
  EXPECT_EQ(messages_.messages,
            (std::vector<std::string>{"Invalid address format", "Invalid port format"}));
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
}

TEST_F(ProtoAddPortsTest, OkReplacesTheListAndCancelKeepsIt) {
  // The test runs once accepting and once rejecting the dialog. The script acts on the modal
  // dialog while EditAdditionalPorts waits for it.
  for (const bool ok : {true, false}) {
    TAddressPorts list = {{Address(10, 0, 0, 1), 25}};
    testing::ModalScript script({[ok](QWidget& modal) {
      auto& dialog = dynamic_cast<TfmProtoAddPorts&>(modal);
      dialog.AddressEdit()->setText(QStringLiteral("192.0.2.7"));
      dialog.PortEdit()->setText(QStringLiteral("2525"));
      dialog.AddButton()->click();
      ok ? dialog.accept() : dialog.reject();
    }});
    // The result is true only on OK, and only then is the list replaced by the dialog's rows, here
    // the old entry followed by the added one.
    EXPECT_EQ(EditAdditionalPorts(nullptr, QStringLiteral("IMAP"), list), ok);
    EXPECT_TRUE(script.Done());
    const TAddressPorts expected =
        ok ? TAddressPorts{{Address(10, 0, 0, 1), 25}, {Address(192, 0, 2, 7), 2525}}
           : TAddressPorts{{Address(10, 0, 0, 1), 25}};
    EXPECT_EQ(list, expected);
  }
}

}  // namespace
}  // namespace quillon::pages
