// The program's one tokenizer, one of the text primitives beside trimming: the purge engines
// split arguments, Download.txt lines and caller records with it, and the home directory
// search splits LORVANT and PATH.
#pragma once

#include <cstddef>
#include <initializer_list>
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

// The array of SplitFields kept from text to text and never cleared (a short text keeps the
// later fields of the texts before it), for a scan that reads only a few of its elements:
// each text is split in place at its one delimiter only as far as the last element read, and
// only the elements read are copied, so that they outlast the text. Element i is exactly what
// SplitFields into an array of size elements, reused for every text, would hold in fields[i].
// Nothing is allocated for fields of up to kShortField bytes.
class KeptFields {
 public:
  static constexpr std::size_t kShortField = 48;

  // read: the elements the caller reads, each below size.
  KeptFields(char delimiter, std::size_t size, std::initializer_list<std::size_t> read);
  // The fields may point into the object itself.
  KeptFields(const KeptFields&) = delete;
  KeptFields& operator=(const KeptFields&) = delete;

  void Split(std::string_view text);
  // Only an element named in read; empty before the first text. A field of the last text is
  // read from the text itself, which must still be there; a field kept from an earlier one
  // from the copy.
  std::string_view operator[](std::size_t i) const { return kept_[i].shown; }

 private:
  struct Kept {
    bool read = false;
    std::size_t size = 0;
    char bytes[kShortField];
    std::string longer;      // a field longer than kShortField bytes
    std::string_view shown;  // in the last text, or the copy
    std::string_view copy() const {
      return size <= kShortField ? std::string_view(bytes, size) : std::string_view(longer);
    }
    // end: where the text ends (bytes up to it may be read).
    void Assign(std::string_view field, const char* end);
  };

  char delimiter_;
  std::size_t looked_ = 0;  // elements 0 to looked_ - 1 are split off each text
  std::vector<Kept> kept_;  // by element
};

}  // namespace lorvant
