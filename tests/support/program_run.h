// One of the built programs run to its end as the real thing: its arguments, the folder it
// runs in and exactly the environment given; standard output and error captured (in files
// outside that folder, so that a test can see the folder as the program left it).
#pragma once

#include <string>
#include <vector>

namespace lorvant::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not end normally (a signal, a failed exec)
  std::string out;
  std::string err;
};

// argv[0] is the program's path. Standard input is /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                      const std::vector<std::string>& environment);

}  // namespace lorvant::testing
