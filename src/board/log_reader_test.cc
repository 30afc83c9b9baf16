#include "board/log_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <utility>

#include "support/board_fixture.h"
#include "support/other_process.h"
#include "support/posix_files.h"
#include "support/test_context.h"

namespace lorvant {
namespace {

using testing::BoardFixture;

class LogReaderTest : public ::testing::Test {
 protected:
  // The log's bytes as written; the reader opens it as the output stage does.
  LogReader& Open(std::string_view bytes, LogReader::Mode mode = LogReader::Mode::kText) {
    path_ = board_.root() + "/DOWNLOAD.TXT";
    testing::WriteHostFile(path_, bytes);
    file_ = File::Open(testing::PosixFiles(), path_, OpenKind::kInput, Access::kRead);
    reader_.emplace(tc_.ctx, file_, mode);
    return *reader_;
  }
  void Append(std::string_view bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string_view line;
    while (reader_->NextLine(line)) lines.emplace_back(line);
    return lines;
  }

  BoardFixture board_;
  testing::TestContext tc_;
  std::string path_;
  File file_;
  std::optional<LogReader> reader_;
};

TEST_F(LogReaderTest, LinesEndWithCrLfOrLfAloneAndTheLastNeedsNoTerminator) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\n\r\n\nb\r", {"a", "", "", "b"}},
      {"a\rb\r\n", {"a\rb"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    Open(c.bytes);
    EXPECT_EQ(c.lines, Lines()) << c.bytes;
    EXPECT_EQ(static_cast<int64_t>(c.bytes.size()), reader_->consumed()) << c.bytes;
  }
}

// The CRC of the bytes handed out, at every point of a log that takes several reads.
TEST_F(LogReaderTest, TheCrcCoversExactlyTheBytesConsumed) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3u << 20; ++i)
    bytes += "line " + std::to_string(i * 7919) + "\r\n";
  Open(bytes, LogReader::Mode::kLogLines);
  auto crcOf = [&](int64_t n) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<std::size_t>(n)));
  };
  EXPECT_EQ(crcOf(0), reader_->consumedCrc());
  std::string_view line;
  for (int n = 0; reader_->NextLine(line); ++n) {
    if (n % 20011 == 0) {
      ASSERT_EQ(crcOf(reader_->consumed()), reader_->consumedCrc()) << n;
    }
  }
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), reader_->consumed());
  EXPECT_EQ(crcOf(reader_->consumed()), reader_->consumedCrc());
}

TEST_F(LogReaderTest, ACtrlZEndsTheTextAndIsNotCounted) {
  Open(
      "a\r\nb\r\n\x1A"
      "c\r\n");
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Lines());
  EXPECT_EQ(6, reader_->consumed());
  EXPECT_TRUE(reader_->sawCtrlZ());

  Open("a\r\nhalf\x1A");
  EXPECT_EQ((std::vector<std::string>{"a", "half"}), Lines());
  EXPECT_EQ(7, reader_->consumed());

  // Records are bytes: a Ctrl-Z is one of them.
  Open(
      "ab\x1A"
      "cd",
      LogReader::Mode::kRecords);
  std::string_view record;
  ASSERT_TRUE(reader_->NextRecord(64, record));
  EXPECT_EQ(
      "ab\x1A"
      "cd",
      record);
}

TEST_F(LogReaderTest, InALogACtrlZIsAnEndMarkAndTheLinesAfterItAreRead) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n\x1A", {"a", "b"}},
      {"a\r\nb\r\n\x1A"
       "c\r\nd\r\n",
       {"a", "b", "c", "d"}},
      {"a\r\nhalf\x1A"
       "c\r\n",
       {"a", "half", "c"}},
      {"a\r\x1A"
       "b\n\x1A\x1A",
       {"a", "b"}},
      {"\x1A\x1A"
       "a\n\x1A"
       "b",
       {"a", "b"}},
      {"a\n\x1A\r\nb\n", {"a", "", "b"}},
      {"\x1A", {}},
  };
  for (const auto& c : cases) {
    Open(c.bytes, LogReader::Mode::kLogLines);
    EXPECT_EQ(c.lines, Lines()) << c.bytes;
    EXPECT_EQ(static_cast<int64_t>(c.bytes.size()), reader_->consumed()) << c.bytes;
  }

  // Past the first read block, and with what the board appends after the end mark.
  const std::string longLine(3 << 20, 'x');
  Open(longLine + "\x1A" + longLine + "\r\n\x1A", LogReader::Mode::kLogLines);
  EXPECT_EQ((std::vector<std::string>{longLine, longLine}), Lines());
  Append("later\r\n");
  EXPECT_EQ((std::vector<std::string>{"later"}), Lines());
  EXPECT_EQ(static_cast<int64_t>(2 * longLine.size() + 11), reader_->consumed());
}

// Lines of every length around the 64 bytes that the reader looks at in one go, ended by
// CR LF, LF alone or an end mark, followed by more than 64 bytes or by the log's end.
TEST_F(LogReaderTest, LinesOfEveryLengthAroundSixtyFourBytesComeWhole) {
  for (const LogReader::Mode mode : {LogReader::Mode::kText, LogReader::Mode::kLogLines}) {
    std::string bytes;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length < 140; ++length) {
      std::string line(length, static_cast<char>('a' + length % 26));
      if (length % 7 == 3) line[length / 2] = '\r';  // a CR inside stays
      expected.push_back(line);
      bytes += line;
      if (mode == LogReader::Mode::kLogLines && length % 5 == 0 && length > 0) {
        bytes += '\x1A';  // an end mark ends the line
      } else {
        bytes += length % 2 == 0 ? "\r\n" : "\n";
      }
    }
    Open(bytes, mode);
    EXPECT_EQ(expected, Lines());
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), reader_->consumed());
  }
}

TEST_F(LogReaderTest, LinesLongerThanTheReadBlockComeWhole) {
  const std::string longLine(3 << 20, 'x');
  Open("a\n" + longLine + "\nb\n");
  auto lines = Lines();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(longLine, lines[1]);
  EXPECT_EQ("b", lines[2]);
}

TEST_F(LogReaderTest, WhatTheBoardAppendsDuringTheScanIsReadToo) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  LogReader& reader = Open(bytes + "half");
  std::string_view line;
  std::size_t n = 0;
  // The first block is in the buffer; the board then finishes its line and adds one.
  ASSERT_TRUE(reader.NextLine(line));
  ++n;
  Append(" written\r\nlast\r\n");
  std::string lastTwo[2];
  while (reader.NextLine(line)) {
    lastTwo[0] = lastTwo[1];
    lastTwo[1] = std::string(line);
    ++n;
  }
  EXPECT_EQ(40002u, n);
  EXPECT_EQ("half written", lastTwo[0]);
  EXPECT_EQ("last", lastTwo[1]);
  EXPECT_EQ(static_cast<int64_t>(bytes.size() + 4 + 16), reader.consumed());

  // Reading again after the end picks up what came later.
  Append("later\r\n");
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ("later", line);
}

// A clock under which the board finishes what it was writing a moment after the scan has
// reached the end of the log.
struct BoardFinishesLater : FakeClock {
  std::function<void()> finish;
  void Idle() override {
    FakeClock::Idle();
    if (finish) std::exchange(finish, nullptr)();
  }
};

TEST_F(LogReaderTest, ALineTheBoardIsHalfWayThroughAtTheEndIsNotCutInTwo) {
  BoardFinishesLater clock;
  tc_.ctx.clock = &clock;
  Open("a\r\nha");
  clock.finish = [&] { Append("lf\r\nb\r\n"); };
  EXPECT_EQ((std::vector<std::string>{"a", "half", "b"}), Lines());
  EXPECT_EQ(12, reader_->consumed());
}

// In a log, a last line that stays without its end is handed out as it stands (a CR at its
// end too): flagged open while another process holds the log (a node may still write its
// rest), flagged unended when nobody does (a line finished as it is); nothing comes after
// it, even what the board appends next.
TEST_F(LogReaderTest, InALogAnUnfinishedLastLineIsHandedOutAsItStandsAndFlaggedOpen) {
  for (const bool held : {true, false}) {
    for (const std::string piece : {"D,NO", "D,NODE H,12-2", "D,NODE H,12-25-2026,14:05,X\r"}) {
      SCOPED_TRACE(piece + (held ? " held" : " nobody holds it"));
      LogReader& reader = Open("a\r\nb\n" + piece, LogReader::Mode::kLogLines);
      std::optional<testing::HeldLock> node;
      if (held) node.emplace(path_, testing::HeldLock::Kind::kOpenFileDescription, F_RDLCK, 0, 1);
      std::string_view line;
      ASSERT_TRUE(reader.NextLine(line));
      EXPECT_FALSE(reader.lineOpen());
      ASSERT_TRUE(reader.NextLine(line));
      EXPECT_EQ("b", line);
      EXPECT_FALSE(reader.lineOpen() || reader.lineUnended());
      ASSERT_TRUE(reader.NextLine(line));
      EXPECT_EQ(piece, line);
      EXPECT_EQ(held, reader.lineOpen());
      EXPECT_EQ(!held, reader.lineUnended());
      EXPECT_EQ(static_cast<int64_t>(5 + piece.size()), reader.consumed());
      Append("rest\r\n");
      EXPECT_FALSE(reader.NextLine(line));
    }
  }
  // PCBoard.dat (kText) keeps its last line without a CR and unflagged.
  LogReader& text = Open("a\r\nb\r");
  std::string_view line;
  ASSERT_TRUE(text.NextLine(line));
  ASSERT_TRUE(text.NextLine(line));
  EXPECT_EQ("b", line);
  EXPECT_FALSE(text.lineOpen());
}

TEST_F(LogReaderTest, ARecordTheBoardIsHalfWayThroughAtTheEndIsNotCutInTwo) {
  BoardFinishesLater clock;
  tc_.ctx.clock = &clock;
  const std::string record = testing::CallerRecord("      Minutes Used: 15");
  LogReader& reader = Open(record + record.substr(0, 20), LogReader::Mode::kRecords);
  clock.finish = [&] { Append(record.substr(20) + record); };
  std::vector<std::string> records;
  std::string_view r;
  while (reader.NextRecord(64, r)) records.emplace_back(r);
  EXPECT_EQ((std::vector<std::string>{record, record, record}), records);
}

// A board that at every tick ends the line or record it began and begins the next never lets
// the log settle with a whole last piece: the scan ends about 60 seconds (on the clock) after it
// first caught up, at the end of a whole line or record.
TEST_F(LogReaderTest, ALogThatNeverStopsGrowingEndsTheScanInBoundedTime) {
  const std::string record = testing::CallerRecord("      Minutes Used: 15");
  for (LogReader::Mode mode : {LogReader::Mode::kText, LogReader::Mode::kRecords}) {
    const bool records = mode == LogReader::Mode::kRecords;
    const std::string whole = records ? record : std::string("line\r\n");
    const std::string halves[] = {whole.substr(0, 2), whole.substr(2)};
    struct Board : FakeClock {
      std::function<void()> write;
      int writes = 0;
      void Idle() override {
        FakeClock::Idle();
        // A bound for the test, far beyond the reader's: a reader without one ends here.
        if (++writes < 5000) write();
      }
    } clock;
    tc_.ctx.clock = &clock;
    LogReader& reader = Open(whole + halves[0], mode);
    clock.write = [&] { Append(halves[1] + halves[0]); };
    const uint32_t start = clock.Ticks();
    std::string_view piece;
    std::size_t pieces = 0;
    while (records ? reader.NextRecord(64, piece) : reader.NextLine(piece)) ++pieces;
    const uint32_t ticks = clock.Ticks() - start;
    EXPECT_GE(ticks, 1092u);
    EXPECT_LT(ticks, 1100u) << "the scan did not end in bounded time";
    EXPECT_EQ(static_cast<int64_t>(pieces * whole.size()), reader.consumed())
        << "whole pieces only";
    EXPECT_GT(pieces, 500u);
  }
}

TEST_F(LogReaderTest, RecordsAreFixedAndTheLastMayBeShort) {
  const std::string record = testing::CallerRecord("09-06-93 (12:32) (3) RAY COOK");
  LogReader& reader = Open(record + record + "09-06", LogReader::Mode::kRecords);
  std::vector<std::string> records;
  std::string_view r;
  while (reader.NextRecord(64, r)) records.emplace_back(r);
  EXPECT_EQ((std::vector<std::string>{record, record, "09-06"}), records);
  EXPECT_EQ(133, reader.consumed());
}

TEST_F(LogReaderTest, RecordsOutOfStepWithTheGridAreFoundByTheirLineEnds) {
  const std::string record = testing::CallerRecord("09-06-93 (12:32) (3) RAY COOK");
  const std::string noEnd(64, 'x');  // 64 bytes and no CR LF: the grid holds
  struct Case {
    std::string bytes;
    std::vector<std::string> records;
  } cases[] = {
      // A record cut short with its line end, then whole ones.
      {record + "      Minutes\r\n" + record, {record, "      Minutes\r\n", record}},
      {"\r\n" + record, {"\r\n", record}},
      // A cut record without its end: the grid takes the next 64 bytes, the line end after
      // them puts the records back in step.
      {"cut" + record + record, {"cut" + record.substr(0, 61), record.substr(61), record}},
      {noEnd + record, {noEnd, record}},
      // A line end a byte too far for the record is not its end.
      {std::string(63, 'y') + "\r\n" + record,
       {std::string(63, 'y') + "\r", "\n" + record.substr(0, 63), record.substr(63)}},
      // LF alone ends nothing.
      {"a\nb" + record, {("a\nb" + record).substr(0, 64), record.substr(61)}},
      // Records of 64 bytes ending in CR LF: one with a CR LF inside is cut there, one with
      // an LF alone inside or an LF first is whole.
      {record.substr(0, 10) + "\r\n" + record.substr(12) + record,
       {record.substr(0, 10) + "\r\n", record.substr(12), record}},
      {record.substr(0, 30) + "\n" + record.substr(31) + record,
       {record.substr(0, 30) + "\n" + record.substr(31), record}},
      {"\n" + record.substr(1) + record, {"\n" + record.substr(1), record}},
  };
  for (const auto& c : cases) {
    LogReader& reader = Open(c.bytes, LogReader::Mode::kRecords);
    std::vector<std::string> records;
    std::string_view r;
    while (reader.NextRecord(64, r)) records.emplace_back(r);
    EXPECT_EQ(c.records, records) << c.bytes;
    EXPECT_EQ(static_cast<int64_t>(c.bytes.size()), reader.consumed());
  }
}

TEST_F(LogReaderTest, AShortRecordCompletedByTheBoardIsReadWhole) {
  const std::string record = testing::CallerRecord("      Minutes Used: 15");
  LogReader& reader = Open(record + record.substr(0, 20), LogReader::Mode::kRecords);
  std::string_view r;
  ASSERT_TRUE(reader.NextRecord(64, r));
  Append(record.substr(20));
  ASSERT_TRUE(reader.NextRecord(64, r));
  EXPECT_EQ(record, r);
  EXPECT_FALSE(reader.NextRecord(64, r));
  EXPECT_EQ(128, reader.consumed());
}

}  // namespace
}  // namespace lorvant
