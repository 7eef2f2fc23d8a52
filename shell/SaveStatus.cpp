/*
 * Gathers failed file writes and damaged files in one state shared by the whole process, and
 * builds the sentences that tell the user about them. Reports come in through the observers set by
 * Install or by direct calls such as Damaged; they change the lists under the lock, then post a
 * message to the installed window. Reading goes the other way: StatusLine turns the lists into
 * text, NoticeMsLeft says when to ask again, and the TakeUntold calls hand out what standard error
 * has not had yet. A failure goes when a write works, a notice also by age.
 */
#include "shell/SaveStatus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <utility>

#include "dui/UIResourceManager.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace savestatus {
namespace {

// A damaged file or journal, told for as long as a user can read it: until
// the next change lands, or kNoticeMs.
constexpr auto kNoticeMs = std::chrono::milliseconds(10000);

// The path is the identity of a notice. The reporting functions fill the fields their kind needs,
// and AddNotice stamps since, overwriting whatever was there.
struct Notice {
  enum Kind { kDamaged, kFound, kJournal, kUnfinished } kind = kDamaged;
  std::string path;
  std::string kept;
  std::string why;                   // kJournal: why it was not taken
  std::vector<std::string> refused;  // kJournal: the entries it refused
  bool heldWritten = false;          // kDamaged: the content the program held was written back
  bool told = false;                 // a found one, on the standard error
  std::chrono::steady_clock::time_point since;
};

// The lock guards all the other fields, because writes are reported on the writer's thread while
// the window reads from the UI thread.
struct State {
  std::mutex lock;
  std::vector<Failure> failures;
  std::vector<Notice> notices;  // oldest first, one a file
  HWND hwnd = nullptr;
  UINT message = 0;
};

// Built on the first call, which C++ runs once even when two threads arrive together, so a report
// made before Install already finds its lists.
State& Shared() {
  static State state;
  return state;
}

// Without a window nothing is posted, but the notice is already stored and appears when the status
// line is next built.
void Post(HWND hwnd, UINT message) {
  if (hwnd) PostMessageW(hwnd, message, 0, 0);
}

// The notice of the file takes the place of an older one of it.
void AddNotice(Notice n) {
  State& s = Shared();
  HWND hwnd = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    n.since = std::chrono::steady_clock::now();
    // This has to come before the push: the lambda compares against n.path, which the move hands
    // over to the list.
    std::erase_if(s.notices, [&](const Notice& old) { return old.path == n.path; });
    s.notices.push_back(std::move(n));
    hwnd = s.hwnd;
    message = s.message;
  }
  // Posted from copies after the lock is released, so the lock is not held across a call into the
  // window system.
  Post(hwnd, message);
}

// A landed write is the next change, ending the notices, unless it is what
// they are about: the file's replacement, its write-back, or what a device
// gave a profile made for it.
bool EndsNotices(std::vector<Notice>& notices, const std::string& path) {
  // The caller holds the lock. True means the list was cleared, which is how OnWrite knows that
  // the status line has changed.
  if (notices.empty()) return false;
  const std::string root = platform::NativePath(platform::LocalAppDataFolder() + L"/ZELMORA/");
  if (path.compare(0, root.size(), root) != 0) return false;
  // One match keeps the whole list: with notices about a.json and b.json, a landed write of a.json
  // clears neither, while one of c.json clears both.
  for (const Notice& n : notices)
    if (n.path == path) return false;
  notices.clear();
  return true;
}

void DropOldNotices(std::vector<Notice>& notices) {
  const auto now = std::chrono::steady_clock::now();
  // The steady clock keeps a change of the system time from stretching or cutting a notice's life.
  // An age of exactly kNoticeMs already counts as old.
  std::erase_if(notices, [&](const Notice& n) { return now - n.since >= kNoticeMs; });
}

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  // A lookup that gives back the key itself is taken as a missing text, and the English fallback
  // stands in.
  const std::wstring text = DuiLib::CResourceManager::GetInstance()->GetText(key);
  return text == key ? fallback : text;
}

void OnKept(const std::string& path, const std::string& kept) {
  Notice n;
  n.kind = Notice::kFound;
  n.path = path;
  n.kept = kept;
  AddNotice(std::move(n));
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the program uses in place of a file it could not read.
std::wstring Instead(const std::string& path) {
  // The first match wins, so KeyLayout.json must be tested before the general .json. The
  // comparison minds case: .Json and .json are two different kinds of file here.
  if (EndsWith(path, ".Shoot")) return Text(L"save_instead_recoil", L"the default recoil pattern is used");
  if (EndsWith(path, "KeyLayout.json")) return Text(L"save_instead_layout", L"each device's keys are learnt again");
  if (EndsWith(path, ".mac")) return Text(L"save_instead_macro", L"the macro is empty until it is recorded again");
  // A profile made for want of one takes what its device holds.
  if (EndsWith(path, ".Json")) return Text(L"save_instead_device", L"the settings the device holds are used");
  if (EndsWith(path, ".json")) {
    return Text(L"save_instead_defaults", L"the default settings are used");
  }
  if (EndsWith(path, ".ini") || EndsWith(path, ".config"))
    return Text(L"save_instead_list", L"the list was made again");
  return Text(L"save_instead_other", L"the file was made again");
}

// An error of 0 is a landed write, kWriteAbandoned a write given up, and other values an errno.
// The list holds at most one failure for a path, the newest last.
void OnWrite(const std::string& path, int error) {
  State& s = Shared();
  HWND hwnd = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.failures.begin();
    while (it != s.failures.end() && it->path != path) ++it;
    // Nothing is posted, since the status line reads the same as before. The flag only lets the
    // next successful write, of whatever file, remove the entry; a path that is not listed is
    // ignored.
    if (error == platform::kWriteAbandoned) {
      // Still told until the next save that works: nothing retries it.
      if (it != s.failures.end()) it->abandoned = true;
      return;
    }
    if (error == 0) {
      const bool ended = EndsNotices(s.notices, path);
      // EndsNotices has to run first, because clearing notices is by itself a reason to post. An
      // ordinary successful write with nothing listed leaves here without waking the window.
      if (s.failures.empty() && !ended) return;
      if (it != s.failures.end()) s.failures.erase(it);
      std::erase_if(s.failures, [](const Failure& f) { return f.abandoned; });
    } else {
      // Told once: the same file failing again for the same reason is no news.
      if (it != s.failures.end() && it->error == error) {
        // The file is being written again, so another file's success must no longer remove its
        // entry. The told flag stays as it is, which keeps standard error from repeating the
        // failure.
        it->abandoned = false;
        return;
      }
      // A different reason is news: a file that failed with ENOSPC and now fails with EACCES moves
      // to the end, where StatusLine looks, and starts untold so that TakeUntold hands it out
      // again.
      if (it != s.failures.end()) s.failures.erase(it);
      s.failures.push_back({path, error, false, false});
    }
    hwnd = s.hwnd;
    message = s.message;
  }
  if (hwnd) PostMessageW(hwnd, message, 0, 0);
}

std::wstring Replace(std::wstring text, const wchar_t* mark, const std::wstring& value) {
  // Only the first mark is replaced, and a text without it comes back unchanged, so a translation
  // may leave a mark out.
  const size_t at = text.find(mark);
  if (at != std::wstring::npos) text.replace(at, std::wcslen(mark), value);
  return text;
}

}  // namespace

void Install(HWND hwnd, UINT message) {
  {
    // The window is recorded before the observers are set, so that the first report already has
    // somewhere to post.
    std::lock_guard<std::mutex> hold(Shared().lock);
    Shared().hwnd = hwnd;
    Shared().message = message;
  }
  platform::SetWriteObserver(OnWrite);
  platform::SetKeptObserver(OnKept);
}

void Uninstall(HWND hwnd) {
  std::lock_guard<std::mutex> hold(Shared().lock);
  // A window that has been replaced by a later Install must not stop the watching for its
  // successor.
  if (Shared().hwnd != hwnd) return;
  platform::SetWriteObserver(nullptr);
  platform::SetKeptObserver(nullptr);
  Shared().hwnd = nullptr;
  Shared().failures.clear();
  Shared().notices.clear();
}

std::vector<Failure> Failures() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  return Shared().failures;
}

std::vector<Failure> TakeUntold() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  std::vector<Failure> untold;
  for (Failure& f : Shared().failures) {
    // Copied before the flag is set, so the returned entries still read as untold. They also stay
    // listed for the status line.
    if (!f.told) untold.push_back(f);
    f.told = true;
  }
  return untold;
}

void Damaged(const std::string& path, const std::string& kept, bool held) {
  Notice n;
  n.kind = Notice::kDamaged;
  n.path = path;
  n.kept = kept;
  n.heldWritten = held;
  AddNotice(std::move(n));
  const char* back = held ? "what the program held was written back" : "nothing of it could be written back";
  if (kept.empty()) {
    std::fprintf(stderr, "zelmora: %s was damaged by another program; %s\n", path.c_str(), back);
  } else {
    std::fprintf(stderr, "zelmora: %s was damaged by another program; it was kept as %s and %s\n", path.c_str(),
                 kept.c_str(), back);
  }
  std::fflush(stderr);
}

void JournalNotTaken(const std::string& journal, const std::string& why, const std::string& kept,
                     const std::vector<std::string>& refused) {
  Notice n;
  n.kind = Notice::kJournal;
  n.path = journal;
  n.kept = kept;
  n.why = why;
  n.refused = refused;
  n.told = true;
  if (kept.empty()) {
    std::fprintf(stderr, "zelmora: the saves kept by the last run (%s) were not taken: %s\n", journal.c_str(),
                 why.c_str());
  } else {
    std::fprintf(stderr, "zelmora: the saves kept by the last run (%s) were not taken: %s; it was kept as %s\n",
                 journal.c_str(), why.c_str(), kept.c_str());
  }
  std::fflush(stderr);
  AddNotice(std::move(n));
}

void JournalUnfinished(const std::string& temp, const std::string& kept) {
  Notice n;
  n.kind = Notice::kUnfinished;
  n.path = temp;
  n.kept = kept;
  n.told = true;
  std::fprintf(stderr,
               "zelmora: %s was left unfinished by a run that was ended while it wrote it; what it held was taken, "
               "and it was kept as %s\n",
               temp.c_str(), kept.c_str());
  std::fflush(stderr);
  AddNotice(std::move(n));
}

// Both where and keepError decide: a place without an error is the journal, a place with an error
// is a copy that lasts for this login session, and no place means the change is lost.
std::string KeptAtEndText(const std::string& path, bool endedAgain, const std::string& where, int keepError) {
  const char* why = endedAgain ? "the program was ended again before the disk took it" : "the disk did not take it";
  if (!where.empty() && keepError == 0) {
    return "zelmora: " + path + " was not saved (" + why + "); it is kept in " + where +
           " and saved at the next start\n";
  }
  if (!where.empty()) {
    return "zelmora: " + path + " was not saved (" + why + "); the journal could not be written (" +
           std::strerror(keepError) + "): it is kept in " + where +
           " and saved at the next start in this login session\n";
  }
  // A loss without an error code borrows ENOENT, since the system's text for 0 would describe a
  // success.
  return "zelmora: " + path + " was not saved (" + why + ") and could not be kept (" +
         std::strerror(keepError != 0 ? keepError : ENOENT) + "): the change is lost\n";
}

std::wstring TakeUntoldFound() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  std::wstring told;
  for (Notice& n : Shared().notices) {
    // Damaged and the journal functions print for themselves, so only found files are taken here.
    // Marking one told does not remove it from the status line.
    if (n.kind != Notice::kFound || n.told) continue;
    n.told = true;
    // The text begins without the prefix and ends without a line break; only the second and later
    // entries bring their own.
    if (!told.empty()) told += L"\nzelmora: ";
    told += platform::FromUtf8(n.path + " could not be read; it was kept as " + n.kept);
  }
  return told;
}

int NoticeMsLeft() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  DropOldNotices(Shared().notices);
  if (Shared().notices.empty()) return -1;
  const auto now = std::chrono::steady_clock::now();
  auto left = kNoticeMs;
  // The oldest notice decides: with notices 4 and 9 seconds old, 6000 and 1000 ms are left, and
  // the result is 1000.
  for (const Notice& n : Shared().notices)
    left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(n.since + kNoticeMs - now));
  // The cast cuts a remaining fraction of a millisecond to 0; raising it to 1 means a caller gets
  // either -1 or a positive wait.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

std::wstring ReasonText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return Text(L"save_reason_nospace", L"no space left on the disk");
    case EACCES:
    case EPERM:
      return Text(L"save_reason_denied", L"permission denied");
    case EROFS:
      return Text(L"save_reason_readonly", L"read-only file system");
    default:
      return platform::FromUtf8(std::strerror(error));
  }
}

std::wstring ShownPath(const std::string& path, size_t longest) {
  const std::string root = platform::NativePath(platform::LocalAppDataFolder() + L"/ZELMORA/");
  std::wstring shown = platform::FromUtf8(
      path.size() > root.size() && path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path);
  const size_t slash = shown.rfind(L'/');
  const size_t name = slash == std::wstring::npos ? 0 : slash + 1;
  // The limit counts the file name alone, not its folder. A limit below 12 is ignored, which also
  // keeps the unsigned subtraction below from wrapping.
  if (longest < 12 || shown.size() - name <= longest) return shown;
  // The middle of a long name gives way; its start and its kind stay.
  const size_t tail = longest - 7;
  // With longest 12 the tail is 5, so the 21 characters of abcdefghijklmnop.json become 6 from the
  // start, the ellipsis and .json, 12 in all.
  return shown.substr(0, name + 6) + L"\u2026" + shown.substr(shown.size() - tail);
}

// The copy lies beside the file: at the shortest its folder goes too.
std::wstring KeptName(const std::string& kept, size_t longest) {
  std::wstring shown = ShownPath(kept, longest);
  const size_t slash = shown.rfind(L'/');
  return longest <= 12 && slash != std::wstring::npos ? shown.substr(slash + 1) : shown;
}

namespace {

// The files named one after another, each in full.
std::wstring Listed(const std::vector<std::string>& paths) {
  std::wstring list;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Three files read as "a, b and c", two as "a and b"; the last joint comes from the language
    // texts.
    if (i > 0) list += i + 1 == paths.size() ? Text(L"save_list_last", L" and ") : std::wstring(L", ");
    list += ShownPath(paths[i]);
  }
  return list;
}

}  // namespace

std::wstring EndWaitLine(const std::vector<std::string>& paths) {
  return Replace(Text(L"save_end_wait_text", L"Ending once %file is saved: the disk is still writing it."), L"%file",
                 Listed(paths));
}

std::wstring EndQuestion(const std::vector<Failure>& failed) {
  std::vector<std::string> paths;
  std::wstring reasons;
  for (const Failure& f : failed) {
    paths.push_back(f.path);
    const std::wstring reason = ReasonText(f.error);
    // A reason already in the text is not repeated: two files out of space and one denied give "no
    // space left on the disk; permission denied".
    if (reasons.find(reason) == std::wstring::npos) reasons += (reasons.empty() ? L"" : L"; ") + reason;
  }
  std::wstring text =
      Text(L"save_end_question_text", L"%file could not be saved (%reason). Try again, or end without saving it?");
  text = Replace(text, L"%file", Listed(paths));
  return Replace(text, L"%reason", reasons);
}

namespace {

// The kind picks the sentence and fills the marks peculiar to it; the file and the kept copy are
// filled in at the end for all kinds, and a sentence without %kept passes through unchanged.
std::wstring NoticeText(const Notice& notice, size_t longest) {
  std::wstring text;
  switch (notice.kind) {
    case Notice::kFound:
      text = Text(L"save_found_damaged_text", L"%file could not be read; it was kept as %kept and %instead.");
      text = Replace(text, L"%instead", Instead(notice.path));
      break;
    case Notice::kDamaged:
      if (!notice.heldWritten) {
        text = Text(L"save_damaged_lost_text",
                    L"%file was damaged by another program; it was kept as %kept and %instead.");
        text = Replace(text, L"%instead", Instead(notice.path));
      } else if (notice.kept.empty()) {
        text = Text(L"save_damaged_text", L"%file was damaged by another program; your settings were written back.");
      } else {
        text = Text(L"save_damaged_kept_text",
                    L"%file was damaged by another program; it was kept as %kept and your settings written back.");
      }
      break;
    case Notice::kJournal:
      text = notice.kept.empty()
                 ? Text(L"save_journal_text", L"The saves kept by the last run were not taken (%reason).")
                 : Text(L"save_journal_kept_text",
                        L"The saves kept by the last run were not taken (%reason); they were kept as %kept.");
      {
        std::string why = notice.why;
        // The refused entries follow the reason: "too old" with entries a and b becomes "too old:
        // a, b".
        for (size_t i = 0; i < notice.refused.size(); ++i) why += (i == 0 ? ": " : ", ") + notice.refused[i];
        text = Replace(text, L"%reason", platform::FromUtf8(why));
      }
      break;
    case Notice::kUnfinished:
      text = Text(L"save_journal_unfinished_text",
                  L"A run that was ended left %file unfinished; what it held was taken, and it was kept as %kept.");
      break;
  }
  text = Replace(text, L"%file", ShownPath(notice.path, longest));
  return Replace(text, L"%kept", KeptName(notice.kept, longest));
}

}  // namespace

std::wstring StatusLine(size_t longest) {
  // Failures takes and releases the lock itself, so it must not be called with the lock held:
  // std::mutex cannot be locked twice by one thread. Any failure hides the notices until it is
  // gone.
  const std::vector<Failure> failures = Failures();
  if (!failures.empty()) {
    const Failure& last = failures.back();
    std::wstring text = Text(L"save_failed_text", L"Not saved: %file (%reason).");
    text = Replace(text, L"%file", ShownPath(last.path, longest));
    return Replace(text, L"%reason", ReasonText(last.error));
  }
  std::vector<Notice> notices;
  {
    std::lock_guard<std::mutex> hold(Shared().lock);
    DropOldNotices(Shared().notices);
    // Copied so that the texts are looked up and joined without holding up a writer's thread.
    notices = Shared().notices;
  }
  // Each told whole; where the line must be shortened, the older ones give
  // up all but their file's name, and the newest stays whole.
  std::wstring line;
  // With a limit and three notices, the line is the first two file names, each followed by a
  // semicolon, and then the third notice's whole sentence.
  for (size_t i = 0; i < notices.size(); ++i) {
    const bool newest = i + 1 == notices.size();
    if (!line.empty()) line += L" ";
    line +=
        newest || longest == SIZE_MAX ? NoticeText(notices[i], longest) : ShownPath(notices[i].path, longest) + L";";
  }
  return line;
}

}  // namespace savestatus
