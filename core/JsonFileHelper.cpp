/*
 * Loads JSON files into Json::Value trees and turns such trees back into styled text for the
 * background writer. A load reads the bytes within the limit for the path's suffix, cuts them at
 * the first zero byte and parses the rest, recording in a JsonFileState why a null value came
 * back. That state lets a caller tell an empty file from one whose content a rewrite would
 * destroy. A save lays the tree out in memory with the local StyledText class, converts the line
 * ends and queues the result.
 */
#include "core/JsonFileHelper.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <sstream>
#include <vector>

#include "core/TextHelpers.h"
#include "platform/shell/folders.h"
#include "platform/sync/sync.h"

// Every field after the year is padded with zeros, so ids sort by time as text. Two calls within
// the same millisecond return the same id.
std::string CJsonFileHelper::MakeTimeStampId() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d_%02d_%02d_%02d_%02d_%02d_%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return buf;
}

namespace {

struct KindLimit {
  const wchar_t* suffix;  // file name or extension, compared without case
  std::size_t bytes;
};
// A list holds 50 entries, a pattern 180 events, a macro 4000 events and a
// profile a few hundred records; each limit leaves ten times room or more.
constexpr KindLimit kKindLimits[] = {
    {L"ProfileList.ini", 256u << 10},
    {L"macro.config", 256u << 10},
    {L"AudioFile.json", 256u << 10},
    {L".Shoot", 1u << 20},
    {L".mac", 4u << 20},
    {L".Json", 2u << 20},
};
constexpr std::size_t kOtherFileLimit = 8u << 20;

// Only the end of the path is compared, with no folder separator required, so "Oldmacro.config"
// matches "macro.config" too. The length check keeps the iterator arithmetic from going before the
// start of text.
bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
  const std::wstring s = suffix;
  if (text.size() < s.size()) return false;
  return std::equal(s.begin(), s.end(), text.end() - static_cast<std::ptrdiff_t>(s.size()),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

}  // namespace

bool CJsonFileHelper::HoldsNothing(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return true;
  // For " null\r\n" first is 1 and the last non-blank is 4, so four characters are compared and
  // match. A zero byte is not a blank here and counts as content.
  return bytes.compare(first, bytes.find_last_not_of(" \t\r\n") - first + 1, "null") == 0;
}

std::size_t CJsonFileHelper::SizeLimit(const std::wstring& path) {
  // The first match wins, so order matters: "AudioFile.json" also ends in ".Json" when case is
  // ignored, and must stand before it to get 256 KiB instead of 2 MiB.
  for (const KindLimit& k : kKindLimits) {
    if (EndsWithNoCase(path, k.suffix)) return k.bytes;
  }
  return kOtherFileLimit;
}

namespace {

// Reads a user file within its kind's limit and tells the debug output how it went.
platform::FileRead ReadUserFile(const std::wstring& path, std::string& bytes) {
  int error = 0;
  const platform::FileRead read =
      platform::ReadRegularFile(platform::NativePath(path), CJsonFileHelper::SizeLimit(path), bytes, &error);
  CDuiString msg;
  msg.Format(L"readjsonFile 错误吗：：%d\n", error);
  DebugOutput(msg.GetData());
  return read;
}

}  // namespace

std::string CJsonFileHelper::readjsonFile(const std::wstring& path) {
  std::string bytes;
  // Every failure gives the same empty string here; LoadJsonFile with a state tells them apart.
  if (ReadUserFile(path, bytes) != platform::FileRead::kOk) return {};
  // A zero byte ends the text, as it would a C string.
  return std::string(bytes.c_str());
}

Json::Value CJsonFileHelper::LoadJsonFile(const std::wstring& path) { return LoadJsonFile(path, nullptr); }

Json::Value CJsonFileHelper::LoadJsonFile(const std::wstring& path, JsonFileState* state) {
  JsonFileState ignored;
  // With no state wanted, a local takes its place, so the steps below can set st without a null
  // check.
  JsonFileState& st = state ? *state : ignored;
  std::string bytes;
  const platform::FileRead read = ReadUserFile(path, bytes);
  switch (read) {
    case platform::FileRead::kOk:
      break;
    case platform::FileRead::kMissing:
      // With no bytes read, this goes on to the blank-text branch below, which changes the state
      // only after a kOk read and so keeps kMissing.
      st = JsonFileState::kMissing;
      break;
    case platform::FileRead::kTooLarge:
      st = JsonFileState::kTooLarge;
      DebugOutput(path + L" is too large for its kind; not read\n");
      return Json::Value();
    case platform::FileRead::kNotRegular:
    case platform::FileRead::kFailed:
      st = JsonFileState::kUnreadable;
      DebugOutput(path + L" is no regular file or cannot be read; left as it is\n");
      return Json::Value();
  }
  // A zero byte ends the text, as it would a C string; what stands after it
  // is still something a rewrite would lose.
  const std::string text(bytes.c_str());
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    if (read == platform::FileRead::kOk) st = HoldsNothing(bytes) ? JsonFileState::kEmpty : JsonFileState::kUnparsable;
    if (text.empty()) DebugOutput(path + L"\n");
    return Json::Value();
  }
  // Set before parsing, so that each early return below leaves the file marked as holding unread
  // data.
  st = JsonFileState::kUnparsable;
  Json::CharReaderBuilder builder;
  // Comments must be collected here for StyledText to write them back when the file is saved
  // again.
  builder["collectComments"] = true;
  std::string errors;
  Json::Value root;
  std::istringstream in(text);
  // The reader throws on nesting past its stack limit; that file is unparsable too.
  try {
    // A failed parse can leave part of a document in root, so a fresh null value is returned
    // instead.
    if (!Json::parseFromStream(builder, in, &root, &errors)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  // "null" with more after a zero byte is no document to replace at will.
  if (root.isNull() && !HoldsNothing(bytes)) return Json::Value();
  // A file holding just "null" also arrives here, so a null result can come with kParsed.
  st = JsonFileState::kParsed;
  return root;
}

namespace {

// The layout of jsoncpp's StyledWriter (three blanks per level, arrays on one
// line while they are short and hold no non-empty container, right margin
// 74, comments kept), with strings left in UTF-8 as the files have always held
// them; only quotes, backslashes and control characters are escaped.
class StyledText {
 public:
  // doc_ is not cleared, so one object writes one document.
  std::string Write(const Json::Value& root) {
    CommentBefore(root);
    Value(root);
    CommentAfter(root);
    doc_ += '\n';
    return doc_;
  }

 private:
  static constexpr unsigned kRightMargin = 74;
  static constexpr size_t kIndent = 3;

  static std::string Quoted(const char* s, size_t n) {
    static const char* kHex = "0123456789abcdef";
    std::string out = "\"";
    for (const char* c = s; c != s + n; ++c) {
      switch (*c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default: {
          const auto u = static_cast<unsigned char>(*c);
          if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
          } else {
            out += *c;
          }
        }
      }
    }
    return out + "\"";
  }

  // While MultiLine measures an array, text goes to children_ instead of the document. Each scalar
  // or empty container must make exactly one Push, even of an empty string, because children_ is
  // indexed by element.
  void Push(const std::string& text) {
    if (collecting_) children_.push_back(text);
    else doc_ += text;
  }
  void Indent() {
    if (!doc_.empty()) {
      const char last = doc_.back();
      // A trailing blank also stands after " : ", which is what keeps an opening brace or bracket
      // on the line of its key.
      if (last == ' ') return;  // already indented
      if (last != '\n') doc_ += '\n';
    }
    doc_ += indent_;
  }
  void WithIndent(const std::string& text) {
    Indent();
    doc_ += text;
  }

  void Value(const Json::Value& v) {
    switch (v.type()) {
      case Json::nullValue:
        Push("null");
        break;
      case Json::intValue:
        Push(Json::valueToString(v.asLargestInt()));
        break;
      case Json::uintValue:
        Push(Json::valueToString(v.asLargestUInt()));
        break;
      case Json::realValue:
        Push(Json::valueToString(v.asDouble()));
        break;
      case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        Push(v.getString(&begin, &end) ? Quoted(begin, static_cast<size_t>(end - begin)) : std::string());
        break;
      }
      case Json::booleanValue:
        Push(Json::valueToString(v.asBool()));
        break;
      case Json::arrayValue:
        Array(v);
        break;
      case Json::objectValue:
        Object(v);
        break;
    }
  }

  void Object(const Json::Value& v) {
    // jsoncpp keeps members sorted by key, so they are written in that order and not in the order
    // they were added.
    const Json::Value::Members names = v.getMemberNames();
    if (names.empty()) {
      Push("{}");
      return;
    }
    WithIndent("{");
    indent_.append(kIndent, ' ');
    for (size_t i = 0; i < names.size(); ++i) {
      const Json::Value& child = v[names[i]];
      CommentBefore(child);
      WithIndent(Quoted(names[i].data(), names[i].size()));
      doc_ += " : ";
      Value(child);
      // The comma goes before the trailing comment; after a // comment it would become part of it.
      if (i + 1 < names.size()) doc_ += ',';
      CommentAfter(child);
    }
    indent_.resize(indent_.size() - kIndent);
    WithIndent("}");
  }

  void Array(const Json::Value& v) {
    const unsigned size = v.size();
    if (size == 0) {
      Push("[]");
      return;
    }
    if (!MultiLine(v)) {
      doc_ += "[ ";
      for (unsigned i = 0; i < size; ++i) {
        if (i > 0) doc_ += ", ";
        doc_ += children_[i];
      }
      doc_ += " ]";
      return;
    }
    WithIndent("[");
    indent_.append(kIndent, ' ');
    // Taken before the loop because Value on a nested array runs MultiLine again, which clears
    // children_. When it is true, the elements are scalars or empty containers, so nothing in the
    // loop refills the list.
    const bool written = !children_.empty();
    for (unsigned i = 0; i < size; ++i) {
      const Json::Value& child = v[i];
      CommentBefore(child);
      if (written) {
        WithIndent(children_[i]);
      } else {
        Indent();
        Value(child);
      }
      if (i + 1 < size) doc_ += ',';
      CommentAfter(child);
    }
    indent_.resize(indent_.size() - kIndent);
    WithIndent("]");
  }

  // Whether the array needs a line per element; when it does not, its
  // elements are left written out in children_.
  bool MultiLine(const Json::Value& v) {
    const unsigned size = v.size();
    // From 25 elements on (25 * 3 = 75) the array is split without measuring; 24 gives 72 and goes
    // on to the checks below.
    bool multi = size * 3 >= kRightMargin;
    children_.clear();
    for (unsigned i = 0; i < size && !multi; ++i) {
      const Json::Value& child = v[i];
      multi = (child.isArray() || child.isObject()) && !child.empty();
    }
    if (!multi) {
      children_.reserve(size);
      collecting_ = true;
      // For [1, 2, 3] this is 4 + 2 * 2 = 8, and the three digits make 11, the length of "[ 1, 2,
      // 3 ]". Array has already dealt with size 0, which would wrap here.
      unsigned length = 4 + (size - 1) * 2;  // "[ " + ", " between + " ]"
      for (unsigned i = 0; i < size; ++i) {
        // The one-line form has no place for comments. Collecting still goes on, since Array takes
        // the elements from children_ in the split form as well.
        if (HasComment(v[i])) multi = true;
        Value(v[i]);
        length += static_cast<unsigned>(children_[i].size());
      }
      collecting_ = false;
      // The length counts bytes, and leaves out the indent and the key in front of the array.
      multi = multi || length >= kRightMargin;
    }
    return multi;
  }

  static bool HasComment(const Json::Value& v) {
    return v.hasComment(Json::commentBefore) || v.hasComment(Json::commentAfterOnSameLine) ||
           v.hasComment(Json::commentAfter);
  }
  void CommentBefore(const Json::Value& v) {
    if (!v.hasComment(Json::commentBefore)) return;
    doc_ += '\n';
    Indent();
    const std::string comment = v.getComment(Json::commentBefore);
    for (size_t i = 0; i < comment.size(); ++i) {
      doc_ += comment[i];
      // Only lines that begin with a slash are indented again; the inner lines of a block comment
      // keep their own spacing.
      if (comment[i] == '\n' && i + 1 < comment.size() && comment[i + 1] == '/') Indent();
    }
    doc_ += '\n';
  }
  void CommentAfter(const Json::Value& v) {
    if (v.hasComment(Json::commentAfterOnSameLine)) {
      // Blanks at its end would pass for an indent, and the next member
      // would go on this line, into the comment.
      std::string comment = v.getComment(Json::commentAfterOnSameLine);
      while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\t')) comment.pop_back();
      doc_ += " " + comment;
    }
    if (v.hasComment(Json::commentAfter)) {
      doc_ += '\n';
      doc_ += v.getComment(Json::commentAfter);
      doc_ += '\n';
    }
  }

  std::string doc_;
  std::string indent_;
  // One list shared by all nesting levels, valid only until the next MultiLine call.
  std::vector<std::string> children_;
  bool collecting_ = false;
};

}  // namespace

std::string CJsonFileHelper::StyledText(const Json::Value& value) {
  // The leading :: is needed because inside this member the plain name means the function itself.
  const std::string text = ::StyledText().Write(value);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Line breaks inside strings are already escaped by Quoted, so only layout and comment line
    // ends change.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int CJsonFileHelper::WriteJsonFile(const std::wstring& path, const Json::Value& value, platform::WriteTicket* ticket) {
  if (path.empty()) return 0;
  // The text is built before the call returns, so the caller may change value straight afterwards.
  const platform::WriteTicket handed = platform::WriteFileLater(platform::NativePath(path), StyledText(value));
  if (ticket) *ticket = handed;
  return 1;
}

DuiLib::CDuiString CJsonFileHelper::FileTitle(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  // The folder is cut off first, so that a dot in a folder name is not taken for the extension.
  // "a.b.Json" gives "a.b", and ".Json" gives an empty title.
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return DuiLib::CDuiString(name);
}
