// The name of the archive that receives one purge's purged entries: HomeDir + MM + DD of
// today + "TXT." or "LOG." + a three-digit number, the first of 001 to 998 for which no file
// exists. When all of them exist, 998 is used again and the archiver adds to it. The year is
// not part of the name, so the same date of different years shares one sequence.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lorvant {

// NNN(1) is "001"; NNN(n) for n >= 2 is "00" + the digits of n, cut to its last three
// characters ("002", "010", "100", "998").
std::string ArchiveSequenceText(int n);

// The archive name for today's date text ("MM-DD-YYYY") and kind ("TXT." or "LOG."), with
// exists telling whether a candidate name is taken.
std::string ChooseArchiveName(const std::string& homeDir, const std::string& dateText,
                              const std::string& kind,
                              const std::function<bool(const std::string&)>& exists);

// Whether name (a bare file name) is one of the names above, MMDDTXT.NNN or MMDDLOG.NNN, in
// any case; kind then gets "TXT." or "LOG.".
bool IsArchiveName(std::string_view name, std::string* kind = nullptr);

}  // namespace lorvant
