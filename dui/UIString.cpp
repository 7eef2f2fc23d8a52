/*
 * Implements a wide string over std::wstring with int positions, together with the printf-like
 * formatter behind Format. Null text counts as empty when assigned, appended or compared, and
 * positions out of range give a neutral result, such as a zero character or -1, instead of an
 * error. Format and SmallFormat pass through FormatV to FormatWide, which parses the wide format
 * itself and hands numbers one at a time to snprintf.
 */
#include "dui/UIString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/text.h"

namespace DuiLib {

CDuiString::CDuiString(const wchar_t* text, int length) { Assign(text, length); }

wchar_t CDuiString::GetAt(int index) const {
  // The end position gives zero too, so the first character of an empty string can be tested
  // without checking the length.
  if (index < 0 || index >= GetLength()) return L'\0';
  return s_[static_cast<size_t>(index)];
}

void CDuiString::SetAt(int index, wchar_t ch) {
  if (index >= 0 && index < GetLength()) s_[static_cast<size_t>(index)] = ch;
}

void CDuiString::Append(const wchar_t* text) {
  if (text) s_ += text;
}

void CDuiString::Assign(const wchar_t* text, int length) {
  if (!text) {
    s_.clear();
    return;
  }
  // A negative length means up to the terminator. Otherwise it is an upper limit: "abc" with
  // length 2 gives "ab", with length 10 "abc", and nothing is read beyond the terminator.
  if (length < 0) {
    s_.assign(text);
  } else {
    size_t n = 0;
    while (n < static_cast<size_t>(length) && text[n]) ++n;
    s_.assign(text, n);
  }
}

CDuiString& CDuiString::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
}

CDuiString& CDuiString::operator+=(const wchar_t* text) {
  Append(text);
  return *this;
}

CDuiString operator+(const CDuiString& a, const wchar_t* b) {
  CDuiString r(a);
  r.Append(b);
  return r;
}

CDuiString operator+(const wchar_t* a, const CDuiString& b) {
  CDuiString r(a);
  r += b;
  return r;
}

bool operator==(const CDuiString& a, const wchar_t* b) { return a.Compare(b) == 0; }

std::strong_ordering operator<=>(const CDuiString& a, const wchar_t* b) { return a.Compare(b) <=> 0; }

// Stops at the first zero character, so text after an embedded zero does not count here, while two
// CDuiStrings compared with == are compared in full.
int CDuiString::Compare(const wchar_t* text) const { return std::wcscmp(s_.c_str(), text ? text : L""); }

namespace {

// Skin names and attributes are ASCII: folded without the locale's tables,
// which cost most of the skin's parsing.
wint_t FoldCase(wchar_t c) {
  if (c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wint_t>(c + (L'a' - L'A')) : static_cast<wint_t>(c);
  return std::towlower(static_cast<wint_t>(c));
}

}  // namespace

int CDuiString::CompareNoCase(const wchar_t* text) const {
  const wchar_t* a = s_.c_str();
  const wchar_t* b = text ? text : L"";
  for (;; ++a, ++b) {
    wint_t ca = FoldCase(*a);
    wint_t cb = FoldCase(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    // The characters are equal here, so a zero means both texts end together. A shorter text has
    // already returned above, where its terminator sorts before any other character.
    if (ca == 0) return 0;
  }
}

void CDuiString::MakeUpper() {
  // Maps one character to one character by the C locale, so the length never changes.
  for (auto& c : s_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

void CDuiString::MakeLower() {
  for (auto& c : s_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

CDuiString CDuiString::Left(int length) const {
  if (length < 0) length = 0;
  return CDuiString(s_.substr(0, static_cast<size_t>(length)));
}

CDuiString CDuiString::Mid(int pos, int length) const {
  if (pos < 0) pos = 0;
  // substr throws for a start beyond the end, hence the early return. A negative length takes the
  // rest of the string.
  if (pos >= GetLength()) return CDuiString();
  if (length < 0) return CDuiString(s_.substr(static_cast<size_t>(pos)));
  return CDuiString(s_.substr(static_cast<size_t>(pos), static_cast<size_t>(length)));
}

CDuiString CDuiString::Right(int length) const {
  if (length < 0) length = 0;
  // Also keeps the subtraction below from wrapping around when more characters are asked for than
  // there are.
  if (length >= GetLength()) return *this;
  return CDuiString(s_.substr(s_.size() - static_cast<size_t>(length)));
}

int CDuiString::Find(wchar_t ch, int pos) const {
  // The end itself is a legal start: a character is not found there, but an empty text is.
  if (pos < 0 || pos > GetLength()) return -1;
  size_t r = s_.find(ch, static_cast<size_t>(pos));
  return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Find(const wchar_t* text, int pos) const {
  if (!text || pos < 0 || pos > GetLength()) return -1;
  size_t r = s_.find(text, static_cast<size_t>(pos));
  return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::ReverseFind(wchar_t ch) const {
  size_t r = s_.rfind(ch);
  return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
  // An empty search text would match at every position and never finish.
  if (!from || !*from) return 0;
  // Copies, because either pointer may point into this very string, which changes in the loop.
  std::wstring f(from), t(to ? to : L"");
  int count = 0;
  size_t pos = 0;
  while ((pos = s_.find(f, pos)) != std::wstring::npos) {
    s_.replace(pos, f.size(), t);
    // Steps over the inserted text so that it is not searched again: replacing "a" by "aa" in
    // "aba" gives "aabaa" and a count of 2.
    pos += t.size();
    ++count;
  }
  return count;
}

int CDuiString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

int CDuiString::SmallFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

int CDuiString::FormatV(const wchar_t* format, va_list args) {
  // The result is complete before s_ is overwritten, so this string's own text may be among the
  // arguments.
  s_ = FormatWide(format, args);
  return GetLength();
}

namespace {

// Pads a converted field to its width as printf would.
void AppendPadded(std::wstring& out, const std::wstring& field, int width, bool left) {
  // Without a width the caller passes -1, pad is negative and nothing is added. "ab" with width 5
  // gets three blanks.
  int pad = width - static_cast<int>(field.size());
  if (pad > 0 && !left) out.append(static_cast<size_t>(pad), L' ');
  out += field;
  if (pad > 0 && left) out.append(static_cast<size_t>(pad), L' ');
}

}  // namespace

std::wstring FormatWide(const wchar_t* format, va_list args) {
  std::wstring out;
  if (!format) return out;
  va_list ap;
  // Reads from a copy so that the caller's list keeps its place.
  va_copy(ap, args);
  for (const wchar_t* p = format; *p;) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    // Remembers the percent sign so that an unfinished or unknown conversion can be written out as
    // it stands: "50%" stays "50%".
    const wchar_t* start = p++;
    if (*p == L'%') {
      out += L'%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::wcschr(L"-+ #0", *p)) flags += static_cast<char>(*p++);
    // -1 stands for "not given", which differs from 0: "%.0f" asks for no decimals, "%f" for the
    // default number.
    int width = -1, precision = -1;
    if (*p == L'*') {
      width = va_arg(ap, int);
      ++p;
    } else if (std::iswdigit(static_cast<wint_t>(*p))) {
      width = 0;
      while (std::iswdigit(static_cast<wint_t>(*p))) width = width * 10 + (*p++ - L'0');
    }
    if (*p == L'.') {
      ++p;
      precision = 0;
      if (*p == L'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        while (std::iswdigit(static_cast<wint_t>(*p))) precision = precision * 10 + (*p++ - L'0');
      }
    }
    std::string length;
    // The Windows spelling of a 64-bit length: "%I64d" is handled as "%lld".
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      length = "ll";
      p += 3;
    } else {
      while (*p && std::wcschr(L"hlLqjzt", *p)) length += static_cast<char>(*p++);
    }
    wchar_t conv = *p;
    if (!conv) {
      out.append(start);
      break;
    }
    ++p;
    bool left = flags.find('-') != std::string::npos;
    if (conv == L's' || conv == L'S') {
      // %s is wide, %hs and %S narrow (Windows wide-function meaning).
      std::wstring field;
      bool narrow = (conv == L'S') || length == "h";
      if (narrow) {
        const char* s = va_arg(ap, const char*);
        field = s ? platform::FromUtf8(s) : L"(null)";
      } else {
        const wchar_t* s = va_arg(ap, const wchar_t*);
        field = s ? s : L"(null)";
      }
      // Cuts characters of the converted text, not bytes, and does so before padding: "%5.3s" of
      // "abcdef" gives two blanks and "abc".
      if (precision >= 0 && static_cast<size_t>(precision) < field.size()) field.resize(static_cast<size_t>(precision));
      AppendPadded(out, field, width, left);
      continue;
    }
    if (conv == L'c' || conv == L'C') {
      wchar_t ch = static_cast<wchar_t>(va_arg(ap, int));
      AppendPadded(out, std::wstring(1, ch), width, left);
      continue;
    }
    // Rebuilds the conversion as a narrow one, with any "*" already replaced by its number:
    // L"%05d" becomes "%05lld", and 42 prints as "00042".
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) {
      // Appended in two steps: "." + a temporary trips a false -Wrestrict in GCC 12.
      spec += '.';
      spec += std::to_string(precision);
    }
    char buf[512];
    int n = 0;
    switch (conv) {
      case L'd':
      case L'i':
      case L'u':
      case L'x':
      case L'X':
      case L'o': {
        spec += "ll";
        spec += static_cast<char>(conv);
        long long v;
        // The argument must be fetched with the size it was passed in. After that every integer is
        // a long long, so one snprintf call with "ll" serves all lengths.
        if (length == "ll" || length == "q" || length == "j") v = va_arg(ap, long long);
        else if (length == "l" || length == "z" || length == "t") v = va_arg(ap, long);
        else v = va_arg(ap, int);
        if (conv != L'd' && conv != L'i') {
          // Unsigned conversions see the value at its own width.
          if (length.empty() || length == "h" || length == "hh")
            v = static_cast<long long>(static_cast<unsigned int>(v));
          else if (length == "l") v = static_cast<long long>(static_cast<unsigned long>(v));
          if (length == "hh") v &= 0xff;
          else if (length == "h") v &= 0xffff;
        } else if (length == "h") {
          v = static_cast<short>(v);
        } else if (length == "hh") {
          v = static_cast<signed char>(v);
        }
        n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
        break;
      }
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
      case L'a':
      case L'A': {
        spec += static_cast<char>(conv);
        // Narrowed to double because the rebuilt conversion carries no "L".
        double v = (length == "L") ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
        n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
        break;
      }
      case L'p': {
        spec += 'p';
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, void*));
        break;
      }
      default:
        // Unknown conversion: keep the text as written.
        out.append(start, p);
        // Continues the outer loop, as buf holds nothing for this conversion. No value argument
        // has been taken for it.
        continue;
    }
    // snprintf returns the full length even when it had to cut the output, so the copy is limited
    // to the 511 characters buf can hold.
    if (n > 0) out += platform::FromUtf8(std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)));
  }
  va_end(ap);
  return out;
}

}  // namespace DuiLib
