// The scan of a whole log as a purge runs it (the engine's own scan: reading, judging, the
// progress panel, both side files), beside `cp` of the same log timed in the same case, so
// that the ratio ("x_cp") holds on a busy machine. The logs are those of a board made by
// scripts/make_board.py when LORVANT_BENCH_BOARD names its folder, or else generated here
// (LORVANT_BENCH_LINES lines and as many records, default 1,000,000 each, dates spread over
// the year before today).
//
// "headless" has the backend of a headless run (which shows no grid); "paced" has a backend
// that shows the grid at most every 33 ms, as the terminal does, and copies it when it does.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/headless_backend.h"
#include "app/terminal_backend.h"
#include "purge/program_context.h"
#include "purge/purge_arguments.h"
#include "report/purge_screen.h"
#include "scan/call_judge.h"
#include "scan/caller_purge.h"
#include "scan/download_purge.h"
#include "screen/screen.h"
#include "system/clock.h"

extern char** environ;

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kUsers[] = {"JOHN DOE", "SYSOP",     "RAY COOK",  "MARY SMITH", "TOM JONES",
                              "ANN LEE",  "BOB WHITE", "SUE BROWN", "JIM GREEN",  "KIM BLACK"};
const char* const kFiles[] = {"SHOWFR11.ZIP", "PKZ204G.EXE", "DOOM19S.ZIP", "QEDIT.ZIP",
                              "TELIX.ZIP",    "ARJ241.EXE",  "LIST90.ZIP",  "4DOS50.ZIP"};

// The date days before today as MM-DD-YYYY (yearDigits 4) or MM-DD-YY (2).
std::string DateBefore(int days, int yearDigits) {
  std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  localtime_r(&when, &tm);
  char text[16];
  std::strftime(text, sizeof text, yearDigits == 4 ? "%m-%d-%Y" : "%m-%d-%y", &tm);
  return text;
}

std::string Record(std::string text) {
  text.resize(kCallerTextSize, ' ');
  return text + "\r\n";
}

void WriteDownloads(const fs::path& path, std::size_t lines) {
  std::mt19937 rng(1221);  // 32-bit values, printed as unsigned
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (std::size_t i = 0; i < lines; ++i) {
    char text[160];
    std::snprintf(text, sizeof text, "%c,%s,%s,%02u:%02u,%s,Z,0,%u\r\n", "DDDU"[rng() % 4],
                  kUsers[rng() % 10], DateBefore(static_cast<int>(rng() % 365), 4).c_str(),
                  unsigned(rng() % 24), unsigned(rng() % 60), kFiles[rng() % 8],
                  unsigned(900 + rng() % 2600));
    out << text;
  }
}

void WriteCalls(const fs::path& path, std::size_t records) {
  std::mt19937 rng(1222);
  std::ofstream out(path, std::ios::binary);
  out << Record(std::string(kCallerTextSize, '*'));
  for (std::size_t written = 1; written + 7 <= records; written += 7) {
    const std::string date = DateBefore(static_cast<int>(rng() % 365), 2);
    const char* user = kUsers[rng() % 10];
    out << Record(date + " (19:39) (1) " + user + " (14400E) (G) JACKSON, TN")
        << Record("      => CONNECT 14400/ARQ/V32/LAPM/V42BIS")
        << Record("      Caller Number: " + std::to_string(rng() % 999999))
        << Record("      Main (0) Conference Joined")
        << Record(std::string("      (D) ") + kFiles[rng() % 8] + "  Completed using Z (B)")
        << Record(date + " (19:48) (1) " + user + " Off Normally")
        << Record(std::string(kCallerTextSize, '*'));
  }
}

// The two logs, made once per run of the benchmark binary (or taken from a board).
struct Logs {
  fs::path dir;
  fs::path download, caller;
  bool generated = false;

  Logs() {
    char name[] = "/tmp/lorvant-log-scan.XXXXXX";
    dir = mkdtemp(name);
    if (const char* board = std::getenv("LORVANT_BENCH_BOARD")) {
      download = fs::path(board) / "C/PCB/MAIN/DOWNLOAD.TXT";
      caller = fs::path(board) / "C/PCB/MAIN/CALLER1";
      return;
    }
    const char* lines = std::getenv("LORVANT_BENCH_LINES");
    const std::size_t count = lines ? std::strtoul(lines, nullptr, 10) : 1000000;
    download = dir / "DOWNLOAD.TXT";
    caller = dir / "CALLER1";
    WriteDownloads(download, count);
    WriteCalls(caller, count);
    generated = true;
  }
  ~Logs() { fs::remove_all(dir); }
};

Logs& TheLogs() {
  static Logs logs;
  return logs;
}

// Seconds of one run of cp from source to dest (removed again), the best of three.
double CpSeconds(const fs::path& source, const fs::path& dest) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const std::string from = source.string(), to = dest.string();
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()),
                    const_cast<char*>(to.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    fs::remove(dest);
  }
  return best;
}

// Shows the grid at most every 33 ms and copies it then, as the terminal backend does, on the
// same clock.
class PacedBackend : public ScreenBackend {
 public:
  void Show(const Grid& grid, bool force) override {
    const auto now = TerminalBackend::CoarseNow();
    if (!force && now - last_ < std::chrono::milliseconds(33)) return;
    last_ = now;
    shown_ = grid;
    ++frames;
  }
  bool UpdateDue() const override {
    return TerminalBackend::CoarseNow() - last_ >= std::chrono::milliseconds(33);
  }
  std::optional<int> PollKey() override { return std::nullopt; }
  PointerState PollMouse() override { return {}; }
  void Bell() override {}
  void Report(std::string_view) override {}
  void SuspendForChild() override {}
  void ResumeAfterChild() override {}
  void Finish(const Grid&) override {}
  int frames = 0;

 private:
  TerminalBackend::TimePoint last_{};
  Grid shown_;
};

enum class LogKind { kDownload, kCaller };

PurgeCriterion Criterion(PurgeMode mode) {
  PurgeCriterion criterion;
  criterion.purgeMode = mode;
  criterion.daysToKeep = 30;
  criterion.name = mode == PurgeMode::kByFile ? "DOOM19S.ZIP" : "SYSOP";
  return criterion;
}

// The CPU time of the calling thread so far, in user space and in the kernel.
struct ThreadTimes {
  double user = 0, system = 0;
};
ThreadTimes ThreadTimesNow() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Arguments: log kind, purge mode, paced (1) or headless (0).
void BM_ScanLog(benchmark::State& state) {
  const auto kind = static_cast<LogKind>(state.range(0));
  const PurgeCriterion criterion = Criterion(static_cast<PurgeMode>(state.range(1)));
  const bool paced = state.range(2) != 0;
  Logs& logs = TheLogs();
  const fs::path log = kind == LogKind::kDownload ? logs.download : logs.caller;
  const double cp = CpSeconds(log, logs.dir / "copy");

  SystemClock clock;
  Screen screen;
  PacedBackend backend;
  std::FILE* account = std::fopen("/dev/null", "w");
  HeadlessBackend headless(account);
  screen.backend = paced ? static_cast<ScreenBackend*>(&backend) : &headless;
  ProgramContext ctx;
  ctx.clock = &clock;
  ctx.screen = &screen;
  double scanned = 0, user = 0, system = 0;
  for (auto _ : state) {
    OpenPurgePanel(ctx, kind == LogKind::kDownload ? 10 : 5, kind == LogKind::kDownload ? 15 : 22,
                   criterion.purgeMode);
    // Fresh side files, as a purge makes them (not old ones truncated).
    fs::remove(logs.dir / "LOG.NEW");
    fs::remove(logs.dir / "LOG.OLD");
    ctx.channels.Open(kLogChannel, log, OpenKind::kInput, Access::kRead);
    ctx.channels.Open(kNewChannel, logs.dir / "LOG.NEW", OpenKind::kOutput, Access::kWrite);
    ctx.channels.Open(kOldChannel, logs.dir / "LOG.OLD", OpenKind::kOutput, Access::kWrite);
    const ThreadTimes before = ThreadTimesNow();
    const auto start = Clock::now();
    const ScanResult totals = kind == LogKind::kDownload ? ScanDownloadList(ctx, criterion)
                                                         : ScanCallerLog(ctx, criterion);
    scanned += std::chrono::duration<double>(Clock::now() - start).count();
    const ThreadTimes after = ThreadTimesNow();
    user += after.user - before.user;
    system += after.system - before.system;
    benchmark::DoNotOptimize(totals.purged);
    ctx.channels.CloseAll();
    screen.panels.PanelClose(kPurgePanel);
  }
  std::fclose(account);
  const double perScan = scanned / static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(fs::file_size(log)) / 1e6;
  state.counters["cp_s"] = cp;
  state.counters["x_cp"] = cp > 0 ? perScan / cp : 0;
  // The scan alone: its wall time, and the CPU time of its thread in user space and in the
  // kernel (what is left of the wall time is time off the CPU).
  const double iterations = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = perScan * 1e3;
  state.counters["user_ms"] = user / iterations * 1e3;
  state.counters["sys_ms"] = system / iterations * 1e3;
  if (paced) state.counters["frames"] = backend.frames / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(log)));
}
BENCHMARK(BM_ScanLog)
    ->ArgNames({"log", "mode", "paced"})
    ->Args({0, static_cast<int>(PurgeMode::kByDays), 0})
    ->Args({0, static_cast<int>(PurgeMode::kByName), 0})
    ->Args({0, static_cast<int>(PurgeMode::kByFile), 0})
    ->Args({0, static_cast<int>(PurgeMode::kByDays), 1})
    ->Args({1, static_cast<int>(PurgeMode::kByDays), 0})
    ->Args({1, static_cast<int>(PurgeMode::kByName), 0})
    ->Args({1, static_cast<int>(PurgeMode::kByDays), 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lorvant
