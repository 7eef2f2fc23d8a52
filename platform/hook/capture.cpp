#include "platform/hook/capture.h"

#include "platform/hook/keymap.h"

namespace platform::hook {
namespace {
KeyCapture g_key;
MouseCapture g_mouse;
}  // namespace

void SetKeyCapture(KeyCapture capture) { g_key = std::move(capture); }
void SetMouseCapture(MouseCapture capture) { g_mouse = std::move(capture); }
bool HasKeyCapture() { return static_cast<bool>(g_key); }
bool HasMouseCapture() { return static_cast<bool>(g_mouse); }

bool FeedKey(const KeyEvent& event) {
  if (!g_key) return false;
  // A copy: the capture may replace or remove itself while it runs.
  KeyCapture capture = g_key;
  bool swallow = capture(event);
  return swallow && !PassesCapture(event.vk);
}

bool FeedMouse(const MouseEvent& event) {
  if (!g_mouse) return false;
  MouseCapture capture = g_mouse;
  return capture(event);
}

}  // namespace platform::hook
