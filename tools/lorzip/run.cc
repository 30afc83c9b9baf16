/*
 * Turns the words of a command line into one call of StoreInArchive and a process exit code.
 * Parsing and storing both signal failure by returning a Stop, which Report prints and converts to
 * the exit code; an empty optional means the next step may go on. The request is filled in two
 * stages, first from the arguments, then with the thread count, deflater and file host that Run
 * adds. The success line and the check report come only after the store has returned without a
 * Stop.
 */
#include "lorzip/run.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "lorzip/check_report.h"
#include "lorzip/stop.h"
#include "lorzip/store.h"
#include "lorzip/thread_count.h"
#include "system/version_text.h"

namespace lorzip {
namespace {

constexpr const char* kUsage = "usage: lorzip [-ex] [-m] ARCHIVE FILE   (lorzip --help for more)";

// Parts of this text repeat facts held in code, such as the 2 MiB of kBlockSize and the numbers
// behind ExitCode, so a change there must be made here too. The raw string ends at the first
// closing parenthesis directly followed by a double quote, so the text must not contain that pair.
constexpr const char* kHelp = R"(usage: lorzip [-ex] [-m] ARCHIVE FILE
       lorzip --help | --version

Stores FILE in the ZIP archive ARCHIVE.
  -ex   maximum compression (deflate, level 9; without it, the default level)
  -m    move: remove FILE once the archive holding it is safely on disk
The switches come before ARCHIVE, in either order, in upper or lower case.
  --help     display this help and exit
  --version  output version information and exit

ARCHIVE is used as given (1221TXT.001 stays 1221TXT.001). It is created when
missing; otherwise FILE is added to it. FILE is stored under its base name. An
entry of the same name (compared without regard to case) is never replaced: the
new one gets the first free name of NAME~2.EXT, NAME~3.EXT, ... (DOWNLOAD.OLD,
then DOWNLOAD~2.OLD, DOWNLOAD~3.OLD; CALLER, then CALLER~2).

FILE is deflated (libdeflate) in blocks of 2 MiB, each on its own, on one
thread per core that lorzip may run on (taskset is honoured); LORZIP_THREADS=N
in the environment sets the number of threads (1 to 32). The blocks are joined
into one ordinary deflate stream, the same whatever the number of threads. Each
block is inflated again in memory and compared with FILE's bytes before it is
written.

The new archive is written to a temporary file beside ARCHIVE, flushed to disk,
read back and checked (number of entries, size, the stored stream's length and
CRC against the stream written, and the stored CRC against FILE's), then
renamed over ARCHIVE, and the folder is flushed. Only then is FILE removed
(-m). On any failure FILE stays where it is and ARCHIVE keeps every entry it
had; a temporary file beside ARCHIVE (ARCHIVE.XXXXXX) is removed, or left only
by a crash.

With LORZIP_REPORT_FD=N in the environment, a stored FILE is also reported on
the open descriptor N, as one line naming the archive file and the entry that
were checked, and the file they were compared with (lorpurge reads it, so as
not to check the archive twice).

Exit codes:
  0  FILE stored (and removed, with -m)
  1  unexpected failure (out of memory, ...)
  2  bad arguments
  3  FILE is missing, unreadable or not a regular file
  4  ARCHIVE exists but is not a regular file, cannot be read or is not a ZIP
     archive
  5  the new archive could not be written or flushed to disk (a full disk, say)
  6  the archive, checked, does not hold FILE's bytes
  7  FILE is stored in ARCHIVE but could not be removed (-m)
)";

struct Arguments {
  bool help = false;
  bool version = false;
  StoreRequest request;
};

// Changes ASCII letters only, whatever the locale; other bytes of a name pass through untouched.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Switches come first; everything from the first word that is not one on is a name, so that
// a FILE beginning with "-" still works after ARCHIVE.
std::optional<Stop> ParseArguments(const std::vector<std::string>& args, Arguments* parsed) {
  std::vector<std::string> names;
  std::string unknown;  // reported only when neither --help nor --version is asked for
  for (const std::string& arg : args) {
    std::string word = Lower(arg);
    // The first name ends the switches: "-EX A.ZIP -m" sets maxCompression and yields the names
    // A.ZIP and -m, so the file to store is "-m". An empty argument also counts as a name, to be
    // refused below. The original arg is kept, since the lowered word would name another file.
    if (!names.empty() || word.empty() || word[0] != '-') {
      names.push_back(arg);
    } else if (word == "-ex") {
      parsed->request.maxCompression = true;
    } else if (word == "-m") {
      parsed->request.move = true;
    } else if (word == "--help" || word == "-h" || word == "-?") {
      parsed->help = true;
    } else if (word == "--version") {
      parsed->version = true;
    } else if (unknown.empty()) {
      unknown = arg;
    }
  }
  // Tested before the errors, so "-x --help" still prints the help. The request's names stay empty
  // in this case, and Run must not go on to store.
  if (parsed->help || parsed->version) return std::nullopt;
  if (!unknown.empty()) return Stop{ExitCode::kUsage, "unknown switch " + unknown};
  if (names.size() != 2) return Stop{ExitCode::kUsage, "expected ARCHIVE and FILE"};
  parsed->request.archive = names[0];
  parsed->request.file = names[1];
  if (parsed->request.archive.empty() || parsed->request.file.empty()) {
    return Stop{ExitCode::kUsage, "ARCHIVE and FILE must not be empty"};
  }
  return std::nullopt;
}

// Says "file removed" on the strength of request.move alone, so call it only after StoreInArchive
// has returned no Stop.
void ReportStored(std::FILE* out, const StoreRequest& request, const StoreResult& result) {
  std::fprintf(out, "lorzip: %s stored in %s as %s (%llu bytes, %llu compressed)%s\n",
               request.file.c_str(), request.archive.c_str(), result.entryName.c_str(),
               static_cast<unsigned long long>(result.size),
               static_cast<unsigned long long>(result.compressedSize),
               request.move ? ", file removed" : "");
}

int Report(std::FILE* err, const Stop& stop) {
  std::fprintf(err, "lorzip: %s\n", stop.message.c_str());
  if (stop.code == ExitCode::kUsage) std::fprintf(err, "%s\n", kUsage);
  return static_cast<int>(stop.code);
}

}  // namespace

// The request holds only a pointer to files, which must stay valid until StoreInArchive returns. A
// null deflate selects libdeflate.
int Run(const std::vector<std::string>& args, const lorvant::Environment& env,
        const lorvant::FileHost& files, std::FILE* out, std::FILE* err, BlockDeflate deflate) {
  try {
    Arguments parsed;
    if (auto stop = ParseArguments(args, &parsed)) return Report(err, *stop);
    if (parsed.help || parsed.version) {
      const std::string text = parsed.help ? std::string(kHelp) : lorvant::VersionText("lorzip");
      std::fputs(text.c_str(), out);
      return 0;
    }
    parsed.request.threads = CompressionThreads(env);
    parsed.request.deflate = deflate;
    parsed.request.files = &files;
    StoreResult result;
    if (auto stop = StoreInArchive(parsed.request, &result)) return Report(err, *stop);
    ReportStored(out, parsed.request, result);
    // No result is taken from this call, so the exit code does not tell whether the report was
    // delivered.
    SendCheckReport(result, env, files.disk());
    return static_cast<int>(ExitCode::kOk);
  } catch (const std::exception& error) {  // no memory, or a failure no step expected
    // Exceptions derived from std::exception end here as exit code 1, including std::bad_alloc
    // thrown while parsing.
    std::fprintf(err, "lorzip: %s\n", error.what());
    return static_cast<int>(ExitCode::kInternal);
  }
}

}  // namespace lorzip
