#include "restore/restore_merge.h"

#include <climits>
#include <cstring>

#include "scan/call_judge.h"
#include "scan/download_judge.h"

namespace lorvant {
namespace {

constexpr int64_t kNoKey = INT64_MIN;

// The digits of text as a number, -1 unless it is all digits (and not empty).
int64_t Digits(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Field n (from 0) of text split at separator, without blanks around it.
std::string_view Field(std::string_view text, char separator, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t cut = text.find(separator);
    if (cut == std::string_view::npos) return {};
    text.remove_prefix(cut + 1);
  }
  text = text.substr(0, text.find(separator));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Word n (from 0) of text split at runs of blanks.
std::string_view Word(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0;; ++i) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return {};
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (i == n) return text.substr(at, end - at);
    at = end;
  }
}

int64_t DownloadKey(std::string_view line) {
  std::string scratch;
  const std::string_view date = DownloadDate(Field(line, ',', kDateField), scratch);
  return DateTimeKey(date, Field(line, ',', kDateField + 1));
}

int64_t CallKey(std::string_view text, std::string_view today) {
  std::string scratch;
  std::string_view time = Word(text, 1);
  if (time.size() >= 2 && time.front() == '(' && time.back() == ')') {
    time = time.substr(1, time.size() - 2);
  }
  const std::string_view word = Word(text, 0);
  if (word.size() != 8 && word.size() != 10) return -1;
  return DateTimeKey(CallDate(word, today, scratch), time);
}

// A line whose date cannot be read stays behind the one before it.
void AddUnit(RestoreSplit& split, std::string_view bytes, int64_t key) {
  if (key < 0) key = split.units.empty() ? kNoKey : split.units.back().key;
  split.units.push_back({bytes, key});
}

// Records outside any call (and a call whose date cannot be read) stay in front of the call
// that followed them in their file, or behind the last one where none did.
void KeyByNextCall(std::vector<RestoreUnit>& units) {
  int64_t next = -1;
  for (auto it = units.rbegin(); it != units.rend(); ++it) {
    if (it->key < 0) {
      it->key = next;
    } else {
      next = it->key;
    }
  }
  int64_t before = kNoKey;
  for (RestoreUnit& unit : units) {
    if (unit.key < 0) unit.key = before;
    before = unit.key;
  }
}

RestoreSplit SplitLines(std::string_view text) {
  RestoreSplit split;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) break;  // a line still being written
    const std::string_view line = text.substr(at, lf + 1 - at);
    AddUnit(split, line, DownloadKey(line));
    ++split.entries;
    at = lf + 1;
    split.consumed = at;
  }
  return split;
}

// The length of the record at the start of rest, as the purge's reader cuts it: up to the
// first CR LF within the record length, else the record length; 0 for a short piece without
// its end (a record still being written).
std::size_t RecordLength(std::string_view rest) {
  const std::size_t window = std::min(rest.size(), kCallerRecordSize);
  for (std::size_t i = 1; i < window; ++i) {
    if (rest[i] == '\n' && rest[i - 1] == '\r') return i + 1;
  }
  return rest.size() >= kCallerRecordSize ? kCallerRecordSize : 0;
}

// whole: a last short record counts as complete (an archive is written whole).
RestoreSplit SplitRecords(std::string_view text, std::string_view today, bool isLog) {
  RestoreSplit split;
  std::size_t at = 0;
  std::size_t unitStart = 0;
  bool inBlock = false, inStray = false, headDone = !isLog;
  int64_t blockKey = -1;
  auto closeStray = [&](std::size_t end) {
    if (!inStray) return;
    split.units.push_back({text.substr(unitStart, end - unitStart), -1});
    inStray = false;
    split.consumed = end;
  };
  while (at < text.size()) {
    std::size_t length = RecordLength(text.substr(at));
    if (length == 0) {
      if (isLog) break;
      length = text.size() - at;
    }
    const std::string_view record = text.substr(at, length);
    const RecordKind kind = ClassifyRecord(RecordText(record));
    if (!headDone) {
      if (kind != RecordKind::kDated) {
        at += length;
        split.head = text.substr(0, at);
        split.consumed = at;
        continue;
      }
      headDone = true;
    }
    if (!inBlock && kind == RecordKind::kDated) {
      closeStray(at);
      inBlock = true;
      unitStart = at;
      blockKey = CallKey(RecordText(record), today);
    } else if (!inBlock && !inStray) {
      inStray = true;
      unitStart = at;
    }
    at += length;
    if (inBlock && kind == RecordKind::kSeparator) {
      split.units.push_back({text.substr(unitStart, at - unitStart), blockKey});
      ++split.entries;
      inBlock = false;
      split.consumed = at;
    }
  }
  if (inStray) {
    // Records outside a call at the log's end may be a call's beginning still being written.
    if (!isLog) closeStray(at);
  } else if (inBlock && !isLog) {
    split.units.push_back({text.substr(unitStart, at - unitStart), blockKey});
    ++split.entries;
    split.consumed = at;
  }
  KeyByNextCall(split.units);
  return split;
}

}  // namespace

int64_t DateTimeKey(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') return -1;
  const int64_t month = Digits(date.substr(0, 2)), day = Digits(date.substr(3, 2));
  const int64_t year = Digits(date.substr(6));
  if (time.size() < 5 || time[2] != ':') return -1;
  const int64_t hour = Digits(time.substr(0, 2)), minute = Digits(time.substr(3, 2));
  if (month < 0 || day < 0 || year < 0 || hour < 0 || minute < 0) return -1;
  return (((year * 100 + month) * 100 + day) * 100 + hour) * 100 + minute;
}

RestoreSplit SplitLogForRestore(std::string_view log, RestoreKind kind, std::string_view today) {
  if (kind == RestoreKind::kDownloadList) return SplitLines(log);
  return SplitRecords(log, today, true);
}

RestoreSplit SplitArchiveForRestore(std::string_view entry, RestoreKind kind,
                                    std::string_view today) {
  if (kind == RestoreKind::kDownloadList) {
    RestoreSplit split = SplitLines(entry);
    // The purge ends every line it writes; a last piece without one is still an entry.
    if (split.consumed < entry.size()) {
      AddUnit(split, entry.substr(split.consumed), DownloadKey(entry.substr(split.consumed)));
      ++split.entries;
      split.consumed = entry.size();
    }
    return split;
  }
  const std::size_t first = RecordLength(entry);
  if (first > 0 && ClassifyRecord(RecordText(entry.substr(0, first))) == RecordKind::kSeparator) {
    RestoreSplit split = SplitRecords(entry.substr(first), today, false);
    split.consumed += first;
    return split;
  }
  return SplitRecords(entry, today, false);
}

std::string LastRecordCompletion(std::string_view entry) {
  std::size_t at = 0;
  while (at < entry.size()) {
    const std::size_t length = RecordLength(entry.substr(at));
    if (length == 0) return RecordCompletion(entry.substr(at));
    at += length;
  }
  return {};
}

std::vector<RestoreUnit> MergeUnits(const std::vector<RestoreUnit>& a,
                                    const std::vector<RestoreUnit>& b) {
  std::vector<RestoreUnit> merged;
  merged.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (b[j].key < a[i].key) {
      merged.push_back(b[j++]);
    } else {
      merged.push_back(a[i++]);
    }
  }
  merged.insert(merged.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
  merged.insert(merged.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
  return merged;
}

std::string MergeForRestore(const RestoreSplit& log, const std::vector<RestoreUnit>& archived) {
  std::string out(log.head);
  for (const RestoreUnit& unit : MergeUnits(log.units, archived)) out.append(unit.bytes);
  return out;
}

}  // namespace lorvant
