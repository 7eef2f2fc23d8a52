/*
 * Runs the recorder on one thread: poll wakes the loop for a stop request, window messages or bus
 * traffic, and a steady-clock deadline sends a spectrum. Commands arrive through OnMessage and
 * change main_, started_ and colorOn_, which decide what is sent. A hello, or the window found at
 * start, sets main_; the other commands count only when they come from that window's process.
 * Create comes before Run, since it makes the window and starts the bus that Run serves. Forget
 * goes back to waiting after a goodbye or a run of failed sends.
 */
#include "audiorecord/AudioRecordProgram.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "audiorecord/AudioRecordProtocol.h"

namespace audiorecord {

namespace {

// A send waits this long for the main window before the spectrum is dropped.
constexpr UINT kSendTimeoutMs = 200;
// So many failed sends in a row (a second of spectra): the main window is gone.
constexpr int kGiveUpAfter = kSpectraPerSecond;

void Say(const std::string& text) { std::fprintf(stderr, "zelmora-audiorecord: %s\n", text.c_str()); }

// Copied with memcpy because the bytes of a received block need not be aligned for an int32.
std::int32_t Int32At(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A style value 0..9 as a colour component. The main window sends a green of
// 0 as 1, so 1 reads as 0 there.
std::uint8_t StyleComponent(std::int32_t value, bool green) {
  // Integer division maps 9 to 255 and 5 to 141. A red of 1 gives 28, while a green of 1 gives 0.
  if (green && value == 1) value = 0;
  return static_cast<std::uint8_t>(std::clamp(value, 0, 9) * 255 / 9);
}

}  // namespace

CAudioRecordProgram::CAudioRecordProgram(std::unique_ptr<ISoundSource> source) : capture_(std::move(source)) {}

CAudioRecordProgram::~CAudioRecordProgram() {
  capture_.Stop();
  // window_ is null when Create never ran. The window's callback holds this object's address, so
  // the window must go before the object does.
  if (window_) {
    platform::bus::Withdraw(window_);
    platform::msg::DestroyWindowObject(window_);
  }
  platform::bus::Stop();
}

bool CAudioRecordProgram::Create() {
  // The number is assigned at run time, and equal strings get equal numbers, so both programs meet
  // by the text alone.
  command_ = RegisterWindowMessageW(kCommandMessage);
  window_ = platform::msg::CreateWindowObject(kWindowClass, kWindowCaption,
                                              [this](HWND, UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); });
  platform::bus::AttachToUiThread();
  if (!platform::bus::Start()) {
    Say("cannot reach the desktop bus (see $XDG_RUNTIME_DIR/zelmora)");
    return false;
  }
  platform::bus::Announce(window_, kWindowClass, kWindowCaption);
  JoinRunningMainWindow();
  return true;
}

// A main window already running greeted nobody at its start; it would have
// asked for spectra and colours, so it gets them as if it had.
void CAudioRecordProgram::JoinRunningMainWindow() {
  const HWND main = FindWindowW(kMainWindowClass, kMainWindowCaption);
  if (!main) return;
  main_ = main;
  failedSends_ = 0;
  started_ = true;
  colorOn_ = true;
  capture_.Start();
}

int CAudioRecordProgram::Run(int stopFd) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / kSpectraPerSecond);
  auto next = Clock::now() + period;
  for (;;) {
    // The cast cuts off fractions: with 9.7 ms left poll waits 9 ms, then runs with a zero wait
    // until the deadline. A passed deadline would give a negative wait, which poll takes as
    // endless, hence the max with 0.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    pollfd fds[3] = {
        {stopFd, POLLIN, 0}, {platform::msg::WakeFd(), POLLIN, 0}, {platform::bus::IncomingFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(std::max<long long>(0, wait)));
    // Any event on stopFd ends the loop, an error or hang-up included, before further messages are
    // served.
    if (ready > 0 && fds[0].revents) return 0;
    if (ready > 0 && fds[2].revents) platform::bus::DispatchIncoming();
    if (!platform::msg::DispatchPending()) return platform::msg::QuitCode();
    if (Clock::now() >= next) {
      SendSpectrum();
      // Counted from the old deadline, not from now, so a tick that comes 3 ms late doesn't push
      // back the ones after it.
      next += period;
      // After a stall, keep the cadence from now instead of catching up.
      if (next < Clock::now()) next = Clock::now() + period;
    }
  }
}

LRESULT CAudioRecordProgram::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A failed registration leaves command_ at 0, which message 0 (WM_NULL) would otherwise match.
  if (message == command_ && command_) {
    OnCommand(wParam, lParam);
  } else if (message == WM_COPYDATA) {
    const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (block && block->dwData == kStyleColorKind && FromMainWindow()) OnStyleColor(*block);
  }
  return 0;
}

bool CAudioRecordProgram::FromMainWindow() const {
  // Processes are compared, not windows, so any window of the main window's process may send.
  // While main_ is null, nothing passes.
  const pid_t sender = platform::bus::CurrentSource().pid;
  return main_ && sender > 0 && platform::bus::ProcessOf(main_) == sender;
}

void CAudioRecordProgram::OnCommand(WPARAM command, LPARAM value) {
  if (command == kCommandHello) {
    // The main window of the sending process, known there by this id.
    const pid_t sender = platform::bus::CurrentSource().pid;
    // The id must fit a DWORD, or the cast would turn it into another one: 0x100000001 would
    // become 1. A hello is taken from any process with a valid pid, so a new main window can
    // replace the old one.
    if (sender <= 0 || value <= 0 || value > 0xFFFFFFFFLL) return;
    main_ = platform::bus::MakeRemote(sender, static_cast<DWORD>(value));
    failedSends_ = 0;
    return;
  }
  if (!FromMainWindow()) return;
  switch (command) {
    case kCommandStart:
      started_ = true;
      capture_.Start();
      break;
    case kCommandStop:
      started_ = false;
      capture_.Stop();
      break;
    case kCommandColorOn:
      colorOn_ = true;
      break;
    case kCommandColorOff:
      colorOn_ = false;
      break;
    case kCommandGoodbye:
      Forget();
      break;
    case kCommandRed:
    case kCommandGreen:
    case kCommandBlue:
      // kCommandGreen gives index 1. Clamping comes before narrowing, so 300 becomes 255 and not
      // 44.
      rgb_[command - kCommandRed] = static_cast<std::uint8_t>(std::clamp<LPARAM>(value, 0, 255));
      if (colorOn_) SendColor();
      break;
    default:
      break;
  }
}

void CAudioRecordProgram::OnStyleColor(const COPYDATASTRUCT& block) {
  // Three int32 are read, hence at least 12 bytes; a shorter or null block leaves rgb_ as it was.
  if (block.cbData < 12 || !block.lpData) return;
  const auto* bytes = static_cast<const unsigned char*>(block.lpData);
  for (int c = 0; c < 3; ++c) rgb_[c] = StyleComponent(Int32At(bytes + 4 * c), c == 1);
  if (colorOn_) SendColor();
}

void CAudioRecordProgram::SendSpectrum() {
  if (!started_ || !main_) return;
  float samples[kFftSize];
  // Reads bring 480 samples, so the third one after a start (1440 samples) first fills the 1024
  // needed. Until then ticks send nothing.
  if (!capture_.Latest(samples)) return;
  std::int32_t spectrum[kSpectrumValues];
  analyser_.Compute(samples, spectrum);
  SendBlock(kSpectrumKind, spectrum, sizeof(spectrum));
}

void CAudioRecordProgram::SendColor() {
  if (!main_) return;
  const std::int32_t color[kExternalColorValues] = {rgb_[0], rgb_[1], rgb_[2], 0, 0, 0};
  SendBlock(kExternalColorKind, color, sizeof(color));
}

bool CAudioRecordProgram::SendBlock(unsigned long kind, const void* data, DWORD size) {
  COPYDATASTRUCT block{kind, size, const_cast<void*>(data)};
  DWORD_PTR result = 0;
  // The call blocks the loop until the main window answers or the timeout passes, so the caller's
  // stack buffer outlives its use. Callers check main_ first.
  const bool sent = ::SendMessageTimeoutW(main_, WM_COPYDATA, reinterpret_cast<WPARAM>(window_),
                                          reinterpret_cast<LPARAM>(&block), SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
  // One success clears the count, and colour sends count as well as spectra. If every send runs
  // into the full timeout, giving up takes at least 20 seconds.
  failedSends_ = sent ? 0 : failedSends_ + 1;
  if (failedSends_ >= kGiveUpAfter) {
    Say("the main window no longer answers; waiting for the next one");
    Forget();
  }
  return sent;
}

// rgb_ is kept: when a later main window changes one component, the other two go out with their
// former values.
void CAudioRecordProgram::Forget() {
  main_ = nullptr;
  started_ = false;
  colorOn_ = false;
  failedSends_ = 0;
  capture_.Stop();
}

}  // namespace audiorecord
