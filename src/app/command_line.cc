#include "app/command_line.h"

#include <string_view>

namespace lorvant {

namespace {

// The value of an option that takes one: after "=", or the next argument.
bool OptionValue(std::string_view name, std::string_view arg, int argc, const char* const* argv,
                 int& i, std::string& value) {
  if (arg == name) {
    if (i + 1 >= argc) return false;
    value = argv[++i];
    return true;
  }
  value = arg.substr(name.size() + 1);
  return true;
}

bool Takes(std::string_view name, std::string_view arg) {
  return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                         arg[name.size()] == '=');
}

// A count of days: digits only, 1 to 32767; 0 otherwise.
int DayCount(const std::string& text) {
  if (text.empty() || text.size() > 5) return 0;
  int days = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    days = days * 10 + (c - '0');
  }
  return days <= 32767 ? days : 0;
}

}  // namespace

LeadingOptions ReadLeadingOptions(int argc, const char* const* argv) {
  LeadingOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string value;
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
    } else if (arg == "--all-nodes") {
      options.allNodes = true;
    } else if (Takes("--restore", arg)) {
      if (!OptionValue("--restore", arg, argc, argv, i, value) || value.empty()) {
        options.invalid = "--restore needs the archive to restore (MMDDTXT.NNN or MMDDLOG.NNN)";
      }
      options.restore = true;
      options.archive = value;
    } else if (Takes("--prune-archives", arg)) {
      const bool given = OptionValue("--prune-archives", arg, argc, argv, i, value);
      options.pruneArchiveDays = DayCount(value);
      if (!given || options.pruneArchiveDays == 0) {
        options.invalid =
            "--prune-archives needs a number of days from 1 to 32767, not \"" + value + "\"";
      }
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
