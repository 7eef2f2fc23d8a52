/*
 * Reads the two update settings from the registry and falls back to a default when a value is
 * missing, empty or not text. Nothing is cached, so a changed value counts from the next call.
 */
#include "update/UpdateSettings.h"

#include <vector>

#include "platform/shell/folders.h"
#include "platform/shell/registry.h"

namespace {

constexpr const wchar_t* kProductKey = L"SOFTWARE\\ZELMORA";
constexpr DWORD kMaxTextBytes = 2048 * sizeof(wchar_t);

// A REG_SZ value of the product key; empty when it is missing or not text.
std::wstring ReadText(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  // One zeroed element more than the query may fill: a value of 2048 characters stored without its
  // terminator still ends inside the buffer.
  std::vector<wchar_t> buffer(kMaxTextBytes / sizeof(wchar_t) + 1, 0);
  DWORD size = kMaxTextBytes;
  DWORD type = REG_NONE;
  std::wstring out;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    out.assign(buffer.data());
  }
  RegCloseKey(key);
  return out;
}

}  // namespace

std::wstring UpdateServiceBase() {
  std::wstring base = ReadText(L"UpdateServiceBase");
  return base.empty() ? kDefaultUpdateServiceBase : base;
}

std::wstring UpdatePublicKeyPath() {
  std::wstring path = ReadText(L"UpdatePublicKey");
  return path.empty() ? platform::ProgramFolder() + L"/DefaultData/update_public_key.pem" : path;
}
