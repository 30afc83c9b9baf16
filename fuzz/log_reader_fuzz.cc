// The log reader on arbitrary bytes, as text lines and as fixed records, while the "board"
// appends a second part after the first entry, lines far longer than the reader's block among
// them: whatever it hands out, put back together with the terminators it took off, is the
// log byte for byte, up to a Ctrl-Z in text mode; in a log's lines, the Ctrl-Z end marks
// are passed over and end no more than the line they cut short.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "board/log_reader.h"
#include "fuzz_check.h"
#include "purge/program_context.h"
#include "support/fake_clock.h"
#include "system/clock.h"
#include "system/file.h"

using lorvant::fuzz::Check;

namespace {

// The log: a file in memory, written through its own descriptor as the board writes.
class MemoryLog {
 public:
  MemoryLog() : fd_(::memfd_create("lorvant-log", 0)) {
    Check(fd_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  void Reset(const std::string& bytes) {
    Check(::ftruncate(fd_, 0) == 0, "ftruncate");
    Append(bytes, 0);
  }
  void Append(const std::string& bytes, off_t at) {
    Check(::pwrite(fd_, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size()),
          "pwrite");
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// One entry handed out: the bytes the reader consumed for it must be the entry and what was
// taken off it.
void CheckLine(std::string_view consumed, std::string_view line, bool last) {
  Check(line.find('\n') == std::string_view::npos, "a line holds no LF");
  if (consumed.size() == line.size() + 1 && consumed.back() == '\n') {
    Check(consumed.substr(0, line.size()) == line, "a line ended by LF");
  } else if (consumed.size() == line.size() + 2 && consumed.ends_with("\r\n")) {
    Check(consumed.substr(0, line.size()) == line, "a line ended by CR LF");
  } else {
    Check(last, "only the last line has no LF");
    Check(consumed == line || (consumed.size() == line.size() + 1 && consumed.back() == '\r' &&
                               consumed.starts_with(line)),
          "the last line as it is, without a CR at its end");
  }
}

// In a log a line may follow Ctrl-Z end marks, which go with it, and end at one.
void CheckLogLine(std::string_view consumed, std::string_view line, bool last) {
  Check(line.find('\x1A') == std::string_view::npos, "a line holds no end mark");
  while (!consumed.empty() && consumed.front() == '\x1A') consumed.remove_prefix(1);
  if (consumed.empty() || consumed.back() != '\x1A') return CheckLine(consumed, line, last);
  consumed.remove_suffix(1);
  Check(consumed == line || (consumed.size() == line.size() + 1 && consumed.back() == '\r' &&
                             consumed.starts_with(line)),
        "a line cut short by an end mark, without a CR at its end");
}

void ReadAll(lorvant::ProgramContext& ctx, MemoryLog& log, const std::string& first,
             const std::string& second, lorvant::LogReader::Mode mode, std::size_t recordSize) {
  using Mode = lorvant::LogReader::Mode;
  log.Reset(first);
  lorvant::File file =
      lorvant::File::Open(log.path(), lorvant::OpenKind::kBinary, lorvant::Access::kRead);
  lorvant::LogReader reader(ctx, file, mode);
  const bool text = mode != Mode::kRecords;
  const std::string all = first + second;
  // Where the text the reader can know of ends: at a Ctrl-Z in kText, or at the end of the
  // bytes.
  auto endOf = [&](const std::string& bytes) {
    const std::size_t ctrlZ = mode == Mode::kText ? bytes.find('\x1A') : std::string::npos;
    return static_cast<int64_t>(ctrlZ == std::string::npos ? bytes.size() : ctrlZ);
  };
  std::string_view entry;
  bool appended = second.empty();
  for (int64_t before = 0;; before = reader.consumed()) {
    const bool got = text ? reader.NextLine(entry) : reader.NextRecord(recordSize, entry);
    if (!got) break;
    const int64_t after = reader.consumed();
    Check(after > before && after <= static_cast<int64_t>(all.size()), "the reader moves on");
    const std::string_view consumed = std::string_view(all).substr(before, after - before);
    // Until the second part is there, the reader knows only the first.
    const bool last = after == endOf(appended ? all : first);
    if (mode == Mode::kLogLines) {
      CheckLogLine(consumed, entry, last);
      std::string_view bare = consumed;
      while (!bare.empty() && bare.front() == '\x1A') bare.remove_prefix(1);
      Check(!reader.lineOpen() || (last && bare == entry),
            "an open line is the last, as it stands");
    } else if (text) {
      CheckLine(consumed, entry, last);
    } else {
      Check(consumed == entry, "a record is the bytes as they are");
      // A record ends at its first CR LF within the record size, so a short record mid-log
      // is one that a crash or a full disk cut: its line end brings the grid back in step.
      Check(entry.size() == recordSize || last || entry.ends_with("\r\n"),
            "only the last record is short, or one that ends with its CR LF");
    }
    // The board appends while the scan runs; a line it cut is its own business.
    if (!appended && !last) {
      log.Append(second, static_cast<off_t>(first.size()));
      appended = true;
    }
  }
  const std::string& seen = appended ? all : first;
  Check(reader.consumed() == endOf(seen), "the whole log (in kText up to a Ctrl-Z)");
  Check(reader.sawCtrlZ() == (mode == Mode::kText && seen.find('\x1A') != std::string::npos),
        "the Ctrl-Z that ends the text is seen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryLog log;
  static lorvant::FakeClock clock;  // the reader's short waits at the end run on it
  static lorvant::ProgramContext ctx = [] {
    lorvant::ProgramContext context;
    context.clock = &clock;
    return context;
  }();
  FuzzedDataProvider input(data, size);
  const auto mode =
      input.PickValueInArray({lorvant::LogReader::Mode::kText, lorvant::LogReader::Mode::kLogLines,
                              lorvant::LogReader::Mode::kRecords});
  const std::size_t recordSize = input.ConsumeIntegralInRange<std::size_t>(1, 130);
  // A long run of one byte somewhere in the first part, so that lines longer than the
  // reader's block (and growing buffers) are met as well.
  const std::size_t run = input.ConsumeIntegralInRange<std::size_t>(0, 3) * 400000;
  const char runByte = input.ConsumeIntegralInRange<char>('w', 'z');
  std::string first = input.ConsumeRandomLengthString(4096);
  first.insert(input.ConsumeIntegralInRange<std::size_t>(0, first.size()), run, runByte);
  const std::string second = input.ConsumeRemainingBytesAsString();
  ReadAll(ctx, log, first, second, mode, recordSize);
  return 0;
}
