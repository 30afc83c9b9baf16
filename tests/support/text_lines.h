// Texts taken apart into lines and put together with other line ends, for the tests that
// read logs, accounts and board files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvant::testing {

// The lines of text, each without its end eol ("\n" or "\r\n"); the end of the last line may
// be missing. With unended given, a last piece without eol goes there instead of into the
// lines (it stays empty when the text ends with eol).
std::vector<std::string> Lines(std::string_view text, std::string_view eol = "\n",
                               std::string* unended = nullptr);

// text with every "\n" made "\r\n".
std::string WithCrLf(std::string_view text);

}  // namespace lorvant::testing
