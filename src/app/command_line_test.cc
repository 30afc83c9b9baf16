#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace lorvant {
namespace {

LeadingOptions Read(std::vector<const char*> args) {
  args.insert(args.begin(), "lorpurge");
  return ReadLeadingOptions(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, OptionsStopAtTheBoardsCommand) {
  const LeadingOptions options = Read({"-n", "--list", "/TextDays:30", "--help"});
  EXPECT_TRUE(options.dryRun);
  EXPECT_TRUE(options.list);
  EXPECT_FALSE(options.help);  // after the command: part of the command tail
  EXPECT_EQ(options.commandStart, 3);
}

TEST(CommandLineTest, KeepUndatableIsAnOptionOfItsOwn) {
  const LeadingOptions options = Read({"--keep-undatable", "/TextDays:30"});
  EXPECT_TRUE(options.keepUndatable);
  EXPECT_TRUE(options.unknown.empty());
  EXPECT_EQ(options.commandStart, 2);
  EXPECT_FALSE(Read({"/TextDays:30"}).keepUndatable);
}

TEST(CommandLineTest, DoubleDashEndsTheOptionsAndUnknownOnesAreKept) {
  const LeadingOptions options = Read({"--frobnicate", "--", "-odd"});
  EXPECT_EQ(options.unknown, "--frobnicate");
  EXPECT_EQ(options.commandStart, 3);
  EXPECT_EQ(Read({}).commandStart, 1);
  EXPECT_EQ(Read({"-"}).commandStart, 1);  // a lone dash is not an option
}

TEST(CommandLineTest, RestoreAndPruneArchivesTakeTheirValues) {
  LeadingOptions options = Read({"--restore", "1221TXT.001", "-n"});
  EXPECT_TRUE(options.restore);
  EXPECT_EQ(options.archive, "1221TXT.001");
  EXPECT_TRUE(options.dryRun);
  EXPECT_EQ(options.commandStart, 4);
  options = Read(
      {"--restore=/srv/lor/1221LOG.002", "--all-nodes", "--prune-archives=90", "/CallDays:1:30"});
  EXPECT_EQ(options.archive, "/srv/lor/1221LOG.002");
  EXPECT_TRUE(options.allNodes);
  EXPECT_EQ(options.pruneArchiveDays, 90);
  EXPECT_TRUE(options.invalid.empty());
  EXPECT_EQ(options.commandStart, 4);
}

TEST(CommandLineTest, ABadValueIsSaid) {
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--prune-archives", "0", "/TextDays:30"},
           {"--prune-archives", "-5", "/TextDays:30"},
           {"--prune-archives", "7days", "/TextDays:30"},
           {"--prune-archives"},
           {"--restore"},
           {"--restore="},
       }) {
    EXPECT_FALSE(Read(args).invalid.empty()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
}

}  // namespace
}  // namespace lorvant
