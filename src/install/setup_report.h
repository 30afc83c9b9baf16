// What lorvant-setup prints once the installation is written: the board's files as lorpurge
// will find them, the lines that a shell profile and a crontab need, and a first run to try.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "install/surveyed_board.h"
#include "system/environment.h"

namespace lorvant {

// home is the installation directory as its absolute path; records the board directory of
// each node record, record 1 first; surveys the survey of each board directory among them.
void PrintSetupReport(std::ostream& out, const Environment& env, const std::string& home,
                      const std::vector<std::string>& records,
                      const std::map<std::string, BoardSurvey>& surveys);

}  // namespace lorvant
