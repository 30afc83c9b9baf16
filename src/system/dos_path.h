// DOS paths on a Linux host. A path from the board's files, Lorvant.cfg, LORVANT or PATH may
// be a DOS path (C:\PCB\MAIN\CALLER) or a native one (/srv/bbs/pcb/CALLER). Drive letters map
// to host directories through LORVANT_DRIVES ("C=/srv/dosbox/c;D=/mnt/cdrom"); backslashes
// become separators and every component is looked up case-insensitively (exact name first;
// two names differing only in case are an error). A component that does not exist yet keeps
// the case written, so new files get the name as built.
#pragma once

#include <string>
#include <string_view>

#include "system/environment.h"

namespace lorvant {

// Host path for path. A rooted DOS path without a drive (\PCB\X) is taken on the current
// drive: C: when LORVANT_DRIVES maps it, otherwise the host root. A relative path (PCB\X,
// Lorvant.opt) is relative to the host's current directory. Throws ProgramError 76 naming
// the drive and the setting for an unmapped drive, 75 for an ambiguous name.
std::string ResolveDosPath(const Environment& env, std::string_view path);

// For messages about a file that is missing: the host path that ResolveDosPath gives for
// path, or why there is none (an unmapped drive, an ambiguous name). Never throws.
std::string HostPathLookedAt(const Environment& env, std::string_view path);

}  // namespace lorvant
