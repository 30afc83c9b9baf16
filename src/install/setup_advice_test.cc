/*
 * Pins the wording of the drive and quoting advice and the path tests behind it. The expected
 * sentences are compared whole, so a change of text in setup_advice.cc has to be made here as
 * well. Real scratch folders are used because the wording depends on whether the suggested folder
 * exists.
 */
#include "install/setup_advice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sample_install.h"
#include "support/scratch_dir.h"

namespace lorvant {
namespace {

// Folders c and d exist and e does not, which separates "the host folder of" from "or wherever the
// host keeps". The E case also has a trailing semicolon that must not be doubled, and the F case
// has no folder named after its drive, so the example falls back to /srv/dosbox.
TEST(SetupAdviceTest, AnUnmappedDriveIsAddedToTheDrivesThatAreMapped) {
  testing::ScratchDir dosbox;
  testing::MakeFolders(dosbox / "c");
  testing::MakeFolders(dosbox / "d");
  struct Case {
    std::string drives;  // LORVANT_DRIVES, or "-" for not set
    char drive;
    std::string advice;
  };
  const Case cases[] = {
      {"-", 'C',
       "LORVANT_DRIVES is not set; it names the host folder of each of the board's DOS drives: "
       "set it, for example LORVANT_DRIVES='C=/srv/dosbox/c'"},
      {"C=" + dosbox / "c", 'D',
       "add D=" + dosbox / "d" + " (the host folder of the board's drive D:) to LORVANT_DRIVES: " +
           "LORVANT_DRIVES='C=" + dosbox / "c" + ";D=" + dosbox / "d" + "'"},
      {"C=" + dosbox / "c" + ";", 'E',
       "add E=" + dosbox / "e" + " (or wherever the host keeps the board's drive E:) to " +
           "LORVANT_DRIVES: LORVANT_DRIVES='C=" + dosbox / "c" + ";E=" + dosbox / "e" + "'"},
      {"C=/srv/bbs", 'F',
       "add F=/srv/dosbox/f (or wherever the host keeps the board's drive F:) to LORVANT_DRIVES: "
       "LORVANT_DRIVES='C=/srv/bbs;F=/srv/dosbox/f'"},
  };
  for (const Case& c : cases) {
    Host host;
    if (c.drives != "-") host.env.Set("LORVANT_DRIVES", c.drives);
    EXPECT_EQ(c.advice, UnmappedDriveAdvice(host, c.drive)) << c.drives;
  }
}

// The mapping d= serves D:, and the letter returned for e: is upper case.
TEST(SetupAdviceTest, TellsAnUnmappedDriveFromAMappedOneAndAPathWithout) {
  const Environment env({"LORVANT_DRIVES=C=/srv/c;d=/srv/d"});
  EXPECT_EQ(0, UnmappedDrive(env, "C:\\PCB"));
  EXPECT_EQ(0, UnmappedDrive(env, "D:\\PCB"));
  EXPECT_EQ('E', UnmappedDrive(env, "e:\\PCB"));
  EXPECT_EQ(0, UnmappedDrive(env, "/srv/pcb"));
  EXPECT_EQ(0, UnmappedDrive(env, "PCB"));
}

// "D:." shows that a dot counts as a name; "C:" and "" exercise the length check, "1:PCB" the
// letter check.
TEST(SetupAdviceTest, APathTheShellTookTheBackslashesOutOfIsKnown) {
  for (const char* lost : {"C:PCB", "c:PCBMAIN", "D:."}) EXPECT_TRUE(LostItsBackslashes(lost));
  for (const char* kept : {"C:\\PCB", "C:/PCB", "C:", "/srv/pcb", "PCB", "1:PCB", ""}) {
    EXPECT_FALSE(LostItsBackslashes(kept)) << kept;
  }
  // The input has no MAIN in it: only its drive reaches the text.
  EXPECT_EQ(
      "the shell takes the backslashes out of a path that is not quoted: D:\\PCB\\MAIN reaches "
      "lorvant-setup as D:PCBMAIN; give the path in single quotes, as in 'D:\\PCB\\MAIN'",
      QuotingAdvice("D:PCB"));
}

}  // namespace
}  // namespace lorvant
