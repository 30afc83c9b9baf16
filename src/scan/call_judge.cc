/*
 * Cuts caller-log records down to their text, tells separators and dated records from the rest,
 * and decides whether the call that a dated record starts is purged. The judge splits the text
 * into words, completes the first to a full date, takes its age, and then tests either that age or
 * the name joined from later words. Its words, name and scratch string live on from one call to
 * the next.
 */
#include "scan/call_judge.h"

#include <algorithm>
#include <string>

#include "calendar/date.h"

namespace lorvant {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// "(12:32)"
bool IsTimeWord(std::string_view word) {
  return word.size() == 7 && word[0] == '(' && IsDigit(word[1]) && IsDigit(word[2]) &&
         word[3] == ':' && IsDigit(word[4]) && IsDigit(word[5]) && word[6] == ')';
}

// "(3)", the node the call came in on
bool IsNodeWord(std::string_view word) {
  // The length test must come first: it turns "()" away and keeps size() - 2 from wrapping on
  // shorter words.
  return word.size() >= 3 && word.front() == '(' && word.back() == ')' &&
         AllDigits(word.substr(1, word.size() - 2));
}

}  // namespace

std::string_view RecordText(std::string_view record) {
  // A whole record is cut by position, without a look at its line end; only a shorter one has LF
  // and then CR taken off.
  if (record.size() >= kCallerRecordSize) return record.substr(0, kCallerTextSize);
  if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
  if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
  return record.substr(0, kCallerTextSize);
}

RecordKind ClassifyRecord(std::string_view text) {
  // Most records start with something else than "*": one compare tells them.
  if (text.size() == kCallerTextSize && text[0] == '*' &&
      text == SeparatorRecord().substr(0, kCallerTextSize)) {
    return RecordKind::kSeparator;
  }
  // The length test guards text[5]. Digits are not checked, so "  -  -" counts as dated too.
  if (text.size() > 5 && text[2] == '-' && text[5] == '-') return RecordKind::kDated;
  return RecordKind::kOther;
}

std::string_view SeparatorRecord() {
  // Being static, the string outlives the call, so the returned view stays valid.
  static const std::string kSeparator = std::string(kCallerTextSize, '*') + "\r\n";
  return kSeparator;
}

std::string RecordCompletion(std::string_view record) {
  if (record.size() >= kCallerRecordSize || record.ends_with("\r\n")) return "";
  // A record of 21 bytes gets 41 blanks and CR LF, 64 in all. The min keeps the subtraction from
  // wrapping at 63 bytes.
  std::string completion(kCallerTextSize - std::min(record.size(), kCallerTextSize), ' ');
  // A record cut after its CR has only the LF to go.
  completion.append(record.size() > kCallerTextSize ? "\n" : "\r\n");
  return completion;
}

// The result is a view of either word or scratch, so it holds only while both stay unchanged.
std::string_view CallDate(std::string_view word, std::string_view today, std::string& scratch) {
  if (word.size() == 10 && AllDigits(word.substr(6))) return word;
  if (word.size() == 8 && AllDigits(word.substr(6))) {
    scratch.assign(word.substr(0, 6)).append(std::to_string(NearestCenturyYear(word, today)));
    return scratch;
  }
  // Anything else gets today's century in front of its last two characters, and the
  // calendar makes of it what it can.
  const std::size_t cut = word.size() >= 2 ? word.size() - 2 : 0;
  // In 2026, "9-6-93" becomes "9-6-2093" and "1" becomes "201".
  scratch.assign(word.substr(0, cut));
  scratch.append(today.substr(6, 2));
  scratch.append(word.substr(cut));
  return scratch;
}

void CallerName(const KeptFields& words, std::string& out) {
  const bool noNodeWord = IsTimeWord(words[1]) && !IsNodeWord(words[2]);
  const std::size_t first = noNodeWord ? 2 : 3;
  out.assign(words[first]).append(" ").append(words[first + 1]);
}

// words_ reads criterion_ after the move into it, so criterion_ must stay declared first. The name
// needs words 0 to 4; the other modes need the date alone.
CallJudge::CallJudge(PurgeCriterion criterion)
    : criterion_(std::move(criterion)),
      words_(criterion_.purgeMode == PurgeMode::kByName
                 ? KeptFields(' ', kCallerWords, {0, 1, 2, 3, 4})
                 : KeptFields(' ', kCallerWords, {0})) {}

bool CallJudge::operator()(std::string_view text, std::string_view today) {
  words_.Split(text);
  const std::string_view date = words_[0];
  // The age is taken before the mode is looked at, so a date the calendar refuses stops a purge by
  // name as well.
  const int64_t age = ages_.Age(
      date, today, [&] { return distance_.Days(CallDate(date, today, scratch_), today); });
  switch (criterion_.purgeMode) {
    case PurgeMode::kByDays:
      // A call exactly daysToKeep days old stays.
      return age > criterion_.daysToKeep;
    case PurgeMode::kByName:
      CallerName(words_, name_);
      return NameMatches(name_, criterion_.name);
    case PurgeMode::kByFile:
      break;  // the caller log names no files
  }
  return false;
}

}  // namespace lorvant
