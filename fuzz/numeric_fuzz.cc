// The numeric reading of fields: no crash and no undefined behaviour (the roundings
// saturate), a reading is never NaN, and whole numbers read exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "calendar/numeric.h"
#include "fuzz_check.h"

using lorvant::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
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
