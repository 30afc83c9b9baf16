// SplitFields and NextField on arbitrary text and delimiters, against the plain reading of
// what they promise: the fields in order, none empty and none holding a delimiter, the
// elements after the first empty one untouched.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "system/field_split.h"

using lorvant::fuzz::Check;

namespace {

const std::string kUntouched = "\x01untouched";

// The fields of text as the promise reads: runs of delimiters separate them.
std::vector<std::string> PlainFields(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : text) {
    if (delimiters.find(c) == std::string_view::npos) {
      field += c;
    } else if (!field.empty()) {
      fields.push_back(field);
      field.clear();
    }
  }
  if (!field.empty()) fields.push_back(field);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 12);
  const std::string delimiters = input.ConsumeRandomLengthString(4);
  const std::string text = input.ConsumeRemainingBytesAsString();

  std::vector<std::string> fields(count, kUntouched);
  lorvant::SplitFields(text, delimiters, fields);
  const std::vector<std::string> plain = PlainFields(text, delimiters);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < plain.size()) {
      Check(fields[i] == plain[i], "field i is the i-th run of non-delimiters");
    } else {
      Check(fields[i] == (i == plain.size() ? "" : kUntouched),
            "the first missing field is set empty, the ones after it stay");
    }
  }

  std::string working = text;
  for (const std::string& expected : plain) {
    Check(lorvant::NextField(working, delimiters) == expected, "NextField takes them in order");
  }
  Check(lorvant::NextField(working, delimiters).empty() && working.empty(),
        "nothing is left after the last field");
  return 0;
}
