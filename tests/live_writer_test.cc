// A purge while a board node keeps writing to Download.txt. The node is real: DOSBox running
// a batch of echo lines (each one opens the host file, writes one line at the end and closes
// it), and, so that the behaviour is proven where DOSBox cannot run, a forked writer process
// that does the same, once with O_APPEND and once as DOSBox does it (the size seen at the
// open is where the line is written). Every line the node wrote ends up exactly once in the
// new log or in the archive (lines judged by the scan go where the criterion sends them,
// lines that arrive later are carried over into the log), in the order written, and no line
// is lost, doubled or cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/board_fixture.h"
#include "support/node_process.h"
#include "support/purge_process.h"
#include "support/scratch_dir.h"
#include "support/text_lines.h"
#include "system/exit_codes.h"

namespace lorvant {
namespace {

namespace fs = std::filesystem;
using testing::BoardFixture;
using testing::PurgeProcess;
using testing::ReadHostFile;

constexpr const char* kLog = BoardFixture::kDownloadTxt;
constexpr const char* kArchive = "C:\\LOR\\1221TXT.001";
// A log of this size keeps the purge busy for a few tenths of a second.
constexpr int kBoardLines = 300000;

std::string OldOrNew(int i) { return i % 2 ? "01-15-2026" : "12-20-2026"; }

// The board's own lines before the purge; every tenth is old enough to go.
std::string BoardLog() {
  std::string out;
  for (int i = 0; i < kBoardLines; ++i) {
    // Named strings: GCC 12 at -O3 sees a false overlap (-Wrestrict) in a literal put in
    // front of a temporary ("B" + std::to_string(i)).
    const std::string user = std::to_string(i % 7);
    const std::string number = std::to_string(i);
    out += testing::DownloadLine("USER " + user, i % 10 == 3 ? "01-15-2026" : "12-01-2026",
                                 "B" + number + ".ZIP");
    out += "\r\n";
  }
  return out;
}

// Line i of the node, without its CR LF: every second one old enough to go when judged.
std::string NodeLine(int i) {
  return testing::DownloadLine("NODE 1", OldOrNew(i), "N" + std::to_string(i) + ".ZIP");
}

bool IsOld(const std::string& line) { return line.find("01-15-2026") != std::string::npos; }

std::vector<std::string> Lines(const std::string& bytes, std::vector<std::string>& broken) {
  std::string unended;
  std::vector<std::string> lines = testing::Lines(bytes, "\r\n", &unended);
  if (!unended.empty()) broken.push_back("no CR LF at the end: " + unended);
  return lines;
}

int CountNodeLines(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = 0; (at = bytes.find("NODE 1,", at)) != std::string::npos; ++at) ++n;
  return n;
}

struct NodeTally {
  int judgedIntoArchive = 0;  // old node lines the scan judged
  int oldInLog = 0;           // old node lines that reached the new log unjudged while the
                              // purge ran
  int outOfOrder = 0;         // node lines in the log after a later one
};

// Where each line was found: the board's lines must be where the scan sent them, the node's
// old lines in the archive only when judged; any other line is a piece of a cut one.
class LineLedger {
 public:
  // Node lines from purgeEnd on were written after the purge had ended.
  LineLedger(const std::string& original, int nodeLines, int purgeEnd) : purgeEnd_(purgeEnd) {
    std::vector<std::string> none;
    for (const std::string& line : Lines(original, none)) board_[line] = 0;
    for (int i = 0; i < nodeLines; ++i) node_[NodeLine(i)] = 0;
  }

  void Place(const std::string& line, bool inArchive) {
    if (auto it = board_.find(line); it != board_.end()) {
      ++it->second;
      EXPECT_EQ(inArchive, IsOld(line)) << line;
    } else if (auto at = node_.find(line); at != node_.end()) {
      ++at->second;
      PlaceNodeLine(line, inArchive);
    } else if (++strangers_ <= 5) {
      ADD_FAILURE() << "a line nobody wrote (cut or run together): " << line;
    }
  }

  void ExpectEachOnce() const {
    EXPECT_EQ(0, strangers_) << "pieces of lines";
    int wrong = 0;
    for (const auto* lines : {&board_, &node_}) {
      for (const auto& [line, times] : *lines) {
        if (times != 1 && ++wrong <= 5) ADD_FAILURE() << times << " times: " << line;
      }
    }
    EXPECT_EQ(0, wrong) << "lines lost or doubled";
  }

  const NodeTally& tally() const { return tally_; }

 private:
  void PlaceNodeLine(const std::string& line, bool inArchive) {
    const int n = std::stoi(line.substr(line.rfind(",N") + 2));
    if (inArchive) {
      ++tally_.judgedIntoArchive;
      EXPECT_TRUE(IsOld(line)) << line;
      return;
    }
    tally_.oldInLog += IsOld(line) && n < purgeEnd_;
    // A line written to the old file just before the rename reaches the new log after the
    // lines written to the new file meanwhile: carried over, not lost.
    tally_.outOfOrder += n < lastInLog_;
    lastInLog_ = std::max(lastInLog_, n);
  }

  std::map<std::string, int> board_, node_;
  int purgeEnd_, strangers_ = 0, lastInLog_ = -1;
  NodeTally tally_;
};

class LiveWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    board_.WriteStandardBoard();
    original_ = BoardLog();
    board_.Write(kLog, original_);
  }

  std::string LogHost() const { return board_.Host(kLog); }

  // Waits (bounded) until the node has written its first line.
  bool AwaitNode() const {
    for (int i = 0; i < 20000; ++i) {
      if (fs::file_size(LogHost()) > original_.size()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs the purge while the node writes; records how many node lines were there at its
  // start and at its end.
  void PurgeWhileTheNodeWrites() {
    const std::string output = board_.root() + "/purge-run.txt";
    std::vector<std::string> env = board_.Env().Entries();
    nodeLinesAtStart_ = CountNodeLines(ReadHostFile(LogHost()));
    PurgeProcess purge(env, "/TextDays:30", output);
    ASSERT_EQ(kExitPurged, purge.Wait()) << ReadHostFile(output);
    nodeLinesAtEnd_ = CountNodeLines(ReadHostFile(LogHost())) +
                      CountNodeLines(testing::ZipEntries(board_.Host(kArchive))["DOWNLOAD.OLD"]);
  }

  // Every board line and node line 0 .. written-1 exactly once, where it belongs; what
  // became of the node's lines.
  NodeTally ExpectEveryLineOnce(int written) {
    std::vector<std::string> broken;
    const auto archives = testing::ZipEntries(board_.Host(kArchive));
    EXPECT_EQ(1u, archives.size());
    const std::string archived = archives.empty() ? "" : archives.begin()->second;
    LineLedger ledger(original_, written, nodeLinesAtEnd_);
    for (const std::string& line : Lines(ReadHostFile(LogHost()), broken))
      ledger.Place(line, false);
    for (const std::string& line : Lines(archived, broken)) ledger.Place(line, true);
    const std::string waiting = WaitingForTheNextRun();
    for (const std::string& line : Lines(waiting, broken)) ledger.Place(line, false);
    for (const std::string& problem : broken) ADD_FAILURE() << problem;
    ledger.ExpectEachOnce();
    NodeTally tally = ledger.tally();
    std::cout << "[ node     ] " << written << " lines written, " << nodeLinesAtStart_
              << " before the purge, " << nodeLinesAtEnd_ - nodeLinesAtStart_ << " while it ran; "
              << tally.judgedIntoArchive << " judged into the archive, " << tally.oldInLog
              << " old ones reached the new log unjudged, " << tally.outOfOrder
              << " carried over behind later ones, " << CountNodeLines(waiting)
              << " waiting for the next run\n";
    EXPECT_LT(nodeLinesAtStart_, nodeLinesAtEnd_) << "the node wrote nothing while the purge ran";
    return tally;
  }

  // What a writer that opened the old log just before the rename wrote after the carry-over
  // stopped waiting for it: kept under the old file's second name (LOG.lorvant-old-PID-N+BYTES,
  // BYTES of it already in the log), which the next run drains before anything else. Not
  // lost; the drain itself is tested with the log replacement.
  std::string WaitingForTheNextRun() const {
    const fs::path log(LogHost());
    const std::string prefix = log.filename().string() + ".lorvant-old-";
    std::string waiting;
    for (const auto& entry : fs::directory_iterator(log.parent_path())) {
      const std::string name = entry.path().filename().string();
      const std::size_t plus = name.rfind('+');
      if (name.rfind(prefix, 0) != 0 || plus == std::string::npos) continue;
      const std::string bytes = ReadHostFile(entry.path().string());
      const std::size_t carried = std::stoul(name.substr(plus + 1));
      if (carried < bytes.size()) waiting += bytes.substr(carried);
    }
    return waiting;
  }

  BoardFixture board_;
  std::string original_;
  int nodeLinesAtStart_ = 0, nodeLinesAtEnd_ = 0;
};

// ---- DOSBox as the node ---------------------------------------------------------------------

// The node's batch: one echo per line (the batch language has no loop), each followed by a
// pause of work, so that the node writes a few hundred lines a second, as a busy board does.
std::string AppendBatch(int lines) {
  std::string batch = "@echo off\r\n";
  for (int i = 0; i < lines; ++i) {
    batch += "echo " + NodeLine(i) + ">> PCB\\MAIN\\DOWNLOAD.TXT\r\n";
    batch += "type PAD.TXT > NUL\r\n";
  }
  return batch + "exit\r\n";
}

class DosBoxNode {
 public:
  DosBoxNode(const BoardFixture& board, int lines) {
    board.Write("C:\\APPEND.BAT", AppendBatch(lines));
    board.Write("C:\\PAD.TXT", std::string(80000, 'x'));
    Start(board, "APPEND.BAT");
  }
  // Runs the DOS program or batch (C:\ is the board's root, and the current folder); DOSBox
  // ends with it.
  DosBoxNode(const BoardFixture& board, const std::string& program) { Start(board, program); }
  ~DosBoxNode() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  DosBoxNode(const DosBoxNode&) = delete;
  DosBoxNode& operator=(const DosBoxNode&) = delete;

  // Waits (bounded) for the end of the batch; the exit status, -1 when it did not end.
  int Wait() {
    for (int i = 0; i < 30000 && pid_ > 0; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  std::string Output() const { return ReadHostFile(output_); }

 private:
  void Start(const BoardFixture& board, const std::string& program) {
    const std::string conf = dir_ / "dosbox.conf";
    testing::WriteHostFile(conf, "[sdl]\noutput=surface\n[autoexec]\nmount c \"" + board.root() +
                                     "\"\nc:\n" + program + "\nexit\n");
    output_ = dir_ / "dosbox.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::setenv("HOME", dir_.path().c_str(), 1);  // its own dosbox folder, not the user's
      ::execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-exit", nullptr);
      _exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // the group exists before any kill
  }

  testing::ScratchDir dir_;
  std::string output_;
  pid_t pid_ = -1;
};

bool HaveDosBox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

TEST_F(LiveWriterTest, DosBoxNodeWritingDuringThePurgeLosesNoLine) {
  if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  constexpr int kNodeLines = 600;
  DosBoxNode node(board_, kNodeLines);
  if (!AwaitNode()) {
    GTEST_SKIP() << "dosbox did not start headless:\n" << node.Output();
  }
  PurgeWhileTheNodeWrites();
  ASSERT_EQ(0, node.Wait()) << node.Output();
  ExpectEveryLineOnce(kNodeLines);
}

// ---- A DOS program that holds the log open ------------------------------------------------

// Line n of the held-open node, with its CR LF; the number (from 1) is its file name's six
// digits. Every one is old enough to go when it is judged.
constexpr const char* kHeldLine = "D,NODE H,01-15-2026,14:05,H000000.ZIP,Z,0,1877\r\n";
constexpr std::size_t kHeldDigitsEnd = 32;  // the last of the six digits
std::string HeldLine(int n) {
  std::string line = kHeldLine;
  const std::string digits = std::to_string(n);
  line.replace(kHeldDigitsEnd + 1 - digits.size(), digits.size(), digits);
  return line;
}

// 8086 machine code for a .COM program (loaded at 100h), with labels: short jumps and
// 16-bit addresses are filled in once every label is known.
class DosCode {
 public:
  void Bytes(std::initializer_list<int> bytes) {
    for (int b : bytes) code_ += static_cast<char>(b);
  }
  void Word(uint16_t w) { Bytes({w & 0xFF, w >> 8}); }
  void Text(std::string_view text) { code_ += text; }
  void Label(const std::string& name) { labels_[name] = code_.size(); }
  // A short jump (opcode, then the distance to the label in one byte).
  void Jump(int opcode, const std::string& label) {
    Bytes({opcode, 0});
    jumps_.push_back({code_.size() - 1, label});
  }
  // A near jump back to a label already placed (jmp rel16).
  void JumpBack(const std::string& label) {
    Bytes({0xE9});
    Word(static_cast<uint16_t>(static_cast<long>(labels_.at(label)) -
                               static_cast<long>(code_.size() + 2)));
  }
  // The address of label (plus offset) as a word.
  void Address(const std::string& label, uint16_t offset = 0) {
    addresses_.push_back({code_.size(), label, offset});
    Word(0);
  }
  std::string Finish() {
    for (const auto& [at, label] : jumps_) {
      const auto distance = static_cast<long>(labels_.at(label)) - static_cast<long>(at + 1);
      EXPECT_TRUE(distance >= -128 && distance <= 127) << label;
      code_[at] = static_cast<char>(distance);
    }
    for (const auto& [at, label, offset] : addresses_) {
      const auto address = static_cast<uint16_t>(0x100 + labels_.at(label) + offset);
      code_[at] = static_cast<char>(address & 0xFF);
      code_[at + 1] = static_cast<char>(address >> 8);
    }
    return code_;
  }

 private:
  struct Fixup {
    std::size_t at;
    std::string label;
    uint16_t offset;
  };
  std::string code_;
  std::map<std::string, std::size_t> labels_;
  std::vector<std::pair<std::size_t, std::string>> jumps_;
  std::vector<Fixup> addresses_;
};

// The DOS code that opens the file named at "name" for writing (to "fail" when it cannot),
// keeps its handle in bx and stands at its end.
void EmitOpenAtEnd(DosCode& c) {
  c.Bytes({0xBA}), c.Address("name");       // mov dx, name
  c.Bytes({0xB8, 0x01, 0x3D, 0xCD, 0x21});  // mov ax, 3D01h; int 21h: open for writing
  c.Jump(0x72, "fail");                     // jc fail
  c.Bytes({0x89, 0xC3});                    // mov bx, ax: the handle
  c.Bytes({0xB8, 0x02, 0x42, 0x31, 0xC9});  // mov ax, 4202h; xor cx, cx
  c.Bytes({0x31, 0xD2, 0xCD, 0x21});        // xor dx, dx; int 21h: to the end
}

// The DOS code that closes the handle in bx.
void EmitClose(DosCode& c) { c.Bytes({0xB4, 0x3E, 0xCD, 0x21}); }  // mov ah, 3Eh; int 21h

// A DOS program of about a hundred bytes that writes `lines` numbered lines to
// PCB\MAIN\DOWNLOAD.TXT, at its end, with `pause` rounds of a busy loop (about 40 ms each at
// DOSBox's default speed) after each, and ends with exit code 0 (1 when the open fails).
// Held open (hold.has_value()): it opens the file once, seeks to its end and writes every
// line through that handle, keeps it open for *hold more rounds, and closes it: DOSBox passes
// the writes on to the host in flushes of 4096 bytes, which end where they end, inside a line
// or not, the last one at the close. Otherwise it opens the file, seeks to its end, writes one
// line and closes it, for every line, as fast as it can.
std::string DosNodeProgram(uint16_t lines, uint16_t pause, std::optional<uint16_t> hold) {
  DosCode c;
  auto open = [&] { EmitOpenAtEnd(c); };
  auto close = [&] { EmitClose(c); };
  auto wait = [&](const std::string& rounds, const std::string& loop) {
    c.Bytes({0x8B, 0x2E}), c.Address(rounds);  // mov bp, [rounds]
    c.Label(loop);
    c.Bytes({0x85, 0xED}), c.Jump(0x74, loop + "-done");  // test bp, bp; jz done
    c.Bytes({0xB9, 0xFF, 0xFF, 0xE2, 0xFE});              // mov cx, FFFFh; loop $
    c.Bytes({0x4D}), c.Jump(0xEB, loop);                  // dec bp; jmp loop
    c.Label(loop + "-done");
  };
  if (hold) open();
  c.Bytes({0x8B, 0x36}), c.Address("count");  // mov si, [count]
  c.Label("next");
  if (!hold) open();
  c.Bytes({0xBF}), c.Address("line", kHeldDigitsEnd);  // mov di, the last digit
  c.Label("digit");
  c.Bytes({0xFE, 0x05, 0x80, 0x3D, 0x3A});  // inc byte [di]; cmp byte [di], '9' + 1
  c.Jump(0x75, "write");                    // jne write
  c.Bytes({0xC6, 0x05, 0x30, 0x4F});        // mov byte [di], '0'; dec di
  c.Jump(0xEB, "digit");
  c.Label("write");
  c.Bytes({0xB4, 0x40, 0xB9});  // mov ah, 40h; mov cx, length
  c.Word(static_cast<uint16_t>(std::string_view(kHeldLine).size()));
  c.Bytes({0xBA}), c.Address("line");  // mov dx, line
  c.Bytes({0xCD, 0x21});               // int 21h
  if (!hold) close();
  wait("pause", "pause-loop");
  c.Bytes({0x4E}), c.Jump(0x75, "next");  // dec si; jnz next
  if (hold) {
    wait("hold", "hold-loop");
    close();
  }
  c.Bytes({0xB8, 0x00, 0x4C, 0xCD, 0x21});  // mov ax, 4C00h; int 21h
  c.Label("fail");
  c.Bytes({0xB8, 0x01, 0x4C, 0xCD, 0x21});  // mov ax, 4C01h; int 21h
  c.Label("count"), c.Word(lines);
  c.Label("pause"), c.Word(pause);
  c.Label("hold"), c.Word(hold.value_or(0));
  c.Label("name"), c.Text("PCB\\MAIN\\DOWNLOAD.TXT"), c.Bytes({0});
  c.Label("line"), c.Text(kHeldLine);
  return c.Finish();
}

int HeldNodeLines(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = 0; (at = bytes.find("NODE H,", at)) != std::string::npos; ++at) ++n;
  return n;
}

// Where the DOS node's lines are after the last run.
struct DosNodeTally {
  int inLog = 0, inArchives = 0, strangers = 0, wrong = 0;
};

class DosNodeTest : public LiveWriterTest {
 protected:
  // Runs lorpurge /TextDays:30 to its end; its exit code.
  int PurgeNow(const std::string& name) {
    const std::string output = board_.root() + "/" + name + ".txt";
    PurgeProcess purge(board_.Env().Entries(), "/TextDays:30", output);
    const int code = purge.Wait();
    EXPECT_EQ(kExitPurged, code) << ReadHostFile(output);
    return code;
  }

  // The board's lines and node lines 1 to lines, each whole and exactly once in the log or
  // in the archives 1221TXT.001 to .00N, and nothing waiting for a later run.
  DosNodeTally ExpectEveryLineOnce(int lines, int archives) {
    std::map<std::string, int> seen;
    std::vector<std::string> broken;
    for (const std::string& line : Lines(original_, broken)) seen[line + "\r\n"] = 0;
    for (int n = 1; n <= lines; ++n) seen[HeldLine(n)] = 0;
    DosNodeTally tally;
    auto place = [&](const std::string& bytes, int& count) {
      for (const std::string& line : Lines(bytes, broken)) {
        auto it = seen.find(line + "\r\n");
        if (it == seen.end()) {
          if (++tally.strangers <= 5) ADD_FAILURE() << "a line nobody wrote: " << line;
          continue;
        }
        ++it->second;
        count += line.find("NODE H,") != std::string::npos;
      }
    };
    place(ReadHostFile(LogHost()), tally.inLog);
    for (int n = 1; n <= archives; ++n) {
      const std::string archive = "C:\\LOR\\1221TXT.00" + std::to_string(n);
      for (const auto& [name, bytes] : testing::ZipEntries(board_.Host(archive))) {
        place(bytes, tally.inArchives);
      }
    }
    for (const std::string& problem : broken) ADD_FAILURE() << problem;
    for (const auto& [line, times] : seen) {
      if (times != 1 && ++tally.wrong <= 5) ADD_FAILURE() << times << " times: " << line;
    }
    EXPECT_EQ(0, tally.wrong) << "lines lost or doubled";
    EXPECT_EQ("", WaitingForTheNextRun()) << "left for a later run";
    return tally;
  }
};

enum class HeldPace { kFast, kSlow };
enum class PurgeAt { kWhileItWrites, kJustBeforeItsClose };

struct HeldRun {
  HeldPace pace;
  PurgeAt at;
};

class HeldOpenDosNodeTest : public DosNodeTest, public ::testing::WithParamInterface<HeldRun> {};

// The node's lines are whole and each exactly once in the log or an archive after the run
// that follows its close, the board's lines too, and no run stops on a piece of a line.
TEST_P(HeldOpenDosNodeTest, EveryLineIsWholeAndOnceAndNoRunStops) {
  if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  const HeldRun run = GetParam();
  const uint16_t lines = run.pace == HeldPace::kFast ? 2000 : 150;
  const uint16_t pause = run.pace == HeldPace::kFast ? 0 : 1;
  board_.Write("C:\\HOLD.COM", DosNodeProgram(lines, pause, 40));
  const std::size_t total = lines * std::string(kHeldLine).size();
  DosBoxNode node(board_, "HOLD.COM");
  if (!AwaitNode()) GTEST_SKIP() << "dosbox did not start headless:\n" << node.Output();
  if (run.at == PurgeAt::kJustBeforeItsClose) {
    // Every whole flush is in: the node holds the file with the rest of its lines unflushed.
    const std::size_t flushed = original_.size() + total - (original_.size() + total) % 4096;
    for (int i = 0; i < 60000 && fs::file_size(LogHost()) < flushed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const std::string before = ReadHostFile(LogHost());
  const bool openPiece = !before.empty() && before.back() != '\n';
  const int first = PurgeNow("first-run");
  const std::string afterFirst = ReadHostFile(LogHost());
  const bool keptPiece = !afterFirst.empty() && afterFirst.back() != '\n';
  const int judged =
      HeldNodeLines(testing::ZipEntries(board_.Host("C:\\LOR\\1221TXT.001"))["DOWNLOAD.OLD"]);
  ASSERT_EQ(0, node.Wait()) << node.Output();
  // What reached the old file, which the node held, after the first run.
  const int waitingAfterFirst = HeldNodeLines(WaitingForTheNextRun());
  const int second = PurgeNow("second-run");
  const DosNodeTally tally = ExpectEveryLineOnce(lines, 2);
  std::cout << "[ dos node ] held open, " << (run.pace == HeldPace::kFast ? "fast" : "slow")
            << ", purge "
            << (run.at == PurgeAt::kWhileItWrites ? "while it writes" : "just before its close")
            << ": " << lines << " lines written; the first run (exit " << first << ") began "
            << (openPiece ? "on a piece of a line" : "at a line end") << " with "
            << HeldNodeLines(before) << " node lines in, judged " << judged
            << " into its archive, left " << HeldNodeLines(afterFirst) << " in the log"
            << (keptPiece ? " ending in a line in progress" : "") << " and " << waitingAfterFirst
            << " reached the old file after it; after the second run (exit " << second << ") "
            << tally.inLog << " in the log, " << tally.inArchives << " in the archives, "
            << tally.strangers << " strangers, " << tally.wrong << " lost or doubled\n";
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldOpenDosNodeTest,
                         ::testing::Values(HeldRun{HeldPace::kFast, PurgeAt::kWhileItWrites},
                                           HeldRun{HeldPace::kFast, PurgeAt::kJustBeforeItsClose},
                                           HeldRun{HeldPace::kSlow, PurgeAt::kWhileItWrites},
                                           HeldRun{HeldPace::kSlow, PurgeAt::kJustBeforeItsClose}),
                         [](const auto& info) {
                           return std::string(info.param.pace == HeldPace::kFast ? "Fast"
                                                                                 : "Slow") +
                                  (info.param.at == PurgeAt::kWhileItWrites ? "WhileItWrites"
                                                                            : "JustBeforeItsClose");
                         });

// A node that opens the log, writes one line at its end and closes it, as fast as it can,
// while purges run one after the other: the late lines of each purge never land inside the
// line the node is writing into the new log.
TEST_F(DosNodeTest, ANodeOpeningTheLogForEachLineWhilePurgesRunLeavesEveryLineWholeAndOnce) {
  if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  constexpr uint16_t kLines = 6000;
  constexpr int kPurges = 4;
  board_.Write("C:\\LINES.COM", DosNodeProgram(kLines, 0, std::nullopt));
  DosBoxNode node(board_, "LINES.COM");
  if (!AwaitNode()) GTEST_SKIP() << "dosbox did not start headless:\n" << node.Output();
  std::vector<int> during;
  for (int i = 0; i < kPurges; ++i) {
    PurgeNow("run-" + std::to_string(i + 1));
    during.push_back(HeldNodeLines(ReadHostFile(LogHost())));
  }
  ASSERT_EQ(0, node.Wait()) << node.Output();
  PurgeNow("last-run");
  const DosNodeTally tally = ExpectEveryLineOnce(kLines, kPurges + 1);
  std::cout << "[ dos node ] open, write, close: " << kLines << " lines written, node lines in the"
            << " log after each of " << kPurges << " purges while it wrote:";
  for (int n : during) std::cout << " " << n;
  std::cout << "; after one more: " << tally.inLog << " in the log, " << tally.inArchives
            << " in the archives, " << tally.strangers << " strangers, " << tally.wrong
            << " lost or doubled\n";
}

// ---- A DOS node that writes its caller records in pieces -----------------------------------

// A DOS program that appends the 64-byte records of `records` to PCB\MAIN\CALLER1, each in two
// writes: its first `cut` bytes, `pause` rounds of a busy loop (about 40 ms each), the rest.
// Held open (hold): one open for all of them, as a node that keeps its log open for a
// session, with a seek where it stands after each piece (DOSBox passes the writes of a file
// held open on to the host in flushes of 4096 bytes, and at a seek); per write: an open, a
// seek to the end, the write and a close for every piece.
std::string DosRecordPieces(const std::string& records, uint16_t cut, uint16_t pause, bool hold) {
  DosCode c;
  auto open = [&] { EmitOpenAtEnd(c); };
  auto close = [&] { EmitClose(c); };
  auto piece = [&](uint16_t length) {
    if (!hold) open();
    c.Bytes({0xB4, 0x40, 0xB9}), c.Word(length);  // mov ah, 40h; mov cx, length
    c.Bytes({0x89, 0xF2, 0xCD, 0x21});            // mov dx, si; int 21h
    if (hold) {
      c.Bytes({0xB8, 0x01, 0x42, 0x31, 0xC9});  // mov ax, 4201h; xor cx, cx
      c.Bytes({0x31, 0xD2, 0xCD, 0x21});        // xor dx, dx; int 21h: where it stands
    }
    if (!hold) close();
    c.Bytes({0x81, 0xC6}), c.Word(length);  // add si, length
  };
  if (hold) open();
  c.Bytes({0xBE}), c.Address("data");         // mov si, data
  c.Bytes({0x8B, 0x3E}), c.Address("count");  // mov di, [count]
  c.Label("next");
  piece(cut);
  c.Bytes({0x8B, 0x2E}), c.Address("pause");  // mov bp, [pause]
  c.Label("loop");
  c.Bytes({0x85, 0xED}), c.Jump(0x74, "loop-done");  // test bp, bp; jz done
  c.Bytes({0xB9, 0xFF, 0xFF, 0xE2, 0xFE});           // mov cx, FFFFh; loop $
  c.Bytes({0x4D}), c.Jump(0xEB, "loop");             // dec bp; jmp loop
  c.Label("loop-done");
  piece(static_cast<uint16_t>(testing::kCallerRecordBytes - cut));
  c.Bytes({0x4F, 0x74, 0x03});  // dec di; jz over the jump
  c.JumpBack("next");
  if (hold) close();
  c.Bytes({0xB8, 0x00, 0x4C, 0xCD, 0x21});  // mov ax, 4C00h; int 21h
  c.Label("fail");
  c.Bytes({0xB8, 0x01, 0x4C, 0xCD, 0x21});  // mov ax, 4C01h; int 21h
  c.Label("count"), c.Word(static_cast<uint16_t>(records.size() / testing::kCallerRecordBytes));
  c.Label("pause"), c.Word(pause);
  c.Label("name"), c.Text("PCB\\MAIN\\CALLER1"), c.Bytes({0});
  c.Label("data"), c.Text(records);
  return c.Finish();
}

class DosRecordPiecesTest : public LiveWriterTest, public ::testing::WithParamInterface<bool> {};

// A node that opens the log for each piece holds nothing between them: its purges run on the
// real clock, as the node does, so that the carry-over's time limit (in which a piece that
// nobody holds or finishes is taken for one that nothing will finish) is the real one.
testing::PurgeProcessOptions PurgeClock(bool hold) { return {hold ? 20u : 1u, "", ""}; }

// The node writes each record of its calls in two pieces (30 bytes, then 34 about half a
// second later); purges run while the log ends in half a record. The piece is carried as it
// is and completed by its rest, from the old file or the new log: after the run that follows
// the node's end every record is whole, each of the node's records is exactly once, in its
// call, in order, and the board's records are where their dates send them.
TEST_P(DosRecordPiecesTest, AHalfRecordAtThePurgeIsCompletedByItsRest) {
  if (!HaveDosBox()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  const bool hold = GetParam();
  const std::string S = testing::CallerSeparator();
  std::string original = S;
  for (int i = 0; i < 20; ++i) {
    original += testing::CallBlock(i % 2 ? "01-15-26" : "12-20-26", "RAY COOK", 1, {"Minutes"});
  }
  board_.Write(BoardFixture::kCallerLog, original);
  std::string records;
  for (int call = 0; call < 2; ++call) {
    const std::string n = std::to_string(call);
    records += testing::CallerRecord("12-20-26 (12:32) (2) DOS NODE" + n + " (G) JACKSON, TN") +
               testing::CallerRecord("      Call " + n + " record 2") +
               testing::CallerRecord("      Call " + n + " record 3") + S;
  }
  board_.Write("C:\\PIECES.COM", DosRecordPieces(records, 30, 12, hold));
  const std::string logHost = board_.Host(BoardFixture::kCallerLog);
  DosBoxNode node(board_, "PIECES.COM");
  // The log as the last purge left it (or as it was before the first) ends at a record's end;
  // the node has written half of one when it no longer does.
  auto endsInHalfARecord = [&] { return !ReadHostFile(logHost).ends_with("\r\n"); };
  int purges = 0, halves = 0;
  for (int tries = 0; tries < 4; ++tries) {
    bool half = false;
    for (int i = 0; i < 5000 && !(half = endsInHalfARecord()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!half) break;
    ++halves;
    const std::string output = board_.root() + "/run-" + std::to_string(++purges) + ".txt";
    PurgeProcess purge(board_.Env().Entries(), {"/CallDays:1:30"}, output, PurgeClock(hold));
    EXPECT_EQ(kExitPurged, purge.Wait()) << ReadHostFile(output);
  }
  if (halves == 0) GTEST_SKIP() << "dosbox did not start headless:\n" << node.Output();
  ASSERT_EQ(0, node.Wait()) << node.Output();
  {
    const std::string output = board_.root() + "/last-run.txt";
    PurgeProcess purge(board_.Env().Entries(), {"/CallDays:1:30"}, output, PurgeClock(hold));
    EXPECT_EQ(kExitPurged, purge.Wait()) << ReadHostFile(output);
  }
  // The log, then the archives: every record whole; the node's calls whole and once, in
  // order; the board's recent calls in the log, its old ones archived.
  const std::string log = ReadHostFile(logHost);
  std::string archived;
  for (int n = 1; n <= purges + 1; ++n) {
    for (const auto& [name, bytes] :
         testing::ZipEntries(board_.Host("C:\\LOR\\1221LOG.00" + std::to_string(n)))) {
      archived += bytes;
    }
  }
  for (const std::string* file : {&log, static_cast<const std::string*>(&archived)}) {
    for (std::size_t at = 0; at < file->size(); at += testing::kCallerRecordBytes) {
      const std::string record = file->substr(at, testing::kCallerRecordBytes);
      EXPECT_TRUE(record.size() == testing::kCallerRecordBytes && record.ends_with("\r\n"))
          << "a torn record at " << at << ": " << record;
      if (HasFailure()) break;
    }
  }
  EXPECT_NE(std::string::npos, log.find(records)) << "the node's calls, whole and in order";
  EXPECT_EQ(log.find(records), log.rfind(records.substr(0, testing::kCallerRecordBytes)));
  EXPECT_EQ(std::string::npos, archived.find("DOS NODE"));
  std::cout << "[ dos node ] caller records in two pieces, " << (hold ? "held open" : "per write")
            << ": " << purges << " purges while the log ended in half a record\n";
}

INSTANTIATE_TEST_SUITE_P(Opens, DosRecordPiecesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "HeldOpen" : "PerWrite"; });

// ---- A forked writer as the node ------------------------------------------------------------

using WriteMode = testing::AppendingNode::WriteMode;

// Appends node lines, one open-write-close each, until told to stop; then reports how many.
class ForkedNode : public testing::AppendingNode {
 public:
  ForkedNode(const std::string& path, WriteMode mode)
      : AppendingNode(
            path, [](int i) { return NodeLine(i) + "\r\n"; }, mode,
            std::chrono::microseconds(200)) {}
};

class ForkedNodeTest : public LiveWriterTest, public ::testing::WithParamInterface<WriteMode> {};

TEST_P(ForkedNodeTest, NodeWritingDuringThePurgeLosesNoLine) {
  ForkedNode node(LogHost(), GetParam());
  ASSERT_TRUE(AwaitNode());
  PurgeWhileTheNodeWrites();
  // A few lines more into the new log.
  const auto more = fs::file_size(LogHost()) + 500;
  for (int i = 0; i < 20000 && fs::file_size(LogHost()) < more; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const NodeTally tally = ExpectEveryLineOnce(node.Stop());
  EXPECT_GT(tally.judgedIntoArchive, 0) << "no line arrived during the scan";
  EXPECT_GT(tally.oldInLog, 0) << "no line arrived after the scan";
}

INSTANTIATE_TEST_SUITE_P(Modes, ForkedNodeTest,
                         ::testing::Values(WriteMode::kAppend, WriteMode::kSeekToEnd),
                         [](const auto& info) {
                           return info.param == WriteMode::kAppend ? "Append" : "SeekToEnd";
                         });

}  // namespace
}  // namespace lorvant
