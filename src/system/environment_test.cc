#include "system/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace lorvant {
namespace {

TEST(EnvironmentTest, EntriesInOrderAndVariablesByExactName) {
  Environment env({"PATH=C:\\DOS;C:\\PCB", "LORVANT=C:\\LOR\\;NS", "LORVANTX=no", "EMPTY="});
  EXPECT_EQ("LORVANT=C:\\LOR\\;NS", env.Entry(2));
  EXPECT_EQ("", env.Entry(0));
  EXPECT_EQ("", env.Entry(5));
  EXPECT_EQ("C:\\LOR\\;NS", env.Get("LORVANT"));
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
  Environment env = Environment::FromProcess();
  ::unsetenv("LORVANT_ENV_TEST");
  EXPECT_EQ("a=b", env.Get("LORVANT_ENV_TEST"));
}

}  // namespace
}  // namespace lorvant
