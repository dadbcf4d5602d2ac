// The table, record and JSON writers.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/tellwinctl/output.h"
#include "tools/tellwinctl/tests/json_check.h"

namespace quillon::tellwinctl {
namespace {

// The first column is as wide as "long-name" (9) and the size column as "12345" (5), with two
// spaces between. The "café" cell is padded as 4 characters, not 5 bytes, giving 11 spaces before
// the right-aligned "-". The empty last cell leaves no trailing blanks. A newline in a cell is
// written as the two characters \n.
TEST(Output, TableWidthsComeFromTheData) {
  std::ostringstream out;
  WriteTable(out, {"name", "size", "note"},
             {{TCell::Text("a"), TCell::Number(5), TCell::Text("x")},
              {TCell::Text("long-name"), TCell::Number(12345), TCell::Text("")},
              {TCell::Text("caf\xC3\xA9"), TCell::Null(), TCell::Text("two\nlines")}});
  EXPECT_EQ(out.str(),
            "NAME        SIZE  NOTE\n"
            "a              5  x\n"
            "long-name  12345\n"
            "caf\xC3\xA9"
            "           -  two\\nlines\n");
}

// One text cell makes the whole column left-aligned, even though "10" is a number. Booleans print
// as yes and no, and an empty table prints only its header.
TEST(Output, ColumnOfTextIsLeftAligned) {
  std::ostringstream out;
  WriteTable(out, {"n", "flag"},
             {{TCell::Number(10), TCell::Bool(true)}, {TCell::Text("x"), TCell::Bool(false)}});
  EXPECT_EQ(out.str(),
            "N   FLAG\n"
            "10  yes\n"
            "x   no\n");
  std::ostringstream empty;
  WriteTable(empty, {"pattern"}, {});
  EXPECT_EQ(empty.str(), "PATTERN\n");
}

// Labels are padded to the widest one ("aliases" plus two spaces). A \r\n inside a value starts a
// new line indented to the value column, and backslashes pass through unchanged.
TEST(Output, DetailsIndentFurtherLines) {
  std::ostringstream out;
  WriteDetails(out, {"name", "aliases", "path"},
               {TCell::Text("alice"), TCell::Text("a1\r\na2"), TCell::Text(".\\DB\\")});
  EXPECT_EQ(out.str(),
            "name     alice\n"
            "aliases  a1\n"
            "         a2\n"
            "path     .\\DB\\\n");
}

TEST(Output, JsonEscapesAndKinds) {
  // The unqualified JsonValue here is the writer from output.h; the parsed tree type is always
  // written as testing::JsonValue.
  EXPECT_EQ(JsonString("say \"hi\"\\"), "\"say \\\"hi\\\"\\\\\"");
  EXPECT_EQ(JsonString("a\nb\tc\x01"), "\"a\\nb\\tc\\u0001\"");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // A byte that is not valid UTF-8 is replaced by the three bytes of U+FFFD, while valid UTF-8
  // passes through unchanged.
  EXPECT_EQ(JsonString("bad\xFF"), "\"bad\xEF\xBF\xBD\"");
  EXPECT_EQ(JsonValue(TCell::Number(-7)), "-7");
  EXPECT_EQ(JsonValue(TCell::Bool(true)), "true");
  EXPECT_EQ(JsonValue(TCell::Null()), "null");

  std::ostringstream out;
  WriteJsonArray(out, {"name", "count", "on", "when"},
                 {{TCell::Text("x\"y"), TCell::Number(3), TCell::Bool(false), TCell::Null()},
                  {TCell::Text(""), TCell::Number(0), TCell::Bool(true), TCell::Text("t")}});
  const std::optional<testing::JsonValue> json = testing::ParseJson(out.str());
  ASSERT_TRUE(json) << out.str();
  ASSERT_EQ(json->items.size(), 2u);
  EXPECT_EQ(json->items[0].Find("name")->text, "x\"y");
  EXPECT_EQ(json->items[0].Find("count")->number, 3);
  EXPECT_EQ(json->items[0].Find("when")->kind, testing::JsonValue::kNull);
  EXPECT_TRUE(json->items[1].Find("on")->boolean);

  std::ostringstream none;
  WriteJsonArray(none, {"name"}, {});
  // Even with no rows the output must parse as a JSON document.
  EXPECT_TRUE(testing::ParseJson(none.str()));
}

}  // namespace
}  // namespace quillon::tellwinctl
