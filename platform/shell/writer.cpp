#include "platform/shell/writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/debug.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr int kRetryMs = 3000;

struct Op {
  // kKeep moves what the file holds aside (MoveAside) before what follows.
  enum Kind { kWrite, kRemove, kKeep } kind = kWrite;
  std::string data;
  KeptCall kept;                // kKeep: told where the file went
  bool blankIsNothing = false;  // kKeep: a blank file is left as it is
  WriteTicket ticket = 0;
  bool busy = false;    // the writer works on it now
  bool failed = false;  // it failed; it waits for the next try
  bool retry = true;    // in the program's own folders: due until it lands
  bool told = false;    // its failure was told to the write observer
};

struct File {
  std::deque<Op> ops;  // in the order handed over
  WriteTicket order = 0;
};

struct Landed {
  WriteTicket ticket = 0;
  bool removed = false;
  FileStamp stamp;
};

// "a//b" and "a/./b" name one file.
std::string Key(const std::string& path) {
  std::string key;
  key.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && !key.empty() && key.back() == '/') continue;
    if (path[i] == '.' && !key.empty() && key.back() == '/' && i + 1 < path.size() && path[i + 1] == '/') {
      ++i;
      continue;
    }
    key += path[i];
  }
  return key;
}

constexpr char kJournalHead[] = "zelmora pending saves 1\n";
constexpr std::size_t kJournalMax = std::size_t{256} << 20;

struct Kept {
  std::string path;
  bool removed = false;
  std::string data;
  bool keepFirst = false;  // what the disk holds is kept aside before
  bool keepOnly = false;   // nothing but that keeping
};

// One entry a line of sizes and the bytes after it: contents are any bytes.
std::string JournalText(const std::vector<Kept>& kept) {
  std::string text = kJournalHead;
  for (const Kept& k : kept) {
    if (k.keepFirst || k.keepOnly) text += "k " + std::to_string(k.path.size()) + "\n" + k.path + "\n";
    if (k.keepOnly) continue;
    if (k.removed) {
      text += "r " + std::to_string(k.path.size()) + "\n" + k.path + "\n";
    } else {
      text +=
          "w " + std::to_string(k.path.size()) + " " + std::to_string(k.data.size()) + "\n" + k.path + k.data + "\n";
    }
  }
  return text;
}

bool ReadSize(const std::string& text, size_t* at, char end, size_t* size) {
  size_t n = 0;
  size_t digits = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && digits < 12) {
    n = n * 10 + static_cast<size_t>(text[*at] - '0');
    ++*at;
    ++digits;
  }
  if (digits == 0 || *at >= text.size() || text[*at] != end) return false;
  ++*at;
  *size = n;
  return true;
}

bool ParseJournal(const std::string& text, std::vector<Kept>* kept) {
  const std::string head = kJournalHead;
  if (text.compare(0, head.size(), head) != 0) return false;
  size_t at = head.size();
  std::string keep;  // the file a "k" line named, for the entry after it
  while (at < text.size()) {
    Kept k;
    const char kind = text[at];
    if ((kind != 'w' && kind != 'r' && kind != 'k') || at + 1 >= text.size() || text[at + 1] != ' ') return false;
    at += 2;
    k.removed = kind == 'r';
    size_t path_size = 0;
    size_t data_size = 0;
    if (!ReadSize(text, &at, kind == 'w' ? ' ' : '\n', &path_size)) return false;
    if (kind == 'w' && !ReadSize(text, &at, '\n', &data_size)) return false;
    if (path_size == 0 || text.size() - at < path_size + data_size + 1) return false;
    k.path = text.substr(at, path_size);
    k.data = text.substr(at + path_size, data_size);
    at += path_size + data_size;
    if (text[at++] != '\n') return false;
    // A keeping goes with the entry of its own file right after it, if any.
    const bool first = !keep.empty() && kind != 'k' && keep == k.path;
    if (!keep.empty() && !first) {
      Kept only;
      only.path = std::move(keep);
      only.keepOnly = true;
      kept->push_back(std::move(only));
    }
    keep.clear();
    if (kind == 'k') {
      keep = std::move(k.path);
      continue;
    }
    k.keepFirst = first;
    kept->push_back(std::move(k));
  }
  if (!keep.empty()) {
    Kept only;
    only.path = std::move(keep);
    only.keepOnly = true;
    kept->push_back(std::move(only));
  }
  return true;
}

// A regular file of nothing but white space, or "null": nothing worth keeping.
bool IsBlank(const std::string& path) {
  // The disk's own bytes: a read through the writer would find what waits.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes(4096, '\0');
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 4096) n = read(fd, bytes.data(), bytes.size());
  close(fd);
  if (n < 0) return false;
  bytes.resize(static_cast<size_t>(n));
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return true;
  return bytes.compare(first, bytes.find_last_not_of(" \t\r\n") - first + 1, "null") == 0;
}

class Writer {
 public:
  ~Writer() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  WriteTicket Hand(const std::string& path, Op op) {
    const std::string key = Key(path);
    WriteTicket ticket = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      ticket = op.ticket = ++next_;
      op.retry = IsInOwnFolders(key);
      File& f = files_[key];
      if (f.ops.empty()) f.order = ticket;
      // What waits and is not under way is replaced: only the newest counts.
      // A keeping is never replaced nor replaces: what it moves is the file
      // as it stands between what came before and what comes after.
      if (!f.ops.empty() && !f.ops.back().busy && f.ops.back().kind != Op::kKeep && op.kind != Op::kKeep)
        f.ops.back() = std::move(op);
      else f.ops.push_back(std::move(op));
      // A save that is handed over may find the disk taking writes again.
      ClearFailed();
      if (!inline_ && !thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    UpdateCopy();
    if (inline_) Drain();
    else wake_.notify_all();
    return ticket;
  }

  Waiting WaitingFor(const std::string& path, std::string* data) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = files_.find(Key(path));
    if (it == files_.end()) return Waiting::kNothing;
    const Op& last = it->second.ops.back();
    if (last.kind != Op::kWrite) return Waiting::kRemoved;
    if (data) *data = last.data;
    return Waiting::kContent;
  }

  bool IsStillOurs(const std::string& path, WriteTicket ticket) {
    const std::string key = Key(path);
    Landed landed;
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto it = files_.find(key);
      if (it != files_.end()) return it->second.ops.back().ticket == ticket;
      const auto done = landed_.find(key);
      if (done == landed_.end() || done->second.ticket != ticket) return false;
      landed = done->second;
    }
    FileStamp now;
    const bool there = StampFile(key, &now);
    return landed.removed ? !there : there && now == landed.stamp;
  }

  WriteTicket LastTicket(const std::string& path) {
    const std::string key = Key(path);
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = files_.find(key);
    if (it != files_.end()) return it->second.ops.back().ticket;
    const auto done = landed_.find(key);
    return done == landed_.end() ? 0 : done->second.ticket;
  }

  std::vector<std::string> Due() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::pair<WriteTicket, std::string>> due;
    for (const auto& [path, f] : files_) due.emplace_back(f.order, path);
    std::sort(due.begin(), due.end());
    std::vector<std::string> paths;
    for (auto& [order, path] : due) paths.push_back(std::move(path));
    return paths;
  }

  bool AnyFailed() {
    std::lock_guard<std::mutex> hold(lock_);
    return AnyFailedLocked();
  }

  void Retry() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ClearFailed();
    }
    if (inline_) Drain();
    else wake_.notify_all();
  }

  std::vector<std::string> Flush(int bound_ms) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      small_first_ = true;
    }
    Retry();
    WaitIdle(bound_ms);
    return Due();
  }

  std::vector<std::string> DropFailed(const std::vector<std::string>& paths) {
    std::set<std::string> named;
    for (const std::string& path : paths) named.insert(Key(path));
    std::vector<std::string> dropped;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto it = files_.begin(); it != files_.end();) {
        const Op& head = it->second.ops.front();
        if (named.count(it->first) && !head.busy) {
          dropped.push_back(it->first);
          it = files_.erase(it);
        } else {
          ++it;
        }
      }
    }
    UpdateCopy();
    for (const std::string& path : dropped) AbandonWrite(path);
    return dropped;
  }

  bool UnderWay() {
    std::lock_guard<std::mutex> hold(lock_);
    return busy_;
  }

  bool Keep(const std::string& journal, std::vector<std::string>* paths) {
    std::lock_guard<std::mutex> keeping(journal_lock_);
    std::vector<Kept> kept;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // This journal holds all that an adopted one held: that one's own
      // removal is no longer the writer's to do.
      journals_.clear();
      ++journal_generation_;
      kept = DueLocked();
    }
    if (paths) {
      paths->clear();
      for (const Kept& k : kept) paths->push_back(k.path);
    }
    if (kept.empty()) return RemoveFile(journal);
    return WriteStateFile(journal, JournalText(kept), true);
  }

  KeptSavesTaken HandOverKept(const std::string& journal, bool remove_when_landed) {
    KeptSavesTaken result;
    std::string text;
    const FileRead read = ReadRegularFile(journal, kJournalMax, text);
    if (read == FileRead::kMissing) return result;
    std::vector<Kept> kept;
    // Set aside whatever it is, so that it is told once and not at every start.
    auto setAside = [&](const std::string& why) {
      result.problem = why;
      if (!MoveAside(journal, &result.kept)) result.kept.clear();
    };
    if (read != FileRead::kOk) {
      setAside(read == FileRead::kNotRegular ? "it is not a file"
               : read == FileRead::kTooLarge ? "it is larger than any journal of the program"
                                             : "it cannot be read");
      return result;
    }
    if (!ParseJournal(text, &kept)) {
      setAside("it does not read as the program's journal");
      return result;
    }
    const std::string own = Key(journal);
    std::set<std::string> files;
    for (Kept& k : kept) {
      std::string key;
      if (!IsOwnSave(Key(k.path), &key) || key == own) {
        result.refused.push_back(k.path);
        continue;
      }
      if (k.keepFirst || k.keepOnly) {
        Op keep;
        keep.kind = Op::kKeep;
        Hand(key, std::move(keep));
      }
      files.insert(key);
      result.taken.push_back(key);
      if (k.keepOnly) continue;
      Op op;
      op.kind = k.removed ? Op::kRemove : Op::kWrite;
      op.data = std::move(k.data);
      Hand(key, std::move(op));
    }
    if (!result.refused.empty()) {
      // What it held for other files stays there, for the user to look at.
      setAside("it names files that are not the program's own saves");
      return result;
    }
    if (!remove_when_landed) return result;
    std::lock_guard<std::mutex> hold(lock_);
    if (JournalDueLocked(files)) journals_[own] = std::move(files);
    else RemoveFile(own);
    return result;
  }

  void KeepCopy(const std::string& path) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      copy_ = path;
      ++copy_generation_;
    }
    UpdateCopy();
  }

  std::vector<std::string> End(int bound_ms) {
    Flush(bound_ms);
    std::thread thread;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = false;
      small_first_ = false;
    }
    return Due();
  }

  bool WaitIdle(int limit_ms) {
    std::unique_lock<std::mutex> hold(lock_);
    return idle_.wait_for(hold, std::chrono::milliseconds(limit_ms), [this] { return !busy_ && !NextLocked(); });
  }

  void SetInline(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    inline_ = on;
  }
  void Forget() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return !busy_; });
    files_.clear();
    landed_.clear();
    journals_.clear();
    small_first_ = false;
    copy_.clear();
  }
  void SetRetryPeriod(int ms) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      retry_ms_ = ms;
    }
    wake_.notify_all();
  }

 private:
  bool AnyFailedLocked() const {
    for (const auto& [path, f] : files_)
      if (f.ops.front().failed) return true;
    return false;
  }
  void ClearFailed() {
    for (auto& [path, f] : files_) f.ops.front().failed = false;
  }

  // Each file's newest state that waits, in the order handed over, with
  // each keeping still due before it; the program's own files only, as a
  // file the user chose is tried once.
  std::vector<Kept> DueLocked() {
    std::vector<std::pair<WriteTicket, std::string>> due;
    for (const auto& [path, f] : files_)
      if (f.ops.front().retry) due.emplace_back(f.order, path);
    std::sort(due.begin(), due.end());
    std::vector<Kept> kept;
    for (const auto& [order, path] : due) {
      const std::deque<Op>& ops = files_[path].ops;
      const Op& last = ops.back();
      Kept k{path, last.kind == Op::kRemove, last.data};
      k.keepOnly = last.kind == Op::kKeep;
      k.keepFirst =
          !k.keepOnly && std::any_of(ops.begin(), ops.end(), [](const Op& op) { return op.kind == Op::kKeep; });
      kept.push_back(std::move(k));
    }
    return kept;
  }

  // Writes the running copy afresh after a change of what waits: in memory,
  // no sync, so a kill at any moment leaves each save either landed or in it.
  // Copies are written in the order of the changes they show.
  void UpdateCopy() {
    std::lock_guard<std::mutex> keeping(copy_lock_);
    std::string path;
    std::string text;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (copy_.empty()) return;
      path = copy_;
      const std::vector<Kept> kept = DueLocked();
      if (!kept.empty()) text = JournalText(kept);
      if (copy_written_generation_ == copy_generation_ && text == copy_text_) return;
      copy_written_generation_ = copy_generation_;
    }
    const bool ok = text.empty() ? RemoveFile(path) : WriteStateFile(path, text, false);
    if (!ok && !copy_failed_) {
      OutputDebugStringW((L"the saves' running copy " + FromUtf8(path) + L" cannot be written: " +
                          FromUtf8(std::strerror(errno)) + L"\n")
                             .c_str());
    }
    copy_failed_ = !ok;
    // One not written is tried again at the next change.
    copy_text_ = ok ? std::move(text) : std::string(1, '\0');
  }

  // Whether a file of an adopted journal still waits.
  bool JournalDueLocked(const std::set<std::string>& files) const {
    for (const std::string& path : files)
      if (files_.count(path)) return true;
    return false;
  }

  // The file whose turn it is: the first handed over (the smallest while
  // the end flushes) whose next step is not under way and did not just fail.
  File* NextLocked(std::string* path = nullptr) {
    File* next = nullptr;
    for (auto& [key, f] : files_) {
      const Op& head = f.ops.front();
      if (head.busy || head.failed) continue;
      if (next) {
        const size_t size = head.data.size();
        const size_t best = next->ops.front().data.size();
        const bool before = small_first_ && size != best ? size < best : f.order < next->order;
        if (!before) continue;
      }
      next = &f;
      if (path) *path = key;
    }
    return next;
  }

  // Runs one step; false when none is ready.
  bool Step(std::unique_lock<std::mutex>& hold) {
    std::string path;
    File* f = NextLocked(&path);
    if (!f) return false;
    Op& op = f->ops.front();
    op.busy = busy_ = true;
    const Op::Kind kind = op.kind;
    const std::string data = op.data;
    const KeptCall kept = op.kept;
    const bool blankIsNothing = op.blankIsNothing;
    const bool told = op.told;
    hold.unlock();
    FileStamp stamp;
    int error = 0;
    if (kind == Op::kWrite) {
      if (!WriteFileAtomic(path, data, &stamp)) error = LastWriteError();
    } else if (kind == Op::kRemove) {
      if (!RemoveFile(path)) {
        error = errno;
        TellWriteObserver(path, error);
      }
    } else {
      std::string target;
      // Nothing there is nothing to keep: what follows may land.
      if (!(blankIsNothing && IsBlank(path)) && !MoveAside(path, &target) && errno != ENOENT) error = errno;
      if (error != 0) {
        TellWriteObserver(path, error);
      } else {
        if (told) TellWriteObserver(path, 0);
        // Told while the file's next step waits behind this one.
        if (kept) kept(target);
      }
    }
    hold.lock();
    busy_ = false;
    File& done = files_[path];
    Op& ran = done.ops.front();
    ran.busy = false;
    if (error == 0) {
      landed_[path] = {ran.ticket, kind == Op::kRemove, stamp};
      done.ops.pop_front();
      if (done.ops.empty()) files_.erase(path);
      hold.unlock();
      UpdateCopy();
      hold.lock();
      // The disk took a write: what failed may land now too.
      ClearFailed();
      // An adopted journal whose files are all on the disk now goes.
      std::vector<std::string> landed;
      for (auto it = journals_.begin(); it != journals_.end();) {
        if (JournalDueLocked(it->second)) {
          ++it;
        } else {
          landed.push_back(it->first);
          it = journals_.erase(it);
        }
      }
      if (!landed.empty()) {
        const int generation = journal_generation_;
        hold.unlock();
        {
          std::lock_guard<std::mutex> keeping(journal_lock_);
          std::lock_guard<std::mutex> again(lock_);
          // Unless the end wrote a journal of its own meanwhile.
          if (generation == journal_generation_)
            for (const std::string& journal : landed) RemoveFile(journal);
        }
        hold.lock();
      }
    } else if (ran.retry) {
      ran.failed = true;
      ran.told = ran.told || kind == Op::kKeep;
    } else if (kind == Op::kKeep) {
      // What would have replaced a file the user chose that could not be
      // kept never lands over it.
      files_.erase(path);
      hold.unlock();
      AbandonWrite(path);
      hold.lock();
    } else {
      // A file the user chose is tried once; the failure is told.
      done.ops.pop_front();
      if (done.ops.empty()) files_.erase(path);
      hold.unlock();
      AbandonWrite(path);
      hold.lock();
    }
    idle_.notify_all();
    return true;
  }

  void Drain() {
    std::unique_lock<std::mutex> hold(lock_);
    while (Step(hold)) {}
    idle_.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
      if (Step(hold)) continue;
      idle_.notify_all();
      if (AnyFailedLocked()) {
        // A disk that refused writes is asked again now and then.
        if (!wake_.wait_for(hold, std::chrono::milliseconds(retry_ms_), [this] { return stop_ || NextLocked(); }))
          ClearFailed();
      } else {
        wake_.wait(hold, [this] { return stop_ || NextLocked(); });
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<std::string, File> files_;
  std::map<std::string, Landed> landed_;
  // The adopted journals and their files, each removed once those landed; journal_lock_
  // keeps its removal and the writing of a new one apart.
  std::mutex journal_lock_;
  std::map<std::string, std::set<std::string>> journals_;
  int journal_generation_ = 0;
  // The running copy of what waits (empty: none kept), and which change of
  // what waits it was last written for.
  std::mutex copy_lock_;
  std::string copy_;
  int copy_generation_ = 0;
  int copy_written_generation_ = -1;  // under both locks
  std::string copy_text_;             // what it holds, under copy_lock_
  bool copy_failed_ = false;          // under copy_lock_
  bool small_first_ = false;          // from the end's first flush on
  WriteTicket next_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  bool inline_ = false;
  int retry_ms_ = kRetryMs;
  std::thread thread_;
};

Writer& TheWriter() {
  static Writer writer;
  return writer;
}

}  // namespace

WriteTicket WriteFileLater(const std::string& native_path, std::string data) {
  Op op;
  op.kind = Op::kWrite;
  op.data = std::move(data);
  return TheWriter().Hand(native_path, std::move(op));
}

WriteTicket KeepFileLater(const std::string& native_path, KeptCall kept, bool blank_is_nothing) {
  Op op;
  op.kind = Op::kKeep;
  op.kept = std::move(kept);
  op.blankIsNothing = blank_is_nothing;
  return TheWriter().Hand(native_path, std::move(op));
}

WriteTicket RemoveFileLater(const std::string& native_path) {
  Op op;
  op.kind = Op::kRemove;
  return TheWriter().Hand(native_path, std::move(op));
}

Waiting WaitingFor(const std::string& native_path, std::string* data) {
  return TheWriter().WaitingFor(native_path, data);
}

bool IsStillOurs(const std::string& native_path, WriteTicket ticket) {
  return ticket != 0 && TheWriter().IsStillOurs(native_path, ticket);
}

WriteTicket LastTicketFor(const std::string& native_path) { return TheWriter().LastTicket(native_path); }
std::vector<std::string> DueFiles() { return TheWriter().Due(); }
bool AnyFailed() { return TheWriter().AnyFailed(); }
void RetryDueWrites() { TheWriter().Retry(); }
std::vector<std::string> FlushWrites(int bound_ms) { return TheWriter().Flush(bound_ms); }
std::vector<std::string> EndWrites(int bound_ms) { return TheWriter().End(bound_ms); }
bool WriteUnderWay() { return TheWriter().UnderWay(); }
std::vector<std::string> DropFailedWrites(const std::vector<std::string>& paths) {
  return TheWriter().DropFailed(paths);
}
bool KeepDueWrites(const std::string& journal, std::vector<std::string>* kept) {
  return TheWriter().Keep(Key(journal), kept);
}
KeptSavesTaken HandOverKeptWrites(const std::string& journal, bool remove_when_landed) {
  return TheWriter().HandOverKept(journal, remove_when_landed);
}
void KeepRunningCopy(const std::string& native_path) { TheWriter().KeepCopy(Key(native_path)); }

namespace testing {
void SetWritesInline(bool inline_writes) { TheWriter().SetInline(inline_writes); }
bool WaitForWrites(int limit_ms) { return TheWriter().WaitIdle(limit_ms); }
void SetRetryPeriod(int ms) { TheWriter().SetRetryPeriod(ms); }
void ForgetWrites() { TheWriter().Forget(); }
}  // namespace testing

}  // namespace platform
