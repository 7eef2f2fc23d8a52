#include "platform/shell/registry.h"

#include <json/json.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/debug.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/text.h"

struct HKEY__ {
  std::string path;  // lower-case UTF-8, "hkcu\\software\\zelmora"
};

namespace {

std::mutex& StoreMutex() {
  static std::mutex m;
  return m;
}

constexpr off_t kMaxStoreSize = 1 << 20;

std::string StorePath() { return platform::NativePath(platform::ConfigFolder() + L"/ZELMORA/registry.json"); }

std::string Lower(const std::wstring& w) {
  std::wstring l;
  for (wchar_t c : w) l += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return platform::ToUtf8(l);
}

std::string KeyPath(HKEY root, const wchar_t* sub) {
  std::string base;
  if (root == HKEY_CURRENT_USER) base = "hkcu";
  else if (root == HKEY_LOCAL_MACHINE) base = "hklm";
  else if (root) base = root->path;
  else return {};
  std::wstring s = sub ? sub : L"";
  for (auto& c : s)
    if (c == L'/') c = L'\\';
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  while (!s.empty() && s.front() == L'\\') s.erase(0, 1);
  return s.empty() ? base : base + "\\" + Lower(s);
}

void Say(const std::string& text) { OutputDebugStringW(platform::FromUtf8("registry: " + text + "\n").c_str()); }

// A value as this store writes it: {"type": number, "data": number or text}.
bool IsWellFormedValue(const Json::Value& v) {
  if (!v.isObject() || !v["type"].isUInt()) return false;
  const Json::Value& data = v["data"];
  return v["type"].asUInt() == REG_DWORD ? data.isUInt() : data.isString();
}

// Keeps the well-formed keys and values of a parsed store; false when anything
// had to be dropped.
bool KeepWellFormed(const Json::Value& parsed, Json::Value& store) {
  store = Json::Value(Json::objectValue);
  if (!parsed.isObject()) return false;
  bool whole = true;
  for (const auto& key : parsed.getMemberNames()) {
    const Json::Value& k = parsed[key];
    if (!k.isObject()) {
      whole = false;
      continue;
    }
    Json::Value& kept = store[key] = Json::Value(Json::objectValue);
    for (const auto& name : k.getMemberNames()) {
      if (IsWellFormedValue(k[name])) kept[name] = k[name];
      else whole = false;
    }
  }
  return whole;
}

// The store as last read or written, re-read only when the file changed under
// it (another process, or a test moving the configuration folder).
struct Cache {
  std::string path;
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  Json::Value store{Json::objectValue};
  // A file we could not read and could not set aside: never written over.
  bool keep_file = false;
  // The store as handed to the writer: the file's content while it waits
  // and once it landed, until the file changes.
  platform::WriteTicket ticket = 0;
  // The store last read whole or written, for this path.
  bool good = false;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // outlives every static user
  return *cache;
}

bool SameFile(const Cache& c, const std::string& path, const struct stat* st) {
  if (!c.valid || c.path != path) return false;
  if (c.ticket != 0) return platform::IsStillOurs(path, c.ticket);
  if (!st) return c.size < 0;
  return c.size == st->st_size && c.dev == st->st_dev && c.ino == st->st_ino && c.mtime.tv_sec == st->st_mtim.tv_sec &&
         c.mtime.tv_nsec == st->st_mtim.tv_nsec;
}

void Remember(Cache& c, const std::string& path) {
  struct stat st {};
  c.path = path;
  c.valid = true;
  c.ticket = 0;
  if (stat(path.c_str(), &st) == 0) {
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
  } else {
    c.size = -1;
  }
}

bool Save(Cache& c, Json::Value next);

// Reads the file into the cache. A file too large to be ours is renamed to a
// .bak and not read; a broken one is copied to a .bak and its readable keys kept.
void ReadStore(Cache& c, const std::string& path, const struct stat* st) {
  // What the program holds stands against a file another program damaged.
  const bool had = c.good && c.path == path;
  Json::Value held = c.store;
  c.store = Json::Value(Json::objectValue);
  c.keep_file = false;
  c.good = false;
  if (!st) {
    Remember(c, path);
    return;
  }
  if (st->st_size > kMaxStoreSize) {
    // Set aside by the writer, in order with the saves after it, never here.
    platform::KeepFileLater(path, [](const std::string& kept) {
      if (!kept.empty()) Say("the store is too large to be read; it was set aside as " + kept);
    });
    Remember(c, path);
    return;
  }
  std::string text;
  bool read = platform::ReadWholeFile(path, text);
  Json::Value parsed;
  bool parsed_ok = false;
  if (read) {
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(text);
    try {
      parsed_ok = Json::parseFromStream(b, in, &parsed, &errs);
    } catch (const std::exception&) {
      parsed_ok = false;  // nested deeper than the reader allows
    }
  }
  bool whole = parsed_ok && KeepWellFormed(parsed, c.store);
  c.good = whole;
  if (!whole && !read) {
    Say("the store could not be read; it is left unchanged");
    c.keep_file = true;
  } else if (!whole) {
    // Its bytes are set aside by the writer; what could be read of it, or
    // what the program held, takes its place after the move.
    platform::KeepFileLater(path, [](const std::string& kept) {
      if (!kept.empty()) Say("the store could not be read whole; it was kept as " + kept);
    });
  }
  Remember(c, path);
  if (!whole && !c.keep_file) {
    if (had) Say("the store was damaged by another program; what was set is written back");
    Save(c, had ? std::move(held) : c.store);
  }
}

// The cached store, checked against the file; call with StoreMutex held.
Cache& Load() {
  Cache& c = TheCache();
  std::string path = StorePath();
  struct stat st {};
  bool exists = stat(path.c_str(), &st) == 0;
  if (!SameFile(c, path, exists ? &st : nullptr)) ReadStore(c, path, exists ? &st : nullptr);
  return c;
}

// Hands next to the writer as the store, which the cache takes at once.
bool Save(Cache& c, Json::Value next) {
  if (c.keep_file) return false;
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  w["emitUTF8"] = true;
  c.ticket = platform::WriteFileLater(c.path, Json::writeString(w, next) + "\n");
  c.store = std::move(next);
  c.good = true;
  return true;
}

// The member of obj that names lower (a lower-case name) whatever its case,
// as the registry compares names: the program's own lower-case spelling
// first, then one written by hand ("UpdateServiceBase"); empty when none.
std::string StoredName(const Json::Value& obj, const std::string& lower) {
  if (!obj.isObject()) return {};
  if (obj.isMember(lower)) return lower;
  for (const auto& name : obj.getMemberNames()) {
    if (Lower(platform::FromUtf8(name)) == lower) return name;
  }
  return {};
}

// The spelling to write a name under: the stored one when it is there, so a
// file edited by hand keeps its names, else the lower-case one.
std::string NameToWrite(const Json::Value& obj, const std::string& lower) {
  std::string stored = StoredName(obj, lower);
  return stored.empty() ? lower : stored;
}

// The key's values, or null when the store has no such key.
const Json::Value* FindKey(const Cache& c, const std::string& path) {
  const std::string stored = StoredName(c.store, path);
  if (stored.empty()) return nullptr;
  const Json::Value& k = c.store[stored];
  return k.isObject() ? &k : nullptr;
}

// The value, or null when the key has no such value.
const Json::Value* FindValue(const Json::Value* key, const std::string& lower) {
  if (!key) return nullptr;
  const std::string stored = StoredName(*key, lower);
  return stored.empty() ? nullptr : &(*key)[stored];
}

bool IsRoot(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR sub_key, DWORD, DWORD, HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  std::string path = KeyPath(root, sub_key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(StoreMutex());
  Cache& c = Load();
  bool is_root = path == "hkcu" || path == "hklm";
  if (!is_root && !FindKey(c, path)) return ERROR_FILE_NOT_FOUND;
  *out = new HKEY__{path};
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* out, DWORD* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  std::string path = KeyPath(root, sub_key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(StoreMutex());
  Cache& c = Load();
  bool existed = FindKey(c, path) || path == "hkcu" || path == "hklm";
  if (!existed) {
    Json::Value next = c.store;
    next[path] = Json::Value(Json::objectValue);
    if (!Save(c, std::move(next))) return ERROR_ACCESS_DENIED;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *out = new HKEY__{path};
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  std::string path = IsRoot(key) ? KeyPath(key, nullptr) : key->path;
  std::string vname = Lower(name ? name : L"");
  std::lock_guard<std::mutex> lock(StoreMutex());
  const Json::Value* k = FindKey(Load(), path);
  const Json::Value* found = FindValue(k, vname);
  if (!found || !IsWellFormedValue(*found)) return ERROR_FILE_NOT_FOUND;
  const Json::Value& v = *found;
  DWORD t = v["type"].asUInt();
  if (type) *type = t;
  std::basic_string<BYTE> bytes;
  if (t == REG_DWORD) {
    DWORD d = v["data"].asUInt();
    bytes.assign(reinterpret_cast<BYTE*>(&d), sizeof d);
  } else if (t == REG_SZ) {
    std::wstring w = platform::FromUtf8(v["data"].asString());
    bytes.assign(reinterpret_cast<const BYTE*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
  } else {
    std::string hex = v["data"].asString();
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
      if (hi < 0 || lo < 0) break;
      bytes += static_cast<BYTE>(hi << 4 | lo);
    }
  }
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(bytes.size());
  if (!data) {
    *size = need;
    return ERROR_SUCCESS;
  }
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  std::copy(bytes.begin(), bytes.end(), data);
  *size = need;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::string path = IsRoot(key) ? KeyPath(key, nullptr) : key->path;
  Json::Value v(Json::objectValue);
  v["type"] = type;
  if (type == REG_DWORD) {
    if (size < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    DWORD d;
    std::memcpy(&d, data, sizeof d);
    v["data"] = d;
  } else if (type == REG_SZ) {
    std::wstring w(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    while (!w.empty() && w.back() == L'\0') w.pop_back();
    v["data"] = platform::ToUtf8(w);
  } else {
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
      hex += kHex[data[i] >> 4];
      hex += kHex[data[i] & 15];
    }
    v["data"] = hex;
  }
  std::lock_guard<std::mutex> lock(StoreMutex());
  Cache& c = Load();
  Json::Value next = c.store;
  Json::Value& k = next[NameToWrite(next, path)];
  if (!k.isObject()) k = Json::Value(Json::objectValue);
  k[NameToWrite(k, Lower(name ? name : L""))] = v;
  return Save(c, std::move(next)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  if (!key) return ERROR_INVALID_HANDLE;
  std::string path = IsRoot(key) ? KeyPath(key, nullptr) : key->path;
  std::string vname = Lower(name ? name : L"");
  std::lock_guard<std::mutex> lock(StoreMutex());
  Cache& c = Load();
  const Json::Value* k = FindKey(c, path);
  if (!FindValue(k, vname)) return ERROR_FILE_NOT_FOUND;
  Json::Value next = c.store;
  Json::Value& stored = next[StoredName(next, path)];
  stored.removeMember(StoredName(stored, vname));
  return Save(c, std::move(next)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!IsRoot(key)) delete key;
  return ERROR_SUCCESS;
}
