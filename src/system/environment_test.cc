/*
 * Checks the environment list on hand-made entries and on the real process environment, then the
 * rewriting of relative paths. The path cases run from tables of given and expected values, each
 * through a fresh one-variable environment, so no case depends on another.
 */
#include "system/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace lorvant {
namespace {

// LORVANTX and LORVAN guard against matching by prefix in either direction.
TEST(EnvironmentTest, EntriesInOrderAndVariablesByExactName) {
  Environment env({"PATH=C:\\DOS;C:\\PCB", "LORVANT=C:\\LOR\\;NS", "LORVANTX=no", "EMPTY="});
  EXPECT_EQ("LORVANT=C:\\LOR\\;NS", env.Entry(2));
  EXPECT_EQ("", env.Entry(0));
  // There are four entries, so 5 is just past the end here; after the Set of NEW below the same
  // number finds it.
  EXPECT_EQ("", env.Entry(5));
  EXPECT_EQ("C:\\LOR\\;NS", env.Get("LORVANT"));
  // A variable set to nothing gives an empty string, which differs from nullopt for one that is
  // not set.
  EXPECT_EQ("", env.Get("EMPTY"));
  EXPECT_EQ(std::nullopt, env.Get("lorvant"));
  EXPECT_EQ(std::nullopt, env.Get("LORVAN"));
  env.Set("LORVANT", "/opt/lor");
  env.Set("NEW", "1");
  EXPECT_EQ("LORVANT=/opt/lor", env.Entry(2));
  EXPECT_EQ("NEW=1", env.Entry(5));
}

TEST(EnvironmentTest, FromProcessCopiesTheEnvironmentOfTheMoment) {
  ::setenv("LORVANT_ENV_TEST", "a=b", 1);
  // The variable is removed again before the check, so the value can only come from the copy. Its
  // own "=" shows that the value starts after the first one and runs to the end.
  Environment env = Environment::FromProcess();
  ::unsetenv("LORVANT_ENV_TEST");
  EXPECT_EQ("a=b", env.Get("LORVANT_ENV_TEST"));
}

}  // namespace
}  // namespace lorvant

namespace lorvant {
namespace {

TEST(EnvironmentTest, RelativeInstallationAndDrivePathsAreTakenFromTheFolder) {
  const std::pair<std::string, std::string> lorvant[] = {
      {"lorvant", "/home/sysop/lorvant"},
      {"./lor/", "/home/sysop/lor/"},
      {"lor;NS", "/home/sysop/lor;NS"},
      {" ns ; sub/lor ", " ns ;/home/sysop/sub/lor"},
      {"C:\\LORVANT;NS", "C:\\LORVANT;NS"},
      {"/srv/lorvant", "/srv/lorvant"},
      {"", ""},
      {".", "/home/sysop"},
  };
  for (const auto& [given, absolute] : lorvant) {
    // The folder has no trailing slash here and has one in the drives loop below, so both ways of
    // joining are covered without a doubled slash.
    const Environment env = WithAbsolutePaths(Environment({"LORVANT=" + given}), "/home/sysop");
    EXPECT_EQ(absolute, env.Get("LORVANT")) << given;
  }
  const std::pair<std::string, std::string> drives[] = {
      {"D=dosbox/d", "D=/home/sysop/dosbox/d"},
      {"C=/srv/dosbox/c;D=dosbox/d", "C=/srv/dosbox/c;D=/home/sysop/dosbox/d"},
      {"C= c", "C=/home/sysop/c"},
      {"C=", "C="},
      {"nonsense", "nonsense"},
  };
  for (const auto& [given, absolute] : drives) {
    const Environment env =
        WithAbsolutePaths(Environment({"LORVANT_DRIVES=" + given}), "/home/sysop/");
    EXPECT_EQ(absolute, env.Get("LORVANT_DRIVES")) << given;
  }
  // Nothing is added where the variables are not set, and other variables stay as they are.
  const Environment other = WithAbsolutePaths(Environment({"PATH=bin:sbin"}), "/home/sysop");
  // Comparing the whole list also catches an empty LORVANT or LORVANT_DRIVES that was added by
  // mistake.
  EXPECT_EQ(std::vector<std::string>{"PATH=bin:sbin"}, other.Entries());
}

}  // namespace
}  // namespace lorvant
