#include "app/command_line.h"

#include <string_view>

namespace lorvant {

LeadingOptions ReadLeadingOptions(int argc, const char* const* argv) {
  LeadingOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg.front() != '-') break;
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--dry-run" || arg == "-n") {
      options.dryRun = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--keep-undatable") {
      options.keepUndatable = true;
    } else if (options.unknown.empty()) {
      options.unknown = arg;
    }
  }
  options.commandStart = i;
  return options;
}

}  // namespace lorvant
