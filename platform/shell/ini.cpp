/*
 * Edits and looks up single values in a settings file by going through its text line by line. A
 * change reads the whole file, copies its lines to a new list with the one key or section altered,
 * and hands the result to the writer, which saves it later. Because reads return what still waits
 * to be written, successive changes build on each other. Lookups share the same line, section and
 * key parsing, so both sides agree on what matches.
 */
#include "platform/shell/ini.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/text.h"

namespace {

std::wstring Trim(const std::wstring& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::iswspace(static_cast<wint_t>(s[a]))) ++a;
  while (b > a && std::iswspace(static_cast<wint_t>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::wstring& line, std::wstring* name) {
  const std::wstring t = Trim(line);
  if (t.size() < 2 || t.front() != L'[' || t.back() != L']') return false;
  *name = Trim(t.substr(1, t.size() - 2));
  return true;
}

// Splits at the first "=" only, so "a=b=c" has the key "a"; a line without "=" has no key and can
// never match.
bool KeyOf(const std::wstring& line, std::wstring* key) {
  const size_t eq = line.find(L'=');
  if (eq == std::wstring::npos) return false;
  *key = Trim(line.substr(0, eq));
  return true;
}

// Accepts "\n" and "\r\n" endings and drops blank lines at the end, so "a\r\nb\n\n" gives "a" and
// "b" and an appended key follows the last real line.
std::vector<std::wstring> Lines(const std::string& bytes) {
  std::vector<std::wstring> lines;
  const std::wstring text = platform::FromUtf8(bytes);
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

}  // namespace

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section || !file) return FALSE;
  const std::string path = platform::NativePath(file);
  std::string old;
  switch (platform::ReadRegularFile(path, platform::kMaxIniBytes, old)) {
    case platform::FileRead::kOk:
    case platform::FileRead::kMissing:
      break;
    case platform::FileRead::kTooLarge:
      // The text was not read, so the new file starts from nothing; the move is queued ahead of
      // the save below, which therefore cannot overwrite the old content.
      if (!platform::KeepAside(file)) return FALSE;
      break;
    case platform::FileRead::kNotRegular:
    case platform::FileRead::kFailed:
      return FALSE;
  }
  const std::vector<std::wstring> lines = Lines(old);

  const std::wstring wanted = Trim(section);
  std::vector<std::wstring> out;
  bool inSection = false, sectionSeen = false, written = false;
  // Adds a key that its section lacked, once the section ends.
  auto finishSection = [&] {
    if (inSection && !written && key && value) {
      out.push_back(Trim(key) + L"=" + value);
      written = true;
    }
  };
  for (const std::wstring& line : lines) {
    std::wstring name;
    if (SectionOf(line, &name)) {
      finishSection();
      inSection = SameNoCase(name, wanted);
      sectionSeen = sectionSeen || inSection;
      // Without a key the header goes too, and so do the lines under it, in every section of that
      // name.
      if (inSection && !key) continue;
      out.push_back(line);
      continue;
    }
    if (inSection) {
      if (!key) continue;
      std::wstring k;
      if (KeyOf(line, &k) && SameNoCase(k, Trim(key))) {
        // The first match takes the new value; later duplicates are dropped. A null value drops
        // them all.
        if (value && !written) out.push_back(Trim(key) + L"=" + value);
        written = written || value != nullptr;
        continue;
      }
    }
    out.push_back(line);
  }
  // The last section has no following header to close it.
  finishSection();
  if (!sectionSeen && key && value) {
    out.push_back(L"[" + wanted + L"]");
    out.push_back(Trim(key) + L"=" + value);
  }
  std::wstring joined;
  for (const std::wstring& line : out) joined += line + L"\r\n";
  platform::WriteFileLater(path, platform::ToUtf8(joined));
  return TRUE;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size, LPCWSTR file) {
  std::wstring found = def ? def : L"";
  std::string bytes;
  if (section && key && file &&
      platform::ReadRegularFile(platform::NativePath(file), platform::kMaxIniBytes, bytes) == platform::FileRead::kOk) {
    bool inSection = false;
    for (const std::wstring& line : Lines(bytes)) {
      std::wstring name;
      if (SectionOf(line, &name)) {
        inSection = SameNoCase(name, Trim(section));
        continue;
      }
      std::wstring k;
      if (inSection && KeyOf(line, &k) && SameNoCase(k, Trim(key))) {
        found = Trim(line.substr(line.find(L'=') + 1));
        break;
      }
    }
  }
  if (!out || size == 0) return 0;
  // Leaves room for the terminator: "abcdef" with size 4 gives "abc" and returns 3.
  const size_t n = std::min<size_t>(found.size(), size - 1);
  found.copy(out, n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}
