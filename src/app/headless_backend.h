// The screen of a run without a terminal (cron, a pipe, TERM unset or dumb): nothing is
// drawn, no key is ever pending, and a plain-text account goes to the output instead: every
// line the program reports (notices, status-line messages, error boxes) as it comes, and at
// the end the text of the final screen, so that the totals or the help panel can be read
// in a mail. The account is written in UTF-8 where the locale's character set is UTF-8, and
// in plain ASCII otherwise (a cron job runs in the C locale): frames as "+", "-" and "|".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "screen/backend.h"

namespace lorvant {

// CP437 text as UTF-8; control bytes, which would act on the reader's terminal, show as
// their CP437 glyphs.
std::string Cp437ToUtf8(std::string_view text);

// CP437 text in plain ASCII: frames as "+", "-" and "|", full blocks as "#", the shades as
// ".", ":" and "%", every other character that ASCII lacks (and every control byte) as "?".
std::string Cp437ToAscii(std::string_view text);

enum class AccountCharset { kUtf8, kAscii };

// The character set the locale of this process can show: UTF-8 or plain ASCII. Sets the
// process's LC_CTYPE from the environment.
AccountCharset CharsetOfLocale();

// The rows of the grid that hold something to read (rows of blanks, frame sides and shades
// alone, such as a panel's empty rows, are left out), each without its trailing blanks, in
// UTF-8 (or ASCII).
std::vector<std::string> ScreenText(const Grid& grid,
                                    AccountCharset charset = AccountCharset::kUtf8);

// The texts on the grid's rows without the frames, shades and blanks around them, in UTF-8:
// the words of the screen for a reader who cannot see it drawn.
std::vector<std::string> ScreenWords(const Grid& grid);

class HeadlessBackend : public ScreenBackend {
 public:
  // err (nullptr: none) gets the notices too, as "lorpurge: ..."; errIsOut says that it is
  // the same file as out (2>&1), so that each line is written there once.
  explicit HeadlessBackend(std::FILE* out, AccountCharset charset = AccountCharset::kUtf8,
                           std::FILE* err = nullptr, bool errIsOut = false)
      : out_(out), err_(err), errIsOut_(errIsOut), charset_(charset) {}

  void Show(const Grid&, bool) override {}
  bool UpdateDue() const override { return false; }  // the account shows no grid
  bool Watched() const override { return false; }    // the account is read afterwards, if at all
  std::optional<int> PollKey() override { return std::nullopt; }
  PointerState PollMouse() override { return {}; }
  void Bell() override {}
  // Prints the line without its leading and trailing blanks; a blank line prints nothing.
  void Report(std::string_view line) override;
  // Reported, and written to standard error unless that is the account's own file.
  void Notice(std::string_view line) override;
  bool WriteToStandardError(std::string_view line) override;
  // The child writes to the same output: what we printed must come first.
  void SuspendForChild() override { std::fflush(out_); }
  void ResumeAfterChild() override {}
  // Prints the final screen once, unless every line on it has been reported already.
  void Finish(const Grid& grid) override;
  void FinishPart(const Grid& grid, std::string_view summary) override;
  // The account's last line, after the final screen.
  void Summary(std::string_view line) override;

 private:
  bool AllReported(const Grid& grid) const;
  void PrintScreen(const Grid& grid);
  std::string Text(std::string_view cp437) const;

  void ErrorLine(std::string_view text);

  std::FILE* out_;
  std::FILE* err_;
  bool errIsOut_;
  AccountCharset charset_;
  std::unordered_set<std::string> toldOnErr_;  // CP437, trimmed
  std::unordered_set<std::string> reported_;   // CP437, trimmed
  bool finished_ = false;
};

}  // namespace lorvant
