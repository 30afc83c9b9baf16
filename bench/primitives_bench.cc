// The per-entry work of a purge: splitting a Download.txt line or a caller-log record and
// measuring the age of its date. Throughput is reported in bytes per second of log text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calendar/date.h"
#include "system/field_split.h"

namespace lorvant {
namespace {

const std::string kDownloadLine = "D,JOHN DOE,11-22-2026,19:39,PKZ204G.EXE,Z,0,3302";
const std::string kCallerRecord = "09-06-93 (12:32) (3) RAY COOK (14400E) (G) JACKSON, TN        ";

void BM_SplitDownloadLine(benchmark::State& state) {
  std::vector<std::string> fields(5);
  for (auto _ : state) {
    SplitFields(kDownloadLine, ",", fields);
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(state.iterations() * (kDownloadLine.size() + 2));
}
BENCHMARK(BM_SplitDownloadLine);

void BM_SplitCallerRecord(benchmark::State& state) {
  std::vector<std::string> words(10);
  for (auto _ : state) {
    SplitFields(kCallerRecord, " ", words);
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(state.iterations() * 64);
}
BENCHMARK(BM_SplitCallerRecord);

void BM_DateDistance(benchmark::State& state) {
  DateDistance distance;
  for (auto _ : state) {
    benchmark::DoNotOptimize(distance.Days("11-22-2026", "12-22-2026"));
  }
  state.SetBytesProcessed(state.iterations() * (kDownloadLine.size() + 2));
}
BENCHMARK(BM_DateDistance);

}  // namespace
}  // namespace lorvant
