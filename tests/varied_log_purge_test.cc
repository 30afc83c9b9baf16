// Whole purges of large, varied generated logs by every command, against a plain model of
// the judging: each entry split whole into one array kept from entry to entry (so short
// entries keep the later fields of the ones before them), its date measured with
// DateDiffDays against today's, the names compared with NameMatches. The scan splits in
// place, keeps day numbers and draws only what is shown; the logs it leaves, the archives
// and the totals must be exactly the model's. The logs are larger than the reader's and the
// side files' buffers, with fields longer than the ones kept without allocating.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "purge/purge_arguments.h"
#include "scan/call_judge.h"
#include "scan/caller_purge.h"
#include "scan/download_judge.h"
#include "scan/download_purge.h"
#include "screen/screen.h"
#include "support/board_fixture.h"
#include "support/judge_models.h"
#include "support/test_context.h"
#include "system/field_split.h"

namespace lorvant {
namespace {

using testing::BoardFixture;
using testing::CallerModel;
using testing::CallerRecord;
using testing::CallerSeparator;
using testing::DownloadModel;
using testing::ShiftDate;
using testing::ShortDate;
using namespace std::string_literals;

constexpr const char* kToday = "12-22-2026";

// ---- Download.txt ------------------------------------------------------------------------

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  template <class T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(static_cast<uint32_t>(from.size()))];
  }

 private:
  std::mt19937 rng_;
};

// A date that the calendar reads: plain, mended 19xx, with a fraction or a leading zero in
// the year, slashes, a trailing blank.
std::string DownloadDateText(Generator& g) {
  const std::string plain = ShiftDate(kToday, -static_cast<int>(g.Below(460)) + 60);
  switch (g.Below(12)) {
    case 0:
      return plain.substr(0, 6) + std::to_string(std::stoi(plain.substr(6)) - 100);
    case 1:
      return plain + ".5";
    case 2:
      return plain.substr(0, 6) + "0" + plain.substr(6);
    case 3:
      return plain.substr(0, 2) + "/" + plain.substr(3, 2) + "/" + plain.substr(6);
    case 4:
      return plain + " ";
    default:
      return plain;
  }
}

std::string DownloadEntryLine(Generator& g) {
  static const std::vector<std::string> users = {
      "SYSOP",      "sysop",  " SYSOP\t",           "SYSOP2", "THE SYSOP", "JOHN DOE", "ray cook",
      "\0SYSOP\0"s, "MA\rRY", std::string(60, 'W'),  // longer than a field kept without allocating
  };
  static const std::vector<std::string> files = {
      "DOOM19S.ZIP",     "doom19s.zip", " DOOM19S.ZIP ",
      "DOOM19S.ZIP.BAK", "PKZ204G.EXE", std::string(100, 'F') + ".ZIP",
  };
  const std::string date = DownloadDateText(g);
  const std::string user = g.Pick(users), file = g.Pick(files);
  switch (g.Below(16)) {
    case 0:  // a run of commas separates like one: the date moves into the gap
      return "D," + user + ",," + date + "," + file + ",Z";
    case 1:
      return ",,D," + user + "," + date + ",,12:00," + file + ",,";
    case 2:  // short lines keep the later fields of the lines before them
      return "";
    case 3:
      return "D";
    case 4:
      return "U," + user + "," + date;
    case 5:
      return "U," + user + "," + date + ",10:10";
    case 6:
      return ",,,";
    default:
      return "D," + user + "," + date + ",14:05," + file + ",Z,0," + std::to_string(g.Below(4000));
  }
}

struct DownloadLog {
  std::string bytes;
  std::vector<std::string> lines;  // as the reader hands them out
};

DownloadLog VariedDownloadList(std::size_t count) {
  Generator g(1222);
  DownloadLog log;
  for (std::size_t i = 0; i < count; ++i) {
    // The first line needs a date of its own.
    const std::string line =
        i == 0 ? "D,SYSOP," + std::string(kToday) + ",1,A.ZIP" : DownloadEntryLine(g);
    log.lines.push_back(line);
    log.bytes += line;
    if (i + 1 < count) log.bytes += g.Below(5) == 0 ? "\n" : "\r\n";
  }
  return log;  // the last line has no line end (and nobody writes the log any more)
}

class VariedLogPurgeTest : public ::testing::Test {
 protected:
  VariedLogPurgeTest() {
    board_.WriteStandardBoard();
    board_.Configure(tc_.ctx);
    tc_.clock.SetDate(kToday);
  }
  template <typename F>
  std::optional<int> Run(F&& purge) {
    std::string message;
    std::optional<int> code = testing::ExitCodeOf(purge, &message);
    EXPECT_EQ("", message);
    return code;
  }
  std::string Archived(const std::string& archive, const std::string& entry) {
    auto entries = testing::ZipEntries(board_.Host(archive));
    return entries[entry];
  }
  bool Shows(std::string_view text) { return testing::GridShows(tc_.grid(), text); }

  BoardFixture board_;
  testing::TestContext tc_;
};

TEST_F(VariedLogPurgeTest, DownloadListPurgesByEveryCommandKeepWhatTheModelKeeps) {
  const DownloadLog log = VariedDownloadList(50000);
  ASSERT_GT(log.bytes.size(), 2u << 20) << "more than the reader's buffer holds";
  struct Case {
    const char* argument;
    PurgeCriterion criterion;
  } cases[] = {
      {"TEXTDAYS:30", {PurgeMode::kByDays, 30, ""}},
      {"TEXTNAME:SYSOP", {PurgeMode::kByName, 0, "SYSOP"}},
      {"TEXTFILE:DOOM19S.ZIP", {PurgeMode::kByFile, 0, "DOOM19S.ZIP"}},
  };
  int archives = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    DownloadModel model(c.criterion);
    std::string kept, purged;
    std::size_t keptCount = 0, purgedCount = 0;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
      const std::string& line = log.lines[i];
      const bool purge = model(line, kToday);
      // The last line has no line end, and nobody writes the log: it is judged like the
      // others, and kept it stays as it stands, without a line end.
      const bool last = i + 1 == log.lines.size();
      (purge ? purged : kept) += purge || !last ? line + "\r\n" : line;
      ++(purge ? purgedCount : keptCount);
    }
    ASSERT_GT(keptCount, 1000u);
    ASSERT_GT(purgedCount, 1000u);

    board_.Write(BoardFixture::kDownloadTxt, log.bytes);
    const std::string argument = c.argument;
    EXPECT_EQ(10, Run([&] { return PurgeDownloadList(tc_.ctx, argument, c.criterion.purgeMode); }));
    EXPECT_TRUE(kept == board_.Read(BoardFixture::kDownloadTxt)) << "the kept lines";
    const std::string archive = "C:\\LOR\\1222TXT.00" + std::to_string(++archives);
    EXPECT_TRUE(purged == Archived(archive, "DOWNLOAD.OLD")) << "the purged lines";
    EXPECT_TRUE(Shows("Total Lines Scanned :" + std::to_string(log.lines.size())));
    EXPECT_TRUE(Shows("Total Lines Purged  :" + std::to_string(purgedCount)));
    EXPECT_TRUE(Shows("Total Lines NOT Purged :" + std::to_string(keptCount)));
  }
}

// ---- The caller log ----------------------------------------------------------------------

// The first record of a call: with or without the node word, a name of two or three words
// in any case, a four-digit year, a long word, or only the date and the time (the later
// words are then those of the call before).
std::string Logon(Generator& g) {
  static const std::vector<std::string> names = {"RAY COOK",    "ray cook", "RAY COOKE",
                                                 "RAY COOK JR", "JOHN DOE", "MARY Q SMITH"};
  const std::string date = ShiftDate(kToday, -static_cast<int>(g.Below(200)) + 20);
  const std::string shortDate = ShortDate(date);
  const std::string& name = g.Pick(names);
  switch (g.Below(10)) {
    case 0:
      return shortDate + " (12:32) " + name + " (14400E) (G) JACKSON, TN";
    case 1:
      return date + " (12:32) (3) " + name + " (14400E)";
    case 2:
      return shortDate + " (12:32)";
    case 3:
      return shortDate + "  (9:15)  (12) " + name;
    case 4:
      return shortDate + " " + std::string(50, 'X') + " (3) " + name;
    default:
      return shortDate + " (12:32) (" + std::to_string(1 + g.Below(9)) + ") " + name +
             " (14400E) (G) JACKSON, TN";
  }
}

TEST_F(VariedLogPurgeTest, CallerLogPurgesByBothCommandsKeepWhatTheModelKeeps) {
  Generator g(1223);
  std::vector<std::string> blocks;  // each a logon record, activity, its separator
  std::string log = CallerSeparator();
  for (int i = 0; i < 9000; ++i) {
    std::string block = CallerRecord(Logon(g));
    const uint32_t activity = g.Below(6);
    for (uint32_t k = 0; k < activity; ++k) {
      // Now and then a dated record inside the block, which is not judged on its own.
      block += CallerRecord(k == 2 ? ShortDate(ShiftDate(kToday, -300)) + " (1) X Y Off"
                                   : "      Minutes Used: " + std::to_string(k));
    }
    block += CallerSeparator();
    blocks.push_back(block);
    log += block;
  }
  ASSERT_GT(log.size(), 2u << 20);
  struct Case {
    const char* argument;
    PurgeCriterion criterion;
  } cases[] = {
      {"CALLDAYS:1:30", {PurgeMode::kByDays, 30, ""}},
      {"CALLNAME:1:RAY COOK", {PurgeMode::kByName, 0, "RAY COOK"}},
  };
  int archives = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    CallerModel model(c.criterion);
    std::string kept = CallerSeparator(), purged = CallerSeparator();
    for (const std::string& block : blocks) {
      (model(RecordText(block.substr(0, kCallerRecordSize)), kToday) ? purged : kept) += block;
    }
    ASSERT_GT(kept.size(), 100000u);
    ASSERT_GT(purged.size(), 100000u);

    board_.Write(BoardFixture::kCallerLog, log);
    int16_t node = 0;
    const std::string argument = c.argument;
    EXPECT_EQ(10,
              Run([&] { return PurgeCallerLog(tc_.ctx, argument, node, c.criterion.purgeMode); }));
    EXPECT_TRUE(kept == board_.Read(BoardFixture::kCallerLog)) << "the kept blocks";
    const std::string archive = "C:\\LOR\\1222LOG.00" + std::to_string(++archives);
    EXPECT_TRUE(purged == Archived(archive, "CALLER1.OLD")) << "the purged blocks";
    EXPECT_TRUE(Shows("Total Lines Purged  :" + std::to_string(purged.size() / 64 - 1)));
    EXPECT_TRUE(Shows("Total Lines NOT Purged :" + std::to_string(kept.size() / 64 - 1)));
  }
}

}  // namespace
}  // namespace lorvant
