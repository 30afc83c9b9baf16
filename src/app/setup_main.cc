// lorvant-setup DIR BOARDDIR: writes the installation directory of lorpurge for a board
// (install/setup.h), checking the board as the purge will find it.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "board/board_survey.h"
#include "install/setup.h"
#include "system/environment.h"
#include "system/host.h"
#include "system/version_text.h"

int main(int argc, char** argv) {
  const lorvant::SetupArguments args =
      lorvant::ParseSetupArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help || args.version) {
    const std::string text =
        args.help ? std::string(lorvant::SetupHelpText()) : lorvant::VersionText("lorvant-setup");
    std::fputs(text.c_str(), stdout);
    return lorvant::kSetupWritten;
  }
  // A relative LORVANT_DRIVES root is the current folder's; what is printed for a profile or
  // a crontab is the absolute path, which works from any folder.
  lorvant::MakeProcessPathsAbsolute();
  lorvant::Host host;
  host.env = lorvant::Environment::FromProcess();
  const auto survey = [&host](const std::string& boardDir) {
    return lorvant::SurveyBoard(host, boardDir);
  };
  return lorvant::RunSetup(args, host, survey, std::cout, std::cerr);
}
