// The fake configuration library's script and call log, reached from tests
// that load the same file (dlopen gives the handle the program loaded).
//
// Script, one command per line ('#' starts a comment):
//   reset                                  no devices, values, failures or log
//   headset                                the headset the library starts as without a script
//   device render|capture ID TYPE STATE    appends a device to that flow
//   value ID PROPERTY PARAM TEXT           the answer of a read (rest of line)
//   unterminated ID PROPERTY PARAM C      a read fills the whole buffer with C, no terminator
//   fail init RESULT                       ConfLibInit returns RESULT
//   fail read|write PROPERTY RESULT [N]    the next N (default: every) calls fail
//   clearlog
// PARAM is "-" for a call without parameter, a channel ("-1", "0"), or the
// surround block ("4,-1,0"). A write stores its decoded value under its
// device, property and PARAM, so a later read answers it. Without a script
// the library starts as one headset: ZELMORA_FAKE_AUDIO_SCRIPT names a file
// to run instead, and ZELMORA_FAKE_AUDIO_LOG a file that every log line is
// appended to.
//
// Log lines:
//   ConfLibInit -> R
//   CreateDeviceList -> R
//   GetDeviceCount FLOW -> R count=N
//   GetDeviceById FLOW INDEX -> R ID,TYPE,TAG,STATE
//   PropertyControl ID,TYPE,TAG,STATE PROPERTY read PARAM -> R "ANSWER"
//   PropertyControl ID,TYPE,TAG,STATE PROPERTY write VALUE PARAM -> R
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// 0, or the number of the first line it could not run (the lines before it ran).
typedef int (*ZelFakeAudioRunFn)(const char* script);
// Copies up to size bytes of the log (lines ending in '\n'); returns its full length.
typedef std::size_t (*ZelFakeAudioLogFn)(char* buffer, std::size_t size);
}

// Loads the fake library at path (the file the program is pointed at).
class FakeAudio {
 public:
  explicit FakeAudio(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    run_ = reinterpret_cast<ZelFakeAudioRunFn>(dlsym(handle_, "ZelFakeAudio_Run"));
    log_ = reinterpret_cast<ZelFakeAudioLogFn>(dlsym(handle_, "ZelFakeAudio_Log"));
  }
  bool ok() const { return run_ && log_; }
  int Run(const std::string& script) const { return run_ ? run_(script.c_str()) : -1; }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    if (!log_) return lines;
    std::string text(log_(nullptr, 0), '\0');
    log_(text.data(), text.size());
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  void* handle_ = nullptr;
  ZelFakeAudioRunFn run_ = nullptr;
  ZelFakeAudioLogFn log_ = nullptr;
};
