/*
 * Takes command lines from the raw arguments to the node records or the refusal they end in.
 * Records runs ParseSetupArguments and then NodeRecords and flattens either outcome into one
 * string, so the tables can hold a command line beside the text expected of it. The last test
 * calls the parser alone, since the help and version flags never reach that string.
 */
#include "install/setup_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvant {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The node records a command line asks for, as "C:\A|C:\B", or "fault: ..." for a refusal.
std::string Records(const std::vector<std::string>& argv) {
  const SetupArguments args = ParseSetupArguments(argv);
  // A parser fault ends here, so NodeRecords sees only arguments that parsed; a refusal in the
  // tables may come from either stage.
  if (!args.fault.empty()) return "fault: " + args.fault;
  SetupUsageFault fault;
  const auto records = NodeRecords(args, Environment(), fault);
  if (!records) return "fault: " + fault.fault;
  std::string joined;
  for (const std::string& record : *records) joined += (joined.empty() ? "" : "|") + record;
  return joined;
}

TEST(SetupCommandLineTest, GivesOneRecordPerNodeAndRecordOneBetween) {
  struct Case {
    std::vector<std::string> argv;
    std::string records;
  };
  // With nodes 3 and 1 given, record 2 lies between them and takes record 1's directory, hence
  // C:\N1 twice. A trailing separator and blanks around a directory are dropped.
  const Case cases[] = {
      {{"lor", "C:\\PCB\\"}, "C:\\PCB"},
      {{"lor", "  /srv/pcb/  "}, "/srv/pcb"},
      {{"lor", "--node", "1", "C:\\N1", "--node", "2", "C:\\N2"}, "C:\\N1|C:\\N2"},
      {{"lor", "--node", "3", "C:\\N3", "--node", "1", "C:\\N1"}, "C:\\N1|C:\\N1|C:\\N3"},
      {{"lor", "C:\\N1", "--node", "2", "C:\\N2"}, "C:\\N1|C:\\N2"},
      {{"--force", "lor", "C:\\PCB"}, "C:\\PCB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.records, Records(c.argv)) << ::testing::PrintToString(c.argv);
  }
}

TEST(SetupCommandLineTest, RefusesWhatNamesNoInstallation) {
  struct Case {
    std::vector<std::string> argv;
    const char* fault;
  };
  // The limits are tried one step outside: 0 and 32768 around the range 1 to kMaxSetupNode, and 51
  // characters against the record's 50.
  const Case cases[] = {
      {{"lor"}, "DIR and BOARDDIR are needed"},
      {{"lor", "C:\\A", "C:\\B"}, "DIR and BOARDDIR are needed"},
      {{"lor", "C:\\A", "--node", "1", "C:\\B"}, "with --node 1, only DIR stands alone"},
      {{"lor", "--node", "2", "C:\\B"}, "DIR and node 1's BOARDDIR are needed"},
      {{"lor", "--node", "0", "C:\\B"}, "from 1 to 32767, not \"0\""},
      {{"lor", "--node", "1.5", "C:\\B"}, "not \"1.5\""},
      {{"lor", "--node", "32768", "C:\\B"}, "not \"32768\""},
      {{"lor", "--node", "1", "C:\\A", "--node", "1", "C:\\B"}, "node 1 is given twice"},
      {{"lor", "--node", "2"}, "--node needs a node number and its board directory"},
      {{"lor", "  "}, "the board directory is empty"},
      {{"lor", "--node", "1", "C:\\A", "--node", "2", " "}, "node 2: the board directory is empty"},
      {{"lor", std::string(51, 'D')}, "is 51 characters long"},
      {{"-x", "lor", "C:\\PCB"}, "unknown option -x"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Records(c.argv), AllOf(StartsWith("fault: "), HasSubstr(c.fault)))
        << ::testing::PrintToString(c.argv);
  }
}

TEST(SetupCommandLineTest, HelpAndVersionAreSeenAfterAFault) {
  const SetupArguments args = ParseSetupArguments({"--bogus", "--help", "--version"});
  EXPECT_EQ("unknown option --bogus", args.fault);
  EXPECT_TRUE(args.help);
  EXPECT_TRUE(args.version);
}

}  // namespace
}  // namespace lorvant
