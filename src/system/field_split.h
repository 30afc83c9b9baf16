// The program's one tokenizer, one of the text primitives beside trimming: the purge engines
// split arguments, Download.txt lines and caller records with it, and the home directory
// search splits LORVANT and PATH.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvant {

// Takes the first field off the front of working, with the delimiters after it; empty when
// working holds no field.
std::string NextField(std::string& working, std::string_view delimiters);

// Fills fields[0], fields[1], ... (the caller sizes the vector: its size is the upper
// bound) with the fields of text; stops at the first empty one, which is set empty, and
// leaves the elements after it as they were.
void SplitFields(std::string_view text, std::string_view delimiters,
                 std::vector<std::string>& fields);

}  // namespace lorvant
