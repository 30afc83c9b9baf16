/*
 * Gives the system's text for an errno value.
 */
#include "failure.h"

#include <cstring>

namespace lorzip {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace lorzip
