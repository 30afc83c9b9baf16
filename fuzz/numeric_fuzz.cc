// The numeric reading of fields and the number texts: no crash and no undefined behaviour
// (the roundings saturate), a reading is never NaN, whole numbers read exactly, and the
// shortest decimal text of a float reads back as the same float.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/numeric.h"
#include "fuzz_check.h"

using lorvant::fuzz::Check;

namespace {

void CheckShortestDecimal(float value) {
  const std::string text = lorvant::ShortestDecimal(value);
  if (std::isnan(value)) return;
  const float back = std::strtof(text.c_str(), nullptr);
  Check(back == value, "the shortest decimal text reads back as the same number");
  if (std::isfinite(value) && std::fabs(value) >= 1e-4f && std::fabs(value) < 1e16f) {
    Check(text.find('e') == std::string::npos, "plain magnitudes are written without exponent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t bits = input.ConsumeIntegral<uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  CheckShortestDecimal(value);

  const std::string text = input.ConsumeRemainingBytesAsString();
  const double number = lorvant::ReadNumber(text);
  Check(!std::isnan(number), "a reading is never NaN");
  lorvant::RoundToInt16(number);
  lorvant::RoundToInt32(number);
  lorvant::RoundToInt64(number);
  if (!text.empty() && text.size() <= 15 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    Check(number == static_cast<double>(std::strtoll(text.c_str(), nullptr, 10)),
          "whole numbers read exactly");
    Check(lorvant::RoundToInt64(number) == std::strtoll(text.c_str(), nullptr, 10),
          "and round to themselves");
  }
  return 0;
}
