#include "system/field_split.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

using Fields = std::vector<std::string>;

// Splits into fields that held "old" before.
Fields Split(std::string_view text, std::string_view delimiters, std::size_t count) {
  Fields fields(count, "old");
  SplitFields(text, delimiters, fields);
  return fields;
}

TEST(SplitFieldsTest, FillsTheFieldsAndLeavesThosePastTheFirstEmptyOneAlone) {
  struct Case {
    std::string text, delimiters;
    std::size_t count;
    Fields fields;
  } cases[] = {
      {"a,b,c", ",", 5, {"a", "b", "c", "", "old"}},
      {",,a,,b,,", ",", 4, {"a", "b", "", "old"}},
      {"TextName:FIRST LAST", ":", 2, {"TextName", "FIRST LAST"}},
      {"TextDays:30:7", ":", 2, {"TextDays", "30"}},
      {"", ",", 3, {"", "old", "old"}},
      {",,,", ",", 3, {"", "old", "old"}},
      {"a, b", ",", 3, {"a", " b", ""}},
      {"12-22-26 (10:05) (1) JOHN DOE",
       " ",
       10,
       {"12-22-26", "(10:05)", "(1)", "JOHN", "DOE", "", "old", "old", "old", "old"}},
      {"C:\\LOR;NS", ";", 3, {"C:\\LOR", "NS", ""}},
      {"a;b:c", ";:", 4, {"a", "b", "c", ""}},
      {"a,b", "", 2, {"a,b", ""}},
      {"a,b", ",", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fields, Split(c.text, c.delimiters, c.count)) << c.text;
  }
}

TEST(NextFieldTest, TakesOneFieldAndTheDelimitersAfterIt) {
  struct Case {
    std::string working, field, rest;
  } cases[] = {
      {"a,,b", "a", "b"}, {",,a", "a", ""}, {"abc", "abc", ""},
      {",,,", "", ""},    {"", "", ""},     {"a,", "a", ""},
  };
  for (const auto& c : cases) {
    std::string working = c.working;
    EXPECT_EQ(c.field, NextField(working, ",")) << c.working;
    EXPECT_EQ(c.rest, working) << c.working;
  }
}

}  // namespace
}  // namespace lorvant
