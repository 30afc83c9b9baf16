/*
 * Judges a board directory by its spelling alone: C:\PCB and /srv/pcb pass, C:PCB and relative/pcb
 * do not.
 */
#include "install/surveyed_board.h"

#include <cctype>

namespace lorvant {

bool IsPlaceableBoardDir(const std::string& boardDir) {
  const bool dos = boardDir.size() >= 3 && std::isalpha(static_cast<unsigned char>(boardDir[0])) &&
                   boardDir[1] == ':' && boardDir[2] == '\\';
  return dos || (!boardDir.empty() && boardDir.front() == '/');
}

}  // namespace lorvant
