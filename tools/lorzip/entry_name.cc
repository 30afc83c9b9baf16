/*
 * Finds an entry name the archive does not hold yet, trying the base name first and then
 * NumberedName from 2 upwards.
 */
#include "lorzip/entry_name.h"

namespace lorzip {

std::string NumberedName(const std::string& base, unsigned long n) {
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = base.size();  // ".profile" has no extension
  // With no extension the last part is empty: "CALLER", 2 gives "CALLER~2".
  return base.substr(0, dot) + "~" + std::to_string(n) + base.substr(dot);
}

std::string DistinctEntryName(zip_t* archive, const std::string& base) {
  auto taken = [archive](const std::string& name) {
    return zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE) >= 0;
  };
  if (!taken(base)) return base;
  unsigned long n = 2;
  while (taken(NumberedName(base, n))) ++n;
  return NumberedName(base, n);
}

}  // namespace lorzip
