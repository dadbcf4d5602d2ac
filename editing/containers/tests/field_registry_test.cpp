/*
 * Tests the per-class field registry. Fields are registered under a class type with a name, key
 * and kind, found by name without regard to case, and turned into "Name: value" lines and back. A
 * plain TDataContainer has five default fields, and each class keeps its own list, so
 * registrations under Registered reach no other class. The line tests check when a value is
 * written plainly, quoted with backslash escapes, or encoded after an extra colon, and that the
 * value part reads back into an equal container.
 */
#include "prop_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editing/containers/data_container.h"
#include "editing/containers/sep_data_container.h"
#include "field_info.h"

namespace quillon {
namespace {

// A class of its own, so registrations here touch no other test.
class Registered : public TDataContainer {};

TEST(FieldRegistry, PlainContainersKnowTheFiveDefaultFields) {
  TDataContainer c;
  int kind = 0;
  // Lookups ignore case, so "name1" and "NAME2" find keys 1 and 2.
  EXPECT_EQ(c.FindField("Name", kind), 0);
  EXPECT_EQ(kind, static_cast<int>(TValueKind::String));
  EXPECT_EQ(c.FindField("name1", kind), 1);
  EXPECT_EQ(kind, static_cast<int>(TValueKind::WideText));
  EXPECT_EQ(c.FieldIdByName("NAME2"), 2);
  EXPECT_EQ(c.FieldIdByName("Name3"), 3);
  EXPECT_EQ(c.FindField("Name4", kind), 4);
  EXPECT_EQ(kind, static_cast<int>(TValueKind::Boolean));
  // A miss returns -1 and sets kind to -1 as well.
  EXPECT_EQ(c.FindField("Name5", kind), -1);
  EXPECT_EQ(kind, -1);

  // Lookups go by the container's own class; nothing is registered for the others.
  TSepDataContainer sep;
  EXPECT_EQ(sep.FieldIdByName("Name"), -1);

  c.SetStr(0, "n");
  c.SetWide(1, u"w");
  c.SetInt(2, 2);
  c.SetFloat(3, 0.5);
  c.SetBool(4, true);
  std::vector<std::string> lines;
  c.ListFields(lines);
  // Wide text follows three colons in an encoded form, floats appear in exponent form and true
  // booleans appear as On.
  EXPECT_EQ(lines, (std::vector<std::string>{"Name: n", "Name1::: dwA=", "Name2: 2", "Name3: 5e-01",
                                             "Name4: On"}));
}

TEST(FieldRegistry, RegisteringAgainReplacesTheFieldOfThatName) {
  RegisterField(typeid(Registered), "Title", 10, TValueKind::String);
  RegisterField(typeid(Registered), "Count", 11, TValueKind::Integer);
  // The same name in another case replaces "Title" in the registry, so key 12 and WideText win and
  // the list holds 3 fields.
  RegisterField(typeid(Registered), "TITLE", 12, TValueKind::WideText);
  RegisterBoolField(typeid(Registered), "Active", 13, "No", "Yes");

  Registered r;
  int kind = 0;
  EXPECT_EQ(r.FindField("title", kind), 12);
  EXPECT_EQ(kind, static_cast<int>(TValueKind::WideText));
  EXPECT_EQ(r.FieldIdByName("Name"), -1);  // the base class's fields are its own

  const TDCPropList* list = TDCPropRegistry::Instance().Find(typeid(Registered));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Item(0)->Name(), "Active");  // sorted by upper-case name
  // Index 3 is past the 3 fields, so the result is null.
  EXPECT_EQ(list->Item(3), nullptr);
  // The list itself keeps the first of two equal names.
  TDCPropList own(typeid(Registered));
  EXPECT_TRUE(own.Add(std::make_unique<TDCFieldInfo>("a", TValueKind::String, 1)));
  EXPECT_FALSE(own.Add(std::make_unique<TDCFieldInfo>("A", TValueKind::String, 2)));
  EXPECT_EQ(own.Find("a")->Key(), 1);
}

struct LineCase {
  const char* what;
  TValueKind kind;
  std::function<void(TDataContainer&)> fill;  // key 1
  std::string line;
};

TEST(FieldRegistry, FieldLinesQuoteOrEncodeWhatAReaderWouldLose) {
  // A leading blank or colon, a trailing blank or a control byte makes the value quoted. Inside
  // the quotes such bytes and any quote, backslash, apostrophe or equals sign become a backslash
  // and two hex digits. An empty value leaves only "F:".
  const LineCase cases[] = {
      {"plain text", TValueKind::String, [](auto& c) { c.SetStr(1, "a b=c"); }, "F: a b=c"},
      {"empty text", TValueKind::String, [](auto&) {}, "F:"},
      {"leading blank", TValueKind::String, [](auto& c) { c.SetStr(1, " a=\"b\""); },
       "F:: \"\\20a\\3D\\22b\\22\""},
      {"leading colon", TValueKind::String, [](auto& c) { c.SetStr(1, ":x"); }, "F:: \":x\""},
      {"trailing blank", TValueKind::String, [](auto& c) { c.SetStr(1, "x "); }, "F:: \"x\\20\""},
      {"control byte", TValueKind::String, [](auto& c) { c.SetStr(1, "a\tb\\'"); },
       "F:: \"a\\09b\\5C\\27\""},
      {"wide text", TValueKind::WideText, [](auto& c) { c.SetWide(1, u"\u0436"); }, "F::: NgQ="},
      {"bytes", TValueKind::Binary, [](auto& c) { c.SetBinary(1, "\xff\x00", 2); }, "F::: /wA="},
      {"no bytes", TValueKind::Binary, [](auto&) {}, "F:"},
      {"number", TValueKind::Integer, [](auto& c) { c.SetInt(1, -5); }, "F: -5"},
  };
  for (const LineCase& lc : cases) {
    TDCFieldInfo field("F", lc.kind, 1);
    TDataContainer c;
    lc.fill(c);
    // With true the line carries the "F" name; with false the name is left out, and that form is
    // what TextToField reads.
    EXPECT_EQ(field.FieldToText(c, true), lc.line) << lc.what;

    // The value part reads back into an equal container.
    if (!c.HasKey(1)) continue;
    TDataContainer back;
    back.Assign(&c);
    // Emptying key 1 first makes SameValues below depend on TextToField restoring the value.
    back.SetStr(1, "");
    field.TextToField(back, field.FieldToText(c, false));
    EXPECT_TRUE(back.SameValues(&c)) << lc.what;
  }
}

TEST(FieldRegistry, BooleanFieldsUseTheirTexts) {
  // After the key come the text for false, then the text for true.
  TDCBoolFieldInfo field("Enabled", 1, "Disabled", "Active");
  TDataContainer c;
  c.SetBool(1, true);
  EXPECT_EQ(field.FieldToText(c, true), "Enabled: Active");
  field.TextToField(c, ": disabled");
  EXPECT_FALSE(c.GetBool(1));
  field.TextToField(c, ": ACTIVE");
  EXPECT_TRUE(c.GetBool(1));
  // Besides the field's own texts, "0" reads as false.
  field.TextToField(c, ": 0");
  EXPECT_FALSE(c.GetBool(1));
  field.TextToField(c, ": yes");  // the usual yes-words still count
  EXPECT_TRUE(c.GetBool(1));
}

TEST(FieldRegistry, EscapesRoundTripAndBadEscapesStay) {
  std::string all;
  // All 256 byte values must survive escaping and unescaping.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(UnescapeFieldText(EscapeFieldText(all)), all);
  // An escape with fewer than two hex digits stays as written.
  EXPECT_EQ(UnescapeFieldText("a\\4"), "a\\4");
  // "\zz" is no escape and stays, while the valid escape beside it is still decoded.
  EXPECT_EQ(UnescapeFieldText("\\zz\\41"), "\\zzA");
}

}  // namespace
}  // namespace quillon
