/*
 * Runs argument lists through ReadHostOptions and compares the resulting HostOptions with what is
 * expected. Accepted command lines are checked for the flags and values they set and for the words
 * left to the command; refused ones are checked for the fault text, or in the last test just for
 * there being one. Each call to Read starts from a fresh HostOptions, so no case depends on
 * another.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvant {
namespace {

HostOptions Read(std::vector<const char*> args) {
  // ReadHostOptions starts at argv[1], so without a program name in front the first argument of
  // each case would be skipped. The list is taken by value, which leaves the caller's own
  // unchanged.
  args.insert(args.begin(), "lorpurge");
  return ReadHostOptions(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, OptionsAreTakenAnywhereAndTheRestIsTheCommand) {
  struct Case {
    std::vector<const char*> args;
    bool dryRun, list, help;
    std::vector<std::string> command;
  };
  // The command column shows that options are lifted out without disturbing the order of the other
  // words: "/TextName:ann", "--list", "lee" leaves "/TextName:ann", "lee".
  const Case cases[] = {
      {{"-n", "--list", "/TextDays:30"}, true, true, false, {"/TextDays:30"}},
      {{"/TextName:ann lee", "--dry-run"}, true, false, false, {"/TextName:ann lee"}},
      {{"/TextFile:telix.zip", "-n"}, true, false, false, {"/TextFile:telix.zip"}},
      {{"/TextDays:30", "--dry-run"}, true, false, false, {"/TextDays:30"}},
      {{"/TextName:ann", "--list", "lee"}, false, true, false, {"/TextName:ann", "lee"}},
      {{"/TextDays:30", "--help"}, false, false, true, {"/TextDays:30"}},
      {{"-h"}, false, false, true, {}},
      // After "--" everything is the command's, options and dashes too.
      {{"-n", "--", "/TextName:-n", "--list"}, true, false, false, {"/TextName:-n", "--list"}},
      {{"--", "-odd"}, false, false, false, {"-odd"}},
      // A lone dash and a single-dash word that is no option are words of the command.
      {{"/TextName:a", "-", "-b"}, false, false, false, {"/TextName:a", "-", "-b"}},
      {{"/TextDays:30", "--keep-undatable", "-n"}, true, false, false, {"/TextDays:30"}},
      {{}, false, false, false, {}},
  };
  for (const Case& c : cases) {
    // The trace names just the first argument, and front() may not be called on the empty list of
    // the last case.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const HostOptions options = Read(c.args);
    EXPECT_EQ("", options.fault);
    EXPECT_EQ(c.dryRun, options.mode.dryRun);
    EXPECT_EQ(c.list, options.mode.list);
    EXPECT_EQ(c.help, options.help);
    EXPECT_EQ(c.command, options.commandWords);
  }
}

TEST(CommandLineTest, KeepUndatableIsAnOptionOfItsOwn) {
  EXPECT_TRUE(Read({"--keep-undatable", "/TextDays:30"}).mode.keepUndatable);
  EXPECT_TRUE(Read({"/TextDays:30", "--keep-undatable"}).mode.keepUndatable);
  EXPECT_FALSE(Read({"/TextDays:30"}).mode.keepUndatable);
  // Behind "--" the same word belongs to the command, so the flag stays false.
  EXPECT_FALSE(Read({"--", "/TextDays:30", "--keep-undatable"}).mode.keepUndatable);
  // A flag takes no inline value, so the whole argument, "=yes" included, is reported as unknown.
  EXPECT_EQ("unknown option --keep-undatable=yes", Read({"--keep-undatable=yes"}).fault);
}

TEST(CommandLineTest, WaitTakesWholeSecondsAsTheNextArgumentOrAfterAnEqualsSign) {
  // With no --wait the optional stays empty, which differs from a wait of 0 seconds.
  EXPECT_FALSE(Read({"/TextDays:30"}).mode.waitSeconds);
  // Both ends of the accepted range are here, 0 and 86400.
  const std::pair<std::vector<const char*>, int> taken[] = {
      {{"--wait", "0", "/TextDays:30"}, 0},
      {{"/TextDays:30", "--wait", "12"}, 12},
      {{"--wait=7", "/TextDays:30"}, 7},
      {{"--wait", "86400"}, 86400},
  };
  for (const auto& [args, seconds] : taken) {
    const HostOptions options = Read(args);
    EXPECT_EQ("", options.fault);
    // An accepted wait is never negative, so -1 stands for a missing value and fails the
    // comparison.
    EXPECT_EQ(seconds, options.mode.waitSeconds.value_or(-1));
  }
}

TEST(CommandLineTest, RefusedArgumentsSayWhatWasWrong) {
  // A trailing "--wait" has no value at all, while "--wait=" has an empty one; the first is
  // refused by ReadHostOptions and the second by WaitSeconds, hence the different texts. 86401 is
  // one past the longest wait.
  const std::pair<std::vector<const char*>, std::string> refused[] = {
      {{"--frobnicate", "/TextDays:30"}, "unknown option --frobnicate"},
      {{"/TextDays:30", "--dry-rn"}, "unknown option --dry-rn"},
      {{"--list=yes"}, "unknown option --list=yes"},
      {{"/TextDays:30", "--wait"}, "--wait needs a value"},
      {{"--wait", "-1"}, "--wait takes a whole number of seconds from 0 to 86400, not \"-1\""},
      {{"--wait", "2.5"}, "--wait takes a whole number of seconds from 0 to 86400, not \"2.5\""},
      {{"--wait=soon"}, "--wait takes a whole number of seconds from 0 to 86400, not \"soon\""},
      {{"--wait="}, "--wait takes a whole number of seconds from 0 to 86400, not \"\""},
      {{"--wait", "86401"},
       "--wait takes a whole number of seconds from 0 to 86400, not \"86401\""},
      // The first refusal is the one told.
      {{"--one", "--two"}, "unknown option --one"},
  };
  for (const auto& [args, fault] : refused) {
    EXPECT_EQ(fault, Read(args).fault);
  }
  // After "--" nothing is refused.
  EXPECT_EQ("", Read({"--", "--frobnicate"}).fault);
}

TEST(CommandLineTest, RestoreAndPruneArchivesTakeTheirValues) {
  HostOptions options = Read({"--restore", "1221TXT.001", "-n", "--node=2"});
  EXPECT_FALSE(options.mode.restore.empty());
  EXPECT_EQ(options.mode.restore, "1221TXT.001");
  EXPECT_EQ(options.mode.restoreNode, 2);
  EXPECT_TRUE(options.mode.dryRun);
  // The archive name was consumed as the value of --restore; had it been left over, it would show
  // up here as a command word.
  EXPECT_TRUE(options.commandWords.empty());
  // The whole object is replaced, so nothing from the first reading, such as dryRun or
  // restoreNode, carries over into the checks below.
  options = Read(
      {"--restore=/srv/lor/1221LOG.002", "--all-nodes", "--prune-archives=90", "/CallDays:1:30"});
  EXPECT_EQ(options.mode.restore, "/srv/lor/1221LOG.002");
  EXPECT_TRUE(options.mode.allNodes);
  EXPECT_EQ(options.mode.pruneArchiveDays, 90);
  EXPECT_TRUE(options.fault.empty());
  EXPECT_EQ(options.commandWords, std::vector<std::string>{"/CallDays:1:30"});
}

TEST(CommandLineTest, ASecondRestoreIsRefusedNamingBothArchives) {
  // The first archive stays in options.mode.restore when the second is refused, which gives the
  // order of the names in the message.
  EXPECT_EQ("--restore takes one archive a run, not both 1221TXT.001 and 1222TXT.001",
            Read({"--restore", "1221TXT.001", "--restore=1222TXT.001"}).fault);
}

TEST(CommandLineTest, SkipMissingAndSyslogAreFlags) {
  const HostOptions options = Read({"--all-nodes", "--skip-missing", "--syslog", "/CallDays:1:30"});
  EXPECT_TRUE(options.mode.skipMissing);
  EXPECT_TRUE(options.syslog);
  EXPECT_EQ(options.commandWords, std::vector<std::string>{"/CallDays:1:30"});
  EXPECT_FALSE(Read({"/CallDays:1:30"}).syslog);
}

TEST(CommandLineTest, ABadValueIsSaid) {
  // These cases ask only that some fault is set. "-5" is taken as the value of --prune-archives
  // and fails there because '-' is not a digit; "2x" fails at its second character although 2
  // alone would be accepted.
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--prune-archives", "0", "/TextDays:30"},
           {"--prune-archives", "-5", "/TextDays:30"},
           {"--prune-archives", "7days", "/TextDays:30"},
           {"--prune-archives"},
           {"--restore"},
           {"--restore="},
           {"--restore", "1221TXT.001", "--restore", "1222TXT.001"},
           {"--node", "0"},
           {"--node", "2x"},
       }) {
    // Some lists hold a single argument, so the message looks at args[1] only when there is one.
    EXPECT_FALSE(Read(args).fault.empty()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
}

}  // namespace
}  // namespace lorvant
