// The name under which a file is stored: its base name, or, when the archive already holds
// an entry of that name (compared without regard to case, as DOS does), the first free one of
// NAME~2.EXT, NAME~3.EXT, ... (the number goes before the last extension, so that the name
// keeps its extension; a name without one gets it at the end).
#pragma once

#include <zip.h>

#include <string>

namespace lorzip {

// The n-th name of a file called base (n >= 2): "DOWNLOAD.OLD", 2 -> "DOWNLOAD~2.OLD".
std::string NumberedName(const std::string& base, unsigned long n);

// base when the archive has no entry of that name, else the first free numbered name.
std::string DistinctEntryName(zip_t* archive, const std::string& base);

}  // namespace lorzip
