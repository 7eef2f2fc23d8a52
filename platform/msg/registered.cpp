// Registered window messages. Ids are kept in a per-user registry file in the
// runtime folder, so every cooperating process gets the same id for a name.
// The first free id from a hash of the name is taken, so two processes that
// cannot reach the file still agree as long as their names do not collide.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "platform/msg/window.h"
#include "platform/text.h"

namespace {

std::wstring Folded(const wchar_t* name) {
  std::wstring s(name);
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

UINT HashStart(const std::wstring& folded) {
  std::uint32_t h = 2166136261u;
  for (wchar_t c : folded) {
    h ^= static_cast<std::uint32_t>(c);
    h *= 16777619u;
  }
  return WM_REGISTERED_FIRST + (h % (WM_REGISTERED_LAST - WM_REGISTERED_FIRST + 1));
}

std::string RegistryPath() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) return {};
  return std::string(dir) + "/zelmora-window-messages";
}

// Lines "<hex id> <utf-8 name>"; malformed lines are ignored.
void ParseRegistry(const std::string& text, std::map<std::wstring, UINT>& by_name, std::set<UINT>& used) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    std::string hex = line.substr(0, space);
    char* end = nullptr;
    unsigned long id = std::strtoul(hex.c_str(), &end, 16);
    if (!end || *end || id < WM_REGISTERED_FIRST || id > WM_REGISTERED_LAST) continue;
    std::wstring name = platform::FromUtf8(line.substr(space + 1));
    if (name.empty() || used.count(static_cast<UINT>(id)) || by_name.count(name)) continue;
    by_name[name] = static_cast<UINT>(id);
    used.insert(static_cast<UINT>(id));
  }
}

UINT FirstFree(const std::wstring& folded, const std::set<UINT>& used) {
  UINT id = HashStart(folded);
  for (UINT n = 0; n <= WM_REGISTERED_LAST - WM_REGISTERED_FIRST; ++n) {
    if (!used.count(id)) return id;
    id = id == WM_REGISTERED_LAST ? WM_REGISTERED_FIRST : id + 1;
  }
  return 0;
}

// Looks the name up in (or adds it to) the shared file; 0 when the file is unusable.
UINT FromSharedRegistry(const std::wstring& folded) {
  std::string path = RegistryPath();
  if (path.empty()) return 0;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  UINT id = 0;
  struct stat st {};
  if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid()) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    std::map<std::wstring, UINT> by_name;
    std::set<UINT> used;
    ParseRegistry(text, by_name, used);
    auto it = by_name.find(folded);
    if (it != by_name.end()) {
      id = it->second;
    } else {
      id = FirstFree(folded, used);
      if (id) {
        char head[16];
        snprintf(head, sizeof head, "%X ", id);
        std::string line =
            (text.empty() || text.back() == '\n' ? "" : "\n") + std::string(head) + platform::ToUtf8(folded) + "\n";
        if (lseek(fd, 0, SEEK_END) < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
          id = 0;
      }
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  return id;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) return 0;
  static std::mutex mutex;
  static std::map<std::wstring, UINT> cache;
  std::wstring folded = Folded(name);
  // Line breaks would corrupt the shared file; such names only get the hash id.
  bool storable = folded.find_first_of(L"\r\n") == std::wstring::npos;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(folded);
  if (it != cache.end()) return it->second;
  UINT id = storable ? FromSharedRegistry(folded) : 0;
  if (!id) id = HashStart(folded);
  cache[folded] = id;
  return id;
}
