/*
 * Turns argv into a HostOptions in one pass from left to right. FindOption matches each argument
 * against the rows of kHostOptions; a flag row yields the address of a bool to set, while a value
 * row hands its text to a function that either stores it in options.mode or returns a fault text.
 * Words that match no row and do not begin with "--" are kept in order as the command. A fault
 * does not end the pass, so the caller has to look at the fault field before using the rest.
 */
#include "app/command_line.h"

#include <cmath>
#include <string_view>

#include "system/number_reading.h"

namespace lorvant {
namespace {

// What an option with a value does with it; a fault text when the value is refused, empty
// otherwise.
using ApplyValue = std::string (*)(HostOptions&, std::string_view value);

// One option: a flag that it sets, or a value that it takes.
struct HostOption {
  std::string_view longName;    // "--dry-run"
  char shortName;               // 'n', or 0
  // A row fills either this or takeValue: ReadHostOptions tests only flag and calls takeValue when
  // it is null.
  bool* (*flag)(HostOptions&);  // the flag the option sets, or nullptr
  ApplyValue takeValue;         // an option with a value (--wait 30, --wait=30), or nullptr
};

std::string WaitSeconds(HostOptions& options, std::string_view value) {
  const std::optional<double> seconds = ReadTypedNumber(value);
  // The range is tested before the cast to int below, so the cast cannot overflow. "2.5" is
  // refused because its floor is 2, and a NaN because it equals nothing.
  if (value.empty() || !seconds || *seconds < 0 || *seconds > kMaxWaitSeconds ||
      *seconds != std::floor(*seconds)) {
    return "--wait takes a whole number of seconds from 0 to " + std::to_string(kMaxWaitSeconds) +
           ", not \"" + std::string(value) + "\"";
  }
  options.mode.waitSeconds = static_cast<int>(*seconds);
  return {};
}

std::string RestoreArchive(HostOptions& options, std::string_view value) {
  if (value.empty()) return "--restore needs the archive to restore (MMDDTXT.NNN or MMDDLOG.NNN)";
  // An empty restore means that none was given yet, which is why an empty value is refused above.
  if (!options.mode.restore.empty()) {
    return "--restore takes one archive a run, not both " + options.mode.restore + " and " +
           std::string(value);
  }
  options.mode.restore = value;
  return {};
}

// A node record's number: digits only, 1 to 32767.
std::string NodeNumber(HostOptions& options, std::string_view value) {
  int node = 0;
  // Five characters at most keep node within 99999, so the sum cannot overflow; "00002" reads as
  // 2, but "000002" is refused for its length.
  bool digits = !value.empty() && value.size() <= 5;
  for (char c : value) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) node = node * 10 + (c - '0');
  }
  if (!digits || node < 1 || node > 32767) {
    return "--node needs a node number from 1 to 32767, not \"" + std::string(value) + "\"";
  }
  options.mode.restoreNode = node;
  return {};
}

// A count of days: digits only, 1 to 32767.
std::string PruneArchiveDays(HostOptions& options, std::string_view value) {
  int days = 0;
  bool digits = !value.empty() && value.size() <= 5;
  for (char c : value) {
    // Once false, digits stays false: for "7days" the count stops at 7 and the value is still
    // refused.
    digits = digits && c >= '0' && c <= '9';
    if (digits) days = days * 10 + (c - '0');
  }
  if (!digits || days < 1 || days > 32767) {
    return "--prune-archives needs a number of days from 1 to 32767, not \"" + std::string(value) +
           "\"";
  }
  options.mode.pruneArchiveDays = days;
  return {};
}

// The options, one row each.
constexpr HostOption kHostOptions[] = {
    {"--help", 'h', [](HostOptions& o) { return &o.help; }, nullptr},
    {"--version", 0, [](HostOptions& o) { return &o.version; }, nullptr},
    {"--dry-run", 'n', [](HostOptions& o) { return &o.mode.dryRun; }, nullptr},
    {"--list", 0, [](HostOptions& o) { return &o.mode.list; }, nullptr},
    {"--keep-undatable", 0, [](HostOptions& o) { return &o.mode.keepUndatable; }, nullptr},
    {"--wait", 0, nullptr, WaitSeconds},
    {"--all-nodes", 0, [](HostOptions& o) { return &o.mode.allNodes; }, nullptr},
    {"--skip-missing", 0, [](HostOptions& o) { return &o.mode.skipMissing; }, nullptr},
    {"--syslog", 0, [](HostOptions& o) { return &o.syslog; }, nullptr},
    {"--restore", 0, nullptr, RestoreArchive},
    {"--node", 0, nullptr, NodeNumber},
    {"--prune-archives", 0, nullptr, PruneArchiveDays},
};

// The row that arg names ("--wait", "--wait=30", "-n"), and where its value starts inline.
const HostOption* FindOption(std::string_view arg, std::optional<std::string_view>& inlineValue) {
  for (const HostOption& option : kHostOptions) {
    if (arg == option.longName) return &option;
    // For "--wait=30" the name is 6 long, arg[6] is '=' and the value is "30". A flag row never
    // matches here, so "--list=yes" finds no row.
    if (option.takeValue != nullptr && arg.size() > option.longName.size() &&
        arg.substr(0, option.longName.size()) == option.longName &&
        arg[option.longName.size()] == '=') {
      inlineValue = arg.substr(option.longName.size() + 1);
      return &option;
    }
    // Short letters stand alone: "-nh" matches nothing and becomes a command word.
    if (option.shortName != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == option.shortName) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

HostOptions ReadHostOptions(int argc, const char* const* argv) {
  HostOptions options;
  auto refuse = [&](std::string fault) {
    if (options.fault.empty()) options.fault = std::move(fault);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) options.commandWords.emplace_back(argv[i]);
      break;
    }
    std::optional<std::string_view> value;
    const HostOption* option = FindOption(arg, value);
    if (option == nullptr) {
      if (arg.size() > 2 && arg.substr(0, 2) == "--") {
        refuse("unknown option " + std::string(arg));
      } else {
        options.commandWords.emplace_back(arg);
      }
      continue;
    }
    if (option->flag != nullptr) {
      *option->flag(options) = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= argc) {
        refuse(std::string(option->longName) + " needs a value");
        continue;
      }
      // The next argument is taken whatever it looks like, so "--wait -1" reaches WaitSeconds as
      // "-1".
      value = std::string_view(argv[++i]);
    }
    const std::string fault = option->takeValue(options, *value);
    if (!fault.empty()) refuse(fault);
  }
  return options;
}

}  // namespace lorvant
