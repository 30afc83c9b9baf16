/*
 * Checks the reading of numbers from text, the rounding to integers and the shortest decimal text.
 * The tables set the lenient reading, which stops at the first odd character, beside the strict
 * one for typed input, which refuses it. Further checks cover values beyond the range of the
 * result type.
 */
#include "calendar/numeric.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace lorvant {
namespace {

TEST(ReadNumberTest, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"30", 30}, {" 30abc", 30}, {"\t 12 ", 12}, {"-5", -5}, {"+7", 7},    {"", 0},
      {"abc", 0}, {"-", 0},       {".", 0},       {"- 5", 0}, {"2.5", 2.5}, {".5", 0.5},
      {"5.", 5},  {"1.2.3", 1.2}, {"1e5", 1},     {"007", 7}, {"1,5", 1},   {"-0.25x", -0.25},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, ReadNumber(c.text)) << '"' << c.text << '"';
  // 400 nines exceed the largest double and read as infinity; the next text is far below the
  // smallest one and reads as 0.
  EXPECT_EQ(std::numeric_limits<double>::infinity(), ReadNumber(std::string(400, '9')));
  EXPECT_EQ(0, ReadNumber("0." + std::string(400, '0') + "1"));
}

TEST(ReadTypedNumberTest, RefusesAnythingButBlanksAfterTheNumber) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"30", 30},  {" 30 \t", 30}, {"2.5", 2.5}, {"-5", -5},     {"", 0},
      {"   ", 0},  {"3O", {}},     {"1e9", {}},  {"30days", {}}, {"30 7", {}},
      {"abc", {}}, {"-", {}},      {".", {}},    {"1.2.3", {}},  {"1,5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, ReadTypedNumber(c.text)) << '"' << c.text << '"';
  // The explicit length 4 keeps the two NULs in the string; without it the text would end after
  // "30" and the case would test nothing new.
  EXPECT_EQ(30, ReadTypedNumber(std::string("30\0\0", 4)));
}

// Negative halves go to the even side too: -2.5 has the floor -3, which is odd, so the result is
// -2. 32767.5 would round to 32768 and is then held at 32767.
TEST(RoundToIntTest, HalvesGoToTheEvenNeighbourAndTheLimitsHold) {
  struct Case {
    double value;
    int16_t rounded;
  } cases[] = {
      {2.5, 2},
      {3.5, 4},
      {30.6, 31},
      {30.4, 30},
      {0.5, 0},
      {1.5, 2},
      {-0.5, 0},
      {-2.5, -2},
      {-3.5, -4},
      {-30.6, -31},
      {32767.4, 32767},
      {40000, 32767},
      {-40000, -32768},
      {32767.5, 32767},
      {std::numeric_limits<double>::infinity(), 32767},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rounded, RoundToInt16(c.value)) << c.value;
  EXPECT_EQ(2147483647, RoundToInt32(1e10));
  // Written as a subtraction because 2147483648 does not fit an int, so its negative could not be
  // written as an int literal.
  EXPECT_EQ(-2147483647 - 1, RoundToInt32(-1e10));
  EXPECT_EQ(1000000, RoundToInt32(1000000.5));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), RoundToInt64(1e300));
  EXPECT_EQ(202026, RoundToInt64(ReadNumber("202026")));
}

TEST(ShortestDecimalTest, WritesTheShortestTextThatReadsBackAsTheSameNumber) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3, "3"},           {2.5f, "2.5"},        {0, "0"},
      {-0.0f, "0"},       {-7, "-7"},           {0.1f, "0.1"},
      {0.3f, "0.3"},      {1234567, "1234567"}, {16777216, "16777216"},
      {1e7f, "10000000"}, {1e20f, "1e+20"},     {1e-6f, "1e-06"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, ShortestDecimal(c.value)) << c.value;
  for (float value : {0.7f, 123.456f, 99999.9f, 1.0f / 3, 6.02e23f}) {
    std::string text = ShortestDecimal(value);
    // from_chars leaves its target unchanged when it fails, so a text that cannot be read shows up
    // as 0, which none of the values is.
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(value, back) << text;
  }
}

}  // namespace
}  // namespace lorvant
