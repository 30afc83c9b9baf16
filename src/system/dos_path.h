// DOS paths on a Linux host. A path from the board's files, Lorvant.cfg, LORVANT or PATH may
// be a DOS path (C:\PCB\MAIN\CALLER) or a native one (/srv/bbs/pcb/CALLER). Drive letters map
// to host directories through LORVANT_DRIVES ("C=/srv/dosbox/c;D=/mnt/cdrom"); backslashes
// become separators and every component is looked up case-insensitively (exact name first;
// two names differing only in case are an error). A component that does not exist yet keeps
// the case written, so new files get the name as built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/environment.h"
#include "system/host.h"

namespace lorvant {

// Host path for path. A rooted DOS path without a drive (\PCB\X) is taken on the current
// drive: C: when LORVANT_DRIVES maps it, otherwise the host root. A relative path (PCB\X,
// Lorvant.opt) is relative to the host's current directory. Throws ProgramError 76 naming
// the drive and the setting for an unmapped drive, 75 for an ambiguous name.
//
// A DOS path's components are taken as DOS reads them (DosName): C:\PCB\MAIN\DOWNLOAD. is
// the file DOWNLOAD. A native path (one that starts with "/") names host files exactly.
std::string ResolveDosPath(const Host& host, std::string_view path);
// The same with the environment and the files apart (a host path needs no drive setting).
std::string ResolveDosPath(const Environment& env, const FileHost& files, std::string_view path);

// A native path (it begins with "/"), not a DOS one.
bool IsNativePath(std::string_view path);

// A path as the screen shows it: a DOS one upper-cased, as DOS shows its paths; a native one
// as the host spells it, host (its resolved path, or the path itself when host is empty).
std::string ShownPath(std::string_view path, std::string_view host);

// The name DOS reads in a path component: its trailing dots and blanks are not part of it
// ("DOWNLOAD." and "DOWNLOAD " are DOWNLOAD). "." and "..", and a component of nothing but
// dots and blanks, stay as they are.
std::string_view DosName(std::string_view component);

// path with the extension of its last component replaced by extension ("NEW"): the part after
// the last dot of the name as DOS reads it, or "." + extension added where the name has no
// dot. DOWNLOAD.TXT and DOWNLOAD. give DOWNLOAD.NEW, and so does DOWNLOAD; the folders'
// names are never touched. A dot that begins the name (a native .name) is part of the name.
std::string WithExtension(std::string_view path, std::string_view extension);

// For messages about a file that is missing: the host path that ResolveDosPath gives for
// path, or why there is none (an unmapped drive, an ambiguous name). Never throws.
std::string HostPathLookedAt(const Host& host, std::string_view path);

// The host folder that LORVANT_DRIVES gives for the DOS drive letter (in either case), if it
// maps that drive.
std::optional<std::string> MappedDriveRoot(const Environment& env, char letter);

// The DOS name of a host path, for messages: "C:\PCB\MAIN\DOWNLOAD.NEW" for a path inside the
// folder that LORVANT_DRIVES maps to C: (the deepest mapped folder wins), the host path
// itself where no drive holds it. Never throws.
std::string DosNameOfHostPath(const Environment& env, std::string_view hostPath);

}  // namespace lorvant
