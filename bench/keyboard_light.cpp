// Cost of the keyboard page's light work: one frame of every effect over 170
// keys, and what the LED timer does per tick (tint 170 key buttons, build the
// live frame, repaint the key picture). Prints the slowest effect's frame time
// and the share of one core all of it takes at the designed rates: the light
// thread passes once per tick-count step (64 a second) and draws a frame on
// every step at the fastest speed; the LED timer fires every 10 ms (wired).
#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "controls/DeviceKeyButtonUI.h"
#include "devices/keyboard/KeyboardLight.h"
#include "dui/UIlib.h"
#include "platform/msg/window.h"
#include "platform/text.h"

using namespace DuiLib;

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void WritePng(const std::string& path, int cx, int cy, void (*draw)(cairo_t*, int, int)) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(s);
  draw(cr, cx, cy);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The keyboard page's settings at their busiest: colourful, fastest, full
// brightness, keys pressed between frames.
void Configure(CKeyboardLight& kb, int effect, int layout) {
  LightInfo info{};
  info.mode = static_cast<std::uint8_t>(effect);
  info.brightness = 13;
  info.speed = 4;
  info.direction = 1;
  info.multiColor = 1;
  info.red = 200;
  kb.SetLightRecord(info);
  kb.SetEffectCopies(CKeyboardLight::CopiesOf(info));
  AudioLightSettings audio{};
  audio.mode = static_cast<std::uint8_t>(layout);
  audio.sevenColor = 1;
  kb.SetAudioSettings(audio);
  kb.StartEffect(effect);
}

}  // namespace

int main(int argc, char** argv) {
  // It takes no options: it prints its figures.
  if (argc > 1) {
    const std::string arg = argv[1];
    if (arg != "--help" && arg != "-h") return platform::cmdline::Unknown("bench_keyboard_light", arg);
    if (argc > 2) return platform::cmdline::Unknown("bench_keyboard_light", argv[2]);
    std::fputs("usage: bench_keyboard_light\n", stdout);
    return 0;
  }
  DWORD now = 0;
  light::LightEngine engine({[&now] { return now; }, [] { return 4711; }});
  engine.ResetLeds(kbdlight::kKeyCount);
  std::vector<light::KeyLight> overlays(kbdlight::kKeyCount);
  for (int k = 0; k < 20; ++k) overlays[k] = {light::MakeSetting(k % 5, 13, 4, 0, 1, 9, 9, 9), true};
  engine.ReplaceKeyLights(overlays);
  engine.ReplaceSteps({{light::MakeSetting(4, 13, 4, 0, 1, 9, 9, 9), 1000}});
  CKeyboardLight kb(engine);
  std::map<int, int> toLed;
  for (int k = 0; k < 126; ++k) toLed[k] = k;
  kb.SetKeyMaps(toLed, toLed);
  std::vector<int> levels(25, 1200);

  // Effect numbers 1..30, the music display in each of its seven layouts.
  struct Run {
    int effect, layout;
  };
  std::vector<Run> runs;
  for (int e = 1; e <= kbdlight::kEffectCount; ++e)
    if (e != 29) runs.push_back({e, 0});
  for (int layout = 0; layout < 7; ++layout) runs.push_back({29, layout});

  const int frames = 20000;
  double slowest = 0;
  Run slowestRun{};
  for (const Run& run : runs) {
    Configure(kb, run.effect, run.layout);
    const kbdlight::Frame frame = kbdlight::CatalogueEntry(run.effect).frame;
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
      now += 16;
      if (i % 8 == 0) {
        kb.OnLightKeyEvent(static_cast<std::uint8_t>(i % 126), 1);
        kb.FeedAudioLevels(levels.data(), 25);
      }
      kb.RunFrame(frame);
    }
    const double us = Micros(Clock::now() - t0) / frames;
    if (us > slowest) {
      slowest = us;
      slowestRun = run;
    }
  }
  const auto o0 = Clock::now();
  for (int i = 0; i < frames; ++i) kb.PaintKeyOverlays();
  const double overlayUs = Micros(Clock::now() - o0) / frames;

  // The key picture: 170 key buttons with a light overlay on the page.
  std::string dir = (std::filesystem::temp_directory_path() / ("zel-bench-kb-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  WritePng(dir + "/board.png", 1100, 400, [](cairo_t* cr, int, int) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_paint(cr);
  });
  WritePng(dir + "/key.png", 40, 40, [](cairo_t* cr, int cx, int cy) {
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 1);
    cairo_rectangle(cr, 2, 2, cx - 4, cy - 4);
    cairo_fill(cr);
  });
  WritePng(dir + "/light.png", 40, 40, [](cairo_t* cr, int cx, int cy) {
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_rectangle(cr, 4, 4, cx - 8, cy - 8);
    cairo_fill(cr);
  });
  CPaintManagerUI::SetResourcePath(platform::FromUtf8(dir + "/").c_str());
  CPaintManagerUI pm;
  HWND hwnd = platform::msg::CreateWindowObject(L"Bench", L"", [&](HWND, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = 0;
    pm.MessageHandler(m, w, l, r);
    return r;
  });
  pm.Init(hwnd);
  pm.SetClientSize(1100, 400);
  auto* root = new CVerticalLayoutUI;
  root->SetBkImage(L"board.png");
  auto* panel = new CSelectPanelUI;
  root->Add(panel);
  std::vector<CDeviceKeyButtonUI*> buttons;
  for (int i = 0; i < kbdlight::kKeyCount; ++i) {
    auto* key = new CDeviceKeyButtonUI;
    key->SetFloat(true);
    key->SetFixedXY(SIZE{10 + (i % 23) * 47, 10 + (i / 23) * 47});
    key->SetFixedWidth(42);
    key->SetFixedHeight(42);
    key->SetNormalImage(L"file='key.png' corner='4,4,4,4'");
    key->SetLightImage(L"file='light.png'");
    panel->Add(key);
    buttons.push_back(key);
  }
  pm.AttachDialog(root);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1100, 400);
  cairo_t* cr = cairo_create(target);
  RECT all{0, 0, 1100, 400};
  pm.Paint(cr, all);

  Configure(kb, 1, 0);
  std::array<std::uint8_t, CKeyboardLight::kLiveFrameBytes> liveFrame;
  const int ticks = 300;
  const auto p0 = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    kb.RunFrame(kbdlight::Frame::ColumnWave);
    kb.TintButtons(buttons, true);
    kb.BuildLiveFrame(104, liveFrame);
    panel->Invalidate();
    pm.PaintInvalid(cr);
  }
  const double paintUs = Micros(Clock::now() - p0) / ticks;

  // Designed rates: 64 light-thread passes a second with a frame on each,
  // 100 LED-timer ticks a second.
  const double share = (64 * (slowest + overlayUs) + 100 * paintUs) / 1e6 * 100;
  std::printf("slowest effect: %d (music layout %d when 29): %.2f us per frame over 170 keys\n", slowestRun.effect,
              slowestRun.layout, slowest);
  std::printf("per-key overlays: %.2f us per pass\n", overlayUs);
  std::printf("LED timer tick (tint 170 keys, live frame, repaint): %.1f us\n", paintUs);
  std::printf("keyboard light work at designed rates: %.2f%% of one core\n", share);

  cairo_destroy(cr);
  cairo_surface_destroy(target);
  platform::msg::DestroyWindowObject(hwnd);
  std::filesystem::remove_all(dir);
  return 0;
}
