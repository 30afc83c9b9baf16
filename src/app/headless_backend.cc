#include "app/headless_backend.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>

namespace lorvant {
namespace {

// Enough to remember every notice of a run; past it the final screen is simply printed.
constexpr std::size_t kMaxRememberedLines = 10000;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\0'; }

// Blanks, frame lines, shades and blocks: what surrounds a text on a panel row.
bool IsDecoration(char c) {
  auto b = static_cast<uint8_t>(c);
  return IsBlank(c) || (b >= 0xB0 && b <= 0xDF);
}

// What a row with nothing to read holds: blanks, the sides of a frame and shades (a
// panel's empty interior row, its shadow, the background).
bool IsEmptyRowCell(char c) {
  auto b = static_cast<uint8_t>(c);
  return IsBlank(c) || b == 0xB3 || b == 0xBA || (b >= 0xB0 && b <= 0xB2);
}

// A row that crosses a frame: its lines, corners or sides.
bool HasFrame(std::string_view row) {
  return std::any_of(row.begin(), row.end(), [](char c) {
    auto b = static_cast<uint8_t>(c);
    return b >= 0xB3 && b <= 0xDA;
  });
}

template <typename Pred>
std::string_view TrimBy(std::string_view text, Pred strip) {
  while (!text.empty() && strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimTrailing(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(c));
    // A table that leaves a control character as it is must not reach the reader's terminal.
    if (cp < 0x20 || cp == 0x7F) cp = U' ';
    AppendUtf8(out, cp);
  }
  return out;
}

namespace {

// The box-drawing characters of CP437 (0xB3 to 0xDA) in ASCII.
char BoxInAscii(uint8_t b) {
  if (b == 0xB3 || b == 0xBA) return '|';
  if (b == 0xC4 || b == 0xCD) return '-';
  return '+';
}

}  // namespace

std::string Cp437ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else if (b == 0x00 || b == 0xFF) {
      out += ' ';
    } else if (b >= 0xB3 && b <= 0xDA) {
      out += BoxInAscii(b);
    } else if (b >= 0xB0 && b <= 0xB2) {
      out += ".:%"[b - 0xB0];
    } else if (b >= 0xDB && b <= 0xDF) {
      out += '#';
    } else {
      out += '?';
    }
  }
  return out;
}

AccountCharset CharsetOfLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? AccountCharset::kUtf8
                                                                  : AccountCharset::kAscii;
}

std::vector<std::string> ScreenText(const Grid& grid, AccountCharset charset) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = grid.RowText(row);
    std::string_view kept = TrimTrailing(text);
    if (std::all_of(kept.begin(), kept.end(), IsEmptyRowCell)) continue;
    rows.push_back(charset == AccountCharset::kUtf8 ? Cp437ToUtf8(kept) : Cp437ToAscii(kept));
  }
  return rows;
}

std::vector<std::string> ScreenWords(const Grid& grid) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = grid.RowText(row);
    std::string_view content = TrimBy(text, IsDecoration);
    if (!content.empty()) rows.push_back(Cp437ToUtf8(content));
  }
  return rows;
}

void HeadlessBackend::Report(std::string_view line) {
  std::string_view text = TrimBy(line, IsBlank);
  if (text.empty()) return;
  // An error-log line that repeats a line of the account: the account has it already.
  constexpr std::string_view kLogPrefix = "LORVANT.ERR: ";
  if (text.substr(0, kLogPrefix.size()) == kLogPrefix &&
      reported_.contains(std::string(TrimBy(text.substr(kLogPrefix.size()), IsBlank)))) {
    return;
  }
  std::fprintf(out_, "%s\n", Text(text).c_str());
  std::fflush(out_);  // a cron mail or a pipe reader sees each line as it happens
  if (reported_.size() < kMaxRememberedLines) reported_.emplace(text);
}

void HeadlessBackend::Notice(std::string_view line) {
  Report(line);
  if (!errIsOut_) ErrorLine(TrimBy(line, IsBlank));
}

bool HeadlessBackend::WriteToStandardError(std::string_view line) {
  const std::string_view text = TrimBy(line, IsBlank);
  if (errIsOut_) {
    // The account holds it already, as it is or as the error log's line (whose indented
    // lines keep their indent after the prefix).
    const std::string asLogged(TrimBy("LORVANT.ERR: " + std::string(line), IsBlank));
    if (reported_.contains(std::string(text)) || reported_.contains(asLogged)) return true;
  }
  ErrorLine(text);
  return true;
}

void HeadlessBackend::ErrorLine(std::string_view text) {
  if (err_ == nullptr || text.empty()) return;
  if (!toldOnErr_.emplace(text).second) return;
  std::fflush(out_);  // in their order where both reach one reader
  std::fprintf(err_, "lorpurge: %s\n", Text(text).c_str());
  std::fflush(err_);
}

bool HeadlessBackend::AllReported(const Grid& grid) const {
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = grid.RowText(row);
    const std::string content(TrimBy(text, IsDecoration));
    if (!content.empty() && !reported_.contains(content) &&
        !reported_.contains("Error! " + content))
      return false;
  }
  return true;
}

void HeadlessBackend::Finish(const Grid& grid) {
  if (finished_) return;
  finished_ = true;
  PrintScreen(grid);
}

// The final screen's rows with something to read, but those the account holds already (a
// notice that stays on the screen, a line of an error box), each once.
void HeadlessBackend::PrintScreen(const Grid& grid) {
  if (AllReported(grid)) return;
  // A blank line sets the final screen apart from the lines reported before it.
  if (!reported_.empty()) std::fputs("\n", out_);
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::string text = grid.RowText(row);
    const std::string_view kept = TrimTrailing(text);
    if (std::all_of(kept.begin(), kept.end(), IsEmptyRowCell)) continue;
    // A row of a frame stays, so that the panel stays whole.
    const std::string content(TrimBy(text, IsDecoration));
    if (!content.empty() && !HasFrame(kept) &&
        (reported_.contains(content) || reported_.contains("Error! " + content)))
      continue;
    std::fprintf(out_, "%s\n", Text(kept).c_str());
  }
  std::fflush(out_);
}

void HeadlessBackend::FinishPart(const Grid& grid, std::string_view summary) {
  PrintScreen(grid);
  Summary(summary);
  // The next part's lines start afresh; the screen as it is now counts as given, so that the
  // end of the run does not print it again.
  reported_.clear();
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = grid.RowText(row);
    std::string_view content = TrimBy(text, IsDecoration);
    if (!content.empty()) reported_.emplace(content);
  }
  std::fputs("\n", out_);
  std::fflush(out_);
}

void HeadlessBackend::Summary(std::string_view line) {
  std::fprintf(out_, "%s\n", Text(line).c_str());
  std::fflush(out_);
}

std::string HeadlessBackend::Text(std::string_view cp437) const {
  return charset_ == AccountCharset::kUtf8 ? Cp437ToUtf8(cp437) : Cp437ToAscii(cp437);
}

}  // namespace lorvant
