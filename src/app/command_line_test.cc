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

}  // namespace
}  // namespace lorvant
