/*
 * Checks JSON text in one forward pass and notes where the objects of the top-level event array
 * begin and end, without building values or copying text. Split walks the root object and hands
 * member values to Value, which picks Object, Array, String, Word or Number by the first
 * character. They share the cursor p_ and leave it just past what they accepted. A false from any
 * of them ends the pass, and SplitEventTexts then empties the list. The views point into the
 * caller's string, so that string must outlive them unchanged.
 */
#include "panels/MacroEventText.h"

#include <cstring>

namespace macros {
namespace {

class EventSplitter {
 public:
  explicit EventSplitter(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool Split(std::vector<std::string_view>* events) {
    Blank();
    if (p_ == end_ || *p_ != '{') return false;
    ++p_;
    Blank();
    bool seen = false;
    if (p_ != end_ && *p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        const char* key = p_;
        bool escaped = false;
        if (!String(&escaped)) return false;
        // The view runs from the opening quote to past the closing one, hence the quotes in the
        // comparison. An escaped key cannot spell this name, since the accepted escapes yield no
        // letters.
        const bool isEvents = !escaped && std::string_view(key, static_cast<size_t>(p_ - key)) == "\"Events\"";
        Blank();
        if (p_ == end_ || *p_++ != ':') return false;
        Blank();
        if (isEvents) {
          if (seen) return false;
          seen = true;
          events->clear();
          if (p_ != end_ && *p_ == '[') {
            // Only this call passes the output list. Arrays further down get nullptr from Value,
            // so objects nested inside an event are not taken for events.
            if (!Array(1, events)) return false;
          } else if (!Value(1)) {
            return false;
          }
        } else if (!Value(1)) {
          return false;
        }
        Blank();
        if (p_ == end_) return false;
        if (*p_ == '}') {
          ++p_;
          break;
        }
        if (*p_++ != ',') return false;
        Blank();
      }
    }
    Blank();
    return p_ == end_;
  }

 private:
  // Bounds the recursion, so deep nesting ends in false and not in an exhausted stack. Root
  // members start at depth 1, so a 65th container nested below the root is refused.
  static constexpr int kMaxDepth = 64;

  void Blank() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool Word(std::string_view w) {
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  bool String(bool* escaped) {
    if (p_ == end_ || *p_ != '"') return false;
    for (++p_; p_ != end_; ++p_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        // strchr also finds the terminating zero of its own set, so a zero byte after the
        // backslash needs the separate test.
        if (++p_ == end_ || !std::strchr("\"\\/bfnrt", *p_) || *p_ == 0) return false;
        *escaped = true;
      }
    }
    return false;
  }
  bool Digits() {
    const char* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }
  // Integers of up to 15 digits only: what the full reader would make of
  // others is left to it.
  bool Number() {
    if (p_ != end_ && *p_ == '-') ++p_;
    const char* start = p_;
    // "0" and "-12" pass; "007" and a number of 16 digits do not. For "12.5" Digits stops at the
    // point, and the next line refuses it.
    if (!Digits() || p_ - start > 15 || (*start == '0' && p_ - start > 1)) return false;
    return p_ == end_ || (*p_ != '.' && *p_ != 'e' && *p_ != 'E');
  }
  bool Array(int depth, std::vector<std::string_view>* objects) {
    if (depth > kMaxDepth) return false;
    ++p_;
    Blank();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      const char* start = p_;
      if (!Value(depth + 1)) return false;
      // Value has moved p_ past the closing brace, so the view covers the object from brace to
      // brace.
      if (objects && *start == '{') objects->emplace_back(start, static_cast<size_t>(p_ - start));
      Blank();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_++ != ',') return false;
      Blank();
    }
  }
  bool Object(int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    Blank();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      bool escaped = false;
      if (!String(&escaped)) return false;
      Blank();
      if (p_ == end_ || *p_++ != ':') return false;
      Blank();
      if (!Value(depth + 1)) return false;
      Blank();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_++ != ',') return false;
      Blank();
    }
  }
  bool Value(int depth) {
    if (p_ == end_) return false;
    bool escaped = false;
    switch (*p_) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth, nullptr);
      case '"':
        return String(&escaped);
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool SplitEventTexts(const std::string& text, std::vector<std::string_view>* events) {
  events->clear();
  if (EventSplitter(text).Split(events)) return true;
  events->clear();
  return false;
}

}  // namespace macros
