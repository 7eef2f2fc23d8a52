#include "shell/SaveStatus.h"

#include <atomic>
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

struct Notice {
  std::string path;
  std::string kept;
  bool active = false;
  bool writtenBack = false;  // its own write-back landed
  bool found = false;        // found unreadable, not seen changed by another program
  bool told = false;         // a found one, on the standard error
};

struct State {
  std::mutex lock;
  std::vector<Failure> failures;
  Notice notice;
  HWND hwnd = nullptr;
  UINT message = 0;
};

State& Shared() {
  static State state;
  return state;
}

// Whether a landed write ends the notice: the first one after the write-back.
bool EndsNotice(Notice& n, const std::string& path) {
  if (!n.active) return false;
  // One found at a start stays until its file is written again: the first
  // write after it is its replacement.
  if (n.found && path != n.path) return false;
  if (!n.writtenBack && path == n.path) {
    n.writtenBack = true;
    return false;
  }
  if (!n.writtenBack) return false;
  n.active = false;
  return true;
}

std::wstring Text(const wchar_t* key, const wchar_t* fallback) {
  const std::wstring text = DuiLib::CResourceManager::GetInstance()->GetText(key);
  return text == key ? fallback : text;
}

void OnKept(const std::string& path, const std::string& kept) {
  State& s = Shared();
  HWND hwnd = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.notice = {path, kept, true, false, true, false};
    hwnd = s.hwnd;
    message = s.message;
  }
  if (hwnd) PostMessageW(hwnd, message, 0, 0);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the program uses in place of a file it could not read.
std::wstring Instead(const std::string& path) {
  if (EndsWith(path, ".Shoot")) return Text(L"save_instead_recoil", L"the default recoil pattern is used");
  if (EndsWith(path, "KeyLayout.json")) return Text(L"save_instead_layout", L"each device's keys are learnt again");
  if (EndsWith(path, ".mac")) return Text(L"save_instead_macro", L"the macro is empty until it is recorded again");
  if (EndsWith(path, ".Json") || EndsWith(path, ".json")) {
    return Text(L"save_instead_defaults", L"the default settings are used");
  }
  if (EndsWith(path, ".ini") || EndsWith(path, ".config"))
    return Text(L"save_instead_list", L"the list was made again");
  return Text(L"save_instead_other", L"the file was made again");
}

void OnWrite(const std::string& path, int error) {
  State& s = Shared();
  HWND hwnd = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.failures.begin();
    while (it != s.failures.end() && it->path != path) ++it;
    if (error == platform::kWriteAbandoned) {
      // Still told until the next save that works: nothing retries it.
      if (it != s.failures.end()) it->abandoned = true;
      return;
    }
    if (error == 0) {
      const bool ended = EndsNotice(s.notice, path);
      if (s.failures.empty() && !ended) return;
      if (it != s.failures.end()) s.failures.erase(it);
      std::erase_if(s.failures, [](const Failure& f) { return f.abandoned; });
    } else {
      // Told once: the same file failing again for the same reason is no news.
      if (it != s.failures.end() && it->error == error) {
        it->abandoned = false;
        return;
      }
      if (it != s.failures.end()) s.failures.erase(it);
      s.failures.push_back({path, error, false, false});
    }
    hwnd = s.hwnd;
    message = s.message;
  }
  if (hwnd) PostMessageW(hwnd, message, 0, 0);
}

std::wstring Replace(std::wstring text, const wchar_t* mark, const std::wstring& value) {
  const size_t at = text.find(mark);
  if (at != std::wstring::npos) text.replace(at, std::wcslen(mark), value);
  return text;
}

}  // namespace

void Install(HWND hwnd, UINT message) {
  {
    std::lock_guard<std::mutex> hold(Shared().lock);
    Shared().hwnd = hwnd;
    Shared().message = message;
  }
  platform::SetWriteObserver(OnWrite);
  platform::SetKeptObserver(OnKept);
}

void Uninstall(HWND hwnd) {
  std::lock_guard<std::mutex> hold(Shared().lock);
  if (Shared().hwnd != hwnd) return;
  platform::SetWriteObserver(nullptr);
  platform::SetKeptObserver(nullptr);
  Shared().hwnd = nullptr;
  Shared().failures.clear();
  Shared().notice = Notice();
}

std::vector<Failure> Failures() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  return Shared().failures;
}

std::vector<Failure> TakeUntold() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  std::vector<Failure> untold;
  for (Failure& f : Shared().failures) {
    if (!f.told) untold.push_back(f);
    f.told = true;
  }
  return untold;
}

void Damaged(const std::string& path, const std::string& kept) {
  HWND hwnd = nullptr;
  UINT message = 0;
  {
    std::lock_guard<std::mutex> hold(Shared().lock);
    Shared().notice = {path, kept, true, false, false, true};
    hwnd = Shared().hwnd;
    message = Shared().message;
  }
  if (kept.empty()) {
    std::fprintf(stderr, "zelmora: %s was damaged by another program; your settings were written back\n", path.c_str());
  } else {
    std::fprintf(stderr,
                 "zelmora: %s was damaged by another program; it was kept as %s and your settings written back\n",
                 path.c_str(), kept.c_str());
  }
  std::fflush(stderr);
  if (hwnd) PostMessageW(hwnd, message, 0, 0);
}

std::wstring TakeUntoldFound() {
  std::lock_guard<std::mutex> hold(Shared().lock);
  Notice& n = Shared().notice;
  if (!n.active || !n.found || n.told) return {};
  n.told = true;
  return platform::FromUtf8(n.path + " could not be read; it was kept as " + n.kept);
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
  if (longest < 12 || shown.size() - name <= longest) return shown;
  // The middle of a long name gives way; its start and its kind stay.
  const size_t tail = longest - 7;
  return shown.substr(0, name + 6) + L"\u2026" + shown.substr(shown.size() - tail);
}

// The copy lies beside the file: at the shortest its folder goes too.
std::wstring KeptName(const std::string& kept, size_t longest) {
  std::wstring shown = ShownPath(kept, longest);
  const size_t slash = shown.rfind(L'/');
  return longest <= 12 && slash != std::wstring::npos ? shown.substr(slash + 1) : shown;
}

std::wstring EndWaitLine(const std::string& path) {
  return Replace(Text(L"save_end_wait_text", L"Ending once %file is saved: the disk is still writing it."), L"%file",
                 ShownPath(path));
}

std::wstring EndQuestion(const std::string& path, int error) {
  std::wstring text =
      Text(L"save_end_question_text", L"%file could not be saved (%reason). Try again, or end without saving it?");
  text = Replace(text, L"%file", ShownPath(path));
  return Replace(text, L"%reason", ReasonText(error));
}

std::wstring StatusLine(size_t longest) {
  const std::vector<Failure> failures = Failures();
  if (!failures.empty()) {
    const Failure& last = failures.back();
    std::wstring text = Text(L"save_failed_text", L"Not saved: %file (%reason).");
    text = Replace(text, L"%file", ShownPath(last.path, longest));
    return Replace(text, L"%reason", ReasonText(last.error));
  }
  Notice notice;
  {
    std::lock_guard<std::mutex> hold(Shared().lock);
    notice = Shared().notice;
  }
  if (!notice.active) return {};
  if (notice.found) {
    std::wstring text =
        Text(L"save_found_damaged_text", L"%file could not be read; it was kept as %kept and %instead.");
    text = Replace(text, L"%file", ShownPath(notice.path, longest));
    text = Replace(text, L"%kept", KeptName(notice.kept, longest));
    return Replace(text, L"%instead", Instead(notice.path));
  }
  std::wstring text =
      notice.kept.empty()
          ? Text(L"save_damaged_text", L"%file was damaged by another program; your settings were written back.")
          : Text(L"save_damaged_kept_text",
                 L"%file was damaged by another program; it was kept as %kept and your settings written back.");
  text = Replace(text, L"%file", ShownPath(notice.path, longest));
  return Replace(text, L"%kept", KeptName(notice.kept, longest));
}

}  // namespace savestatus
