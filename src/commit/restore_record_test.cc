/*
 * Checks that lines of RESTORED survive being written and read back, and which texts the reader
 * refuses. Restoring() supplies the sample line, and the cases derive their variants from it by
 * changing a phase, dropping the witness or cutting the text. The comparisons use RestoreLine's
 * own equality, which takes in the witness. No log or home folder is touched.
 */
#include "commit/restore_record.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

RestoreLine Restoring() {
  return {"1221TXT.001",
          "DOWNLOAD.OLD",
          0x1A2B3C4D,
          1234,
          RestorePhase::kRestoring,
          "12-21-2026 10:00:00",
          {"C:\\PCB\\MAIN\\DOWNLOAD.TXT", {5678, 0x0A1B2C3D}}};
}

TEST(RestoreRecordTest, EachPhaseReadsBackAsWritten) {
  RestoreLine restored = Restoring();
  restored.phase = RestorePhase::kRestored;
  // A "restored" or "undone" line carries no witness, so it reads back with an empty one; left
  // filled, the comparison below would fail.
  restored.witness = {};
  RestoreLine undone = restored;
  undone.phase = RestorePhase::kUndone;
  const std::string text =
      RestoreLineText(Restoring()) + RestoreLineText(restored) + RestoreLineText(undone);
  // The CRCs are eight upper-case hex digits, so 0x0A1B2C3D keeps its leading zero.
  EXPECT_EQ(text.substr(0, RestoreLineText(Restoring()).size()),
            "1221TXT.001 DOWNLOAD.OLD crc=1A2B3C4D size=1234 restoring=12-21-2026 10:00:00 "
            "bytes=5678 logcrc=0A1B2C3D log=C:\\PCB\\MAIN\\DOWNLOAD.TXT\r\n");
  EXPECT_EQ(ParseRestoreLines(text), (std::vector<RestoreLine>{Restoring(), restored, undone}));
}

TEST(RestoreRecordTest, TornForeignAndWitnessLessLinesDecideNothing) {
  const std::string whole = RestoreLineText(Restoring());
  RestoreLine noWitness = Restoring();
  // A witness of length 0 would match the beginning of whatever log is there.
  noWitness.witness.merged.length = 0;
  const struct {
    const char* what;
    std::string text;
    std::size_t lines;
  } cases[] = {
      {"a last line without its end", whole.substr(0, whole.size() - 2), 0},
      {"a line of someone else's", "hello world\r\n" + whole, 1},
      {"a line with LF alone", whole.substr(0, whole.size() - 2) + "\n", 1},
      {"no CRC", "1221TXT.001 DOWNLOAD.OLD size=1 restored=12-21-2026 10:00:00\r\n", 0},
  };
  // A foreign line is skipped without ending the reading, and LF alone ends a line.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseRestoreLines(c.text).size(), c.lines) << c.what;
  }
  // The CR of a line never reaches a text read from it.
  EXPECT_EQ(ParseRestoreLines(whole).at(0).witness.logPath, "C:\\PCB\\MAIN\\DOWNLOAD.TXT");
  // A "restoring" whose witness is missing cannot show a restore done: it never happened.
  const std::vector<RestoreLine> read = ParseRestoreLines(RestoreLineText(noWitness));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].phase, RestorePhase::kUndone);
}

TEST(RestoreRecordTest, TheOldOneLineFormIsARestoreDone) {
  const auto read = ParseRestoreLines(
      "1221TXT.001 DOWNLOAD.OLD crc=1A2B3C4D size=1234 restored=12-22-2026 09:15:02\r\n");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].phase, RestorePhase::kRestored);
  EXPECT_EQ(read[0].when, "12-22-2026 09:15:02");
}

}  // namespace
}  // namespace lorvant
