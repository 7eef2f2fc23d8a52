#include "platform/shell/registry.h"

#include <json/json.h>

#include <cstring>
#include <cwctype>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/shell/folders.h"
#include "platform/text.h"

struct HKEY__ {
  std::string path;  // lower-case UTF-8, "hkcu\\software\\zelmora"
};

namespace {

std::mutex& StoreMutex() {
  static std::mutex m;
  return m;
}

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

Json::Value Load() {
  std::string text;
  Json::Value root(Json::objectValue);
  if (!platform::ReadWholeFile(StorePath(), text)) return root;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  Json::Value v;
  if (Json::parseFromStream(b, in, &v, &errs) && v.isObject()) root = v;
  return root;
}

bool Save(const Json::Value& root) {
  platform::CreateDirectories(platform::ConfigFolder() + L"/ZELMORA");
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  w["emitUTF8"] = true;
  return platform::WriteFileAtomic(StorePath(), Json::writeString(w, root) + "\n");
}

bool IsRoot(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR sub_key, DWORD, DWORD, HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  std::string path = KeyPath(root, sub_key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(StoreMutex());
  Json::Value store = Load();
  bool is_root = path == "hkcu" || path == "hklm";
  if (!is_root && !store.isMember(path)) return ERROR_FILE_NOT_FOUND;
  *out = new HKEY__{path};
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* out, DWORD* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  std::string path = KeyPath(root, sub_key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(StoreMutex());
  Json::Value store = Load();
  bool existed = store.isMember(path) || path == "hkcu" || path == "hklm";
  if (!existed) {
    store[path] = Json::Value(Json::objectValue);
    if (!Save(store)) return ERROR_ACCESS_DENIED;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *out = new HKEY__{path};
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  std::string path = IsRoot(key) ? KeyPath(key, nullptr) : key->path;
  std::lock_guard<std::mutex> lock(StoreMutex());
  Json::Value store = Load();
  const Json::Value& k = store[path];
  std::string vname = Lower(name ? name : L"");
  if (!k.isObject() || !k.isMember(vname)) return ERROR_FILE_NOT_FOUND;
  const Json::Value& v = k[vname];
  DWORD t = v["type"].isUInt() ? v["type"].asUInt() : REG_NONE;
  if (type) *type = t;
  std::basic_string<BYTE> bytes;
  if (t == REG_DWORD) {
    DWORD d = v["data"].isUInt() ? v["data"].asUInt() : 0;
    bytes.assign(reinterpret_cast<BYTE*>(&d), sizeof d);
  } else if (t == REG_SZ) {
    std::wstring w = platform::FromUtf8(v["data"].isString() ? v["data"].asString() : "");
    bytes.assign(reinterpret_cast<const BYTE*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
  } else {
    std::string hex = v["data"].isString() ? v["data"].asString() : "";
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
  Json::Value store = Load();
  store[path][Lower(name ? name : L"")] = v;
  return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  if (!key) return ERROR_INVALID_HANDLE;
  std::string path = IsRoot(key) ? KeyPath(key, nullptr) : key->path;
  std::lock_guard<std::mutex> lock(StoreMutex());
  Json::Value store = Load();
  std::string vname = Lower(name ? name : L"");
  if (!store[path].isObject() || !store[path].isMember(vname)) return ERROR_FILE_NOT_FOUND;
  store[path].removeMember(vname);
  return Save(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!IsRoot(key)) delete key;
  return ERROR_SUCCESS;
}
