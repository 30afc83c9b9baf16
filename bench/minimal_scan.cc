// The least a scan can do on one thread, as a reference for lorpurge's own: the log read in
// 1 MiB blocks, each line (Download.txt) or 64-byte record (caller log) found with memchr,
// its date compared with a cut date, and the line appended to one of two files, written in
// 1 MiB blocks. No panel, no account, no checks, no CRC, no flush.
//
//   lorvant_minimal_scan download|caller YYYYMMDD LOG KEPT PURGED
//
// Download.txt: a line is purged when its third comma field, MM-DD-YYYY, is before the cut.
// Caller log: a record that starts with a date MM-DD-YY starts a block, purged when that date
// (20YY) is before the cut; the records after it go with it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;

class Output {
 public:
  explicit Output(const char* path)
      : fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), bytes_(kBlock) {}
  ~Output() {
    Flush();
    if (fd_ >= 0) ::close(fd_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool ok() const { return fd_ >= 0; }
  void Append(const char* p, std::size_t n) {
    if (used_ + n > bytes_.size()) Flush();
    std::memcpy(bytes_.data() + used_, p, n);
    used_ += n;
  }
  void Flush() {
    for (std::size_t done = 0; done < used_;) {
      const ssize_t n = ::write(fd_, bytes_.data() + done, used_ - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  std::vector<char> bytes_;
  std::size_t used_ = 0;
};

// A date MM-DD-YYYY (Download.txt) or MM-DD-YY (caller log, 20YY) before the cut, YYYYMMDD:
// eight bytes compared at once.
bool BeforeCut(const char key[8], const char* cut) { return std::memcmp(key, cut, 8) < 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The judge of one line or record.
class Judge {
 public:
  Judge(bool caller, const char* cut) : caller_(caller), cut_(cut) {}

  bool Purged(const char* line, std::size_t n) {
    return caller_ ? CallerPurged(line, n) : DownloadLinePurged(line, n);
  }

 private:
  bool DownloadLinePurged(const char* line, std::size_t n) {
    const char* end = line + n;
    const char* c1 = static_cast<const char*>(std::memchr(line, ',', n));
    const char* c2 =
        c1 ? static_cast<const char*>(std::memchr(c1 + 1, ',', end - c1 - 1)) : nullptr;
    const char* c3 =
        c2 ? static_cast<const char*>(std::memchr(c2 + 1, ',', end - c2 - 1)) : nullptr;
    if (c3 == nullptr) return false;
    if (c3 - c2 - 1 < 10) return false;
    const char* d = c2 + 1;
    const char key[8] = {d[6], d[7], d[8], d[9], d[0], d[1], d[3], d[4]};
    return BeforeCut(key, cut_);
  }

  bool CallerPurged(const char* record, std::size_t n) {
    if (n >= 8 && IsDigit(record[0]) && record[2] == '-' && record[5] == '-') {
      const char key[8] = {'2',       '0',       record[6], record[7],
                           record[0], record[1], record[3], record[4]};
      purged_ = BeforeCut(key, cut_);
    }
    return purged_;
  }

  const bool caller_;
  const char* const cut_;
  bool purged_ = false;  // of the caller log's block under way
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || std::strlen(argv[2]) != 8) {
    std::fprintf(stderr, "usage: lorvant_minimal_scan download|caller YYYYMMDD LOG KEPT PURGED\n");
    return 2;
  }
  const bool caller = std::strcmp(argv[1], "caller") == 0;
  Judge judge(caller, argv[2]);
  const int in = ::open(argv[3], O_RDONLY | O_CLOEXEC);
  Output kept(argv[4]), purged(argv[5]);
  if (in < 0 || !kept.ok() || !purged.ok()) {
    std::perror("lorvant_minimal_scan");
    return 1;
  }
  std::vector<char> buffer(kBlock);
  std::size_t held = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data() + held, buffer.size() - held);
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
    const char* p = buffer.data();
    const char* const end = p + held;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const char* next = static_cast<const char*>(lf) + 1;
      const std::size_t n = static_cast<std::size_t>(next - p);
      (judge.Purged(p, n) ? purged : kept).Append(p, n);
      p = next;
    }
    held = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, held);
  }
  ::close(in);
  return 0;
}
