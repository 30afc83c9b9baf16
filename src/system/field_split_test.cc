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

// Texts of every length from an alphabet of the delimiter, blanks, NUL, bytes with the high
// bit set and letters (or of long fields, or of fields a few letters long that are mostly one
// delimiter apart, as a log's are), split one after the other into an array kept from text to
// text.
TEST(KeptFieldsTest, HoldsWhatTheArrayOfSplitFieldsHoldsTextAfterText) {
  const std::string alphabet("a,, b\0\x80\xAC\xFF\x01-", 11);
  // Fields longer than the ones kept without allocating.
  const std::string sparse = std::string(40, 'x') + ",";
  const std::string words = "abcdefg,";
  struct Reads {
    std::size_t size;
    std::initializer_list<std::size_t> read;
  };
  for (const Reads reads : {Reads{5, {2}}, Reads{5, {1, 2}}, Reads{5, {2, 4}}, Reads{10, {0}},
                            Reads{10, {0, 1, 2, 3, 4}}, Reads{3, {0, 1, 2}}}) {
    Fields model(reads.size);
    KeptFields kept(',', reads.size, reads.read);
    uint32_t seed = 1222;
    for (int n = 0; n < 3000; ++n) {
      std::string text;
      const std::size_t length = n % 200 < 60 ? n % 60 : 60 + n % 140;
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::string& from = n % 3 == 0 ? sparse : n % 3 == 1 ? words : alphabet;
        text += from[(seed >> 16) % from.size()];
      }
      SplitFields(text, ",", model);
      kept.Split(text);
      for (std::size_t i : reads.read) ASSERT_EQ(model[i], kept[i]) << "element " << i;
    }
  }
}

}  // namespace
}  // namespace lorvant
