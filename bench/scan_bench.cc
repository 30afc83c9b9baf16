// The scan of a purge, piece by piece: the judging of a Download.txt line and of a caller
// record's block, the drawing of an entry into the progress panel, the reading of a log in
// lines, and one Download.txt line through the whole loop body of the scan (split, today's
// date, judging, panel, side file). Throughput is in bytes of log per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/headless_backend.h"
#include "board/log_reader.h"
#include "commit/output_buffer.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "report/purge_screen.h"
#include "scan/call_judge.h"
#include "scan/download_judge.h"
#include "screen/screen.h"
#include "system/clock.h"
#include "system/file.h"

namespace lorvant {
namespace {

const std::string kDownloadLine = "D,JOHN DOE,11-22-2026,19:39,PKZ204G.EXE,Z,0,3302";
constexpr std::string_view kToday = "12-22-2026";

std::string Record(std::string text) {
  text.resize(kCallerTextSize, ' ');
  return text + "\r\n";
}

// One call block as the board writes it: seven 64-byte records.
const std::array<std::string, 7> kCallBlock = {
    Record("11-22-26 (19:39) (1) JOHN DOE (14400E) (G) JACKSON, TN"),
    Record("      => CONNECT 14400/ARQ/V32/LAPM/V42BIS"),
    Record("      Caller Number: 48213"),
    Record("      Main (0) Conference Joined"),
    Record("      (D) PKZ204G.EXE  Completed using Z (B)  T/E=1  CPS=1877"),
    Record("11-22-26 (19:48) (1) JOHN DOE Off Normally"),
    Record(std::string(kCallerTextSize, '*')),
};

PurgeCriterion ByDays(int32_t days) {
  PurgeCriterion criterion;
  criterion.purgeMode = PurgeMode::kByDays;
  criterion.daysToKeep = days;
  return criterion;
}

// A context with a screen that no backend shows, as a headless run draws.
struct BenchContext {
  SystemClock clock;
  Screen screen;
  ProgramContext ctx;
  BenchContext() {
    ctx.clock = &clock;
    ctx.screen = &screen;
  }
};

void BM_JudgeDownloadLine(benchmark::State& state) {
  DownloadJudge judge(ByDays(30));
  for (auto _ : state) benchmark::DoNotOptimize(judge(kDownloadLine, kToday));
  state.SetBytesProcessed(state.iterations() * (kDownloadLine.size() + 2));
}
BENCHMARK(BM_JudgeDownloadLine);

// Every record goes through the block test; the first of each block is judged.
void BM_CallerBlockTest(benchmark::State& state) {
  CallJudge judge(ByDays(30));
  CallBlockTracker blocks;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string_view text = RecordText(kCallBlock[next]);
    next = next + 1 == kCallBlock.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(
        blocks.Next(ClassifyRecord(text), [&] { return judge(text, kToday); }));
  }
  state.SetBytesProcessed(state.iterations() * kCallerRecordSize);
}
BENCHMARK(BM_CallerBlockTest);

// One entry printed into the progress panel, which then scrolls: 6 rows for Download.txt,
// 18 for the caller log.
void BM_PanelEntry(benchmark::State& state) {
  BenchContext b;
  const int rows = static_cast<int>(state.range(0));
  OpenPurgePanel(b.ctx, 5, 5 + rows - 1, PurgeMode::kByDays);
  EntryPrinter printer(b.ctx);
  const std::string_view text = RecordText(kCallBlock[0]);
  bool purge = false;
  for (auto _ : state) {
    printer.Show(purge, text);
    purge = !purge;
  }
  benchmark::DoNotOptimize(b.screen.grid.generation());
  state.SetBytesProcessed(state.iterations() * kCallerRecordSize);
}
BENCHMARK(BM_PanelEntry)->Arg(6)->Arg(18);

// Today's date as the scan reads it for every entry.
void BM_SystemClockDateText(benchmark::State& state) {
  SystemClock clock;
  for (auto _ : state) benchmark::DoNotOptimize(clock.DateView());
}
BENCHMARK(BM_SystemClockDateText);

// A temporary log of lines, removed at the end.
class TempLog {
 public:
  explicit TempLog(std::size_t lines) {
    char name[] = "/tmp/lorvant-scan-bench.XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text.append(kDownloadLine).append("\r\n");
    benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
    close(fd);
    bytes_ = text.size();
  }
  ~TempLog() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::string path_;
  std::size_t bytes_ = 0;
};

void BM_ReadLogLines(benchmark::State& state) {
  BenchContext b;
  TempLog log(200000);
  for (auto _ : state) {
    File file = File::Open(log.path(), OpenKind::kInput, Access::kRead);
    LogReader reader(b.ctx, file, LogReader::Mode::kLogLines);  // as the Download.txt scan reads
    std::string_view line;
    while (reader.NextLine(line)) benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.bytes()));
}
BENCHMARK(BM_ReadLogLines)->Unit(benchmark::kMillisecond);

// The loop body of the Download.txt scan for one line, as a headless run does it: split,
// today's date from the system clock, judging, the panel (whose backend shows nothing), the
// side file (a temporary file: two million lines of it at most).
void BM_DownloadScanLine(benchmark::State& state) {
  BenchContext b;
  std::FILE* account = std::fopen("/dev/null", "w");
  HeadlessBackend headless(account);
  b.screen.backend = &headless;
  const PurgeCriterion criterion = ByDays(30);
  OpenPurgePanel(b.ctx, 10, 15, criterion.purgeMode);
  TempLog sinkFile(0);
  File sink = File::Open(sinkFile.path(), OpenKind::kBinary, Access::kWrite);
  OutputBuffer side(b.ctx, sink);
  EntryPrinter printer(b.ctx);
  DownloadJudge judge(criterion);
  for (auto _ : state) {
    const bool purge = judge(kDownloadLine, b.clock.DateView());
    printer.Show(purge, kDownloadLine);
    side.AppendLine(kDownloadLine);
  }
  side.Flush();
  b.screen.backend = nullptr;
  std::fclose(account);
  state.SetBytesProcessed(state.iterations() * (kDownloadLine.size() + 2));
}
BENCHMARK(BM_DownloadScanLine)->Iterations(2000000);

}  // namespace
}  // namespace lorvant
