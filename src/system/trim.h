// Text primitives used on nearly every text read from files, records and the command line
// (the field splitter, field_split.h, is the other one).
#pragma once

#include <string>
#include <string_view>

namespace lorvant {

// The text without its leading and trailing blanks, TABs and NULs; inner ones stay.
std::string TrimBlanks(std::string_view text);

// a to z upper-cased; every other byte unchanged (CP437 letters are left alone).
std::string UpperCase(std::string_view text);

}  // namespace lorvant
