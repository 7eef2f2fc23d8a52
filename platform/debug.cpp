/*
 * Sends debug text to the process-wide sink if one is set, else to standard error when enabled.
 * One mutex covers both the sink and the output, so messages from several threads do not mix.
 */
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text.h"

namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
platform::DebugSink& Sink() {
  static platform::DebugSink sink;
  return sink;
}
}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    // Runs under the lock, so a sink must not itself write debug output or replace the sink.
    Sink()(text);
    return;
  }
  static const bool enabled = std::getenv("ZELMORA_DEBUG") != nullptr;
  if (enabled) {
    std::string utf8 = platform::ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
  }
}

void OutputDebugStringA(LPCSTR text) {
  if (text) OutputDebugStringW(platform::FromUtf8(text).c_str());
}

namespace platform {
void SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}
}  // namespace platform
