// Repaint cost of a device page: 170 key buttons with a tinted light overlay
// on a 1000 x 640 window. Prints the time of a full repaint, of the repaint
// after every key's tint changed (what the LED timer does: only the changed
// keys are invalidated and repainted), of one after a row of keys changed,
// and their ratios to the full repaint.
#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/cmdline.h"
#include "controls/DeviceKeyButtonUI.h"
#include "dui/UIlib.h"
#include "platform/msg/window.h"
#include "platform/text.h"

using namespace DuiLib;

namespace {

// draw is a plain function pointer, so only lambdas without captures fit; the size reaches them as
// arguments. The context is released before the surface is written out.
void WritePng(const std::string& path, int cx, int cy, void (*draw)(cairo_t*, int, int)) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(s);
  draw(cr, cx, cy);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  // It takes no options: it prints its figures.
  if (argc > 1) {
    const std::string arg = argv[1];
    if (arg != "--help" && arg != "-h") return platform::cmdline::Unknown("bench_dui_repaint", arg);
    // Help is accepted only as the sole argument; anything after it is reported as unknown.
    if (argc > 2) return platform::cmdline::Unknown("bench_dui_repaint", argv[2]);
    std::fputs("usage: bench_dui_repaint\n", stdout);
    return 0;
  }
  // The process id keeps runs at the same time from sharing a directory, which matters because the
  // whole directory is deleted at the end.
  std::string dir = (std::filesystem::temp_directory_path() / ("zel-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  WritePng(dir + "/board.png", 1000, 640, [](cairo_t* cr, int cx, int cy) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, cx, cy);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.1, 0.1, 0.12);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.2, 0.2, 0.25);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  });
  WritePng(dir + "/key.png", 40, 40, [](cairo_t* cr, int cx, int cy) {
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 1);
    cairo_rectangle(cr, 2, 2, cx - 4, cy - 4);
    cairo_fill(cr);
  });
  WritePng(dir + "/light.png", 40, 40, [](cairo_t* cr, int cx, int cy) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx / 2.0, cy / 2.0, 2, cx / 2.0, cy / 2.0, cx / 2.0);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  });
  // The controls below name their images without a directory, so this is set before any of them is
  // created or painted.
  CPaintManagerUI::SetResourcePath(platform::FromUtf8(dir + "/").c_str());

  CPaintManagerUI pm;
  // The callback holds pm by reference, so the window has to be destroyed while pm still exists,
  // as the end of main does.
  HWND hwnd = platform::msg::CreateWindowObject(L"Bench", L"", [&](HWND, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = 0;
    pm.MessageHandler(m, w, l, r);
    return r;
  });
  pm.Init(hwnd);
  pm.SetClientSize(1000, 640);
  auto* root = new CVerticalLayoutUI;
  root->SetBkImage(L"board.png");
  auto* panel = new CSelectPanelUI;
  panel->SetName(L"device_key_light");
  root->Add(panel);
  CDeviceKeyButtonUI* keys[170];
  for (int i = 0; i < 170; ++i) {
    auto* key = new CDeviceKeyButtonUI;
    key->SetFloat(true);
    // 17 columns and 10 rows at a pitch of 56: key 18 is in column 1, row 1, at (76, 96). The last
    // key ends at (960, 588), inside the 1000 x 640 window.
    key->SetFixedXY(SIZE{20 + (i % 17) * 56, 40 + (i / 17) * 56});
    key->SetFixedWidth(44);
    key->SetFixedHeight(44);
    key->SetNormalImage(L"file='key.png' corner='4,4,4,4'");
    key->SetLightImage(L"light.png");
    key->SetLightColor(0xFFFFFF, 200, true);
    panel->Add(key);
    keys[i] = key;
  }
  pm.AttachDialog(root);

  // Painting goes to an image in memory of the client area's size, so no display takes part in the
  // timing.
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 640);
  cairo_t* cr = cairo_create(target);
  RECT all{0, 0, 1000, 640};
  pm.Paint(cr, all);  // layout, image loading
  // Uses up the tint changes left from building the keys, so they don't fall into a timed round.
  InvalidateChangedTints(panel);
  pm.PaintInvalid(cr);

  const int rounds = 100;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    // Marks the whole window, which makes this round the yardstick for the two ratios.
    pm.Invalidate();
    pm.PaintInvalid(cr);
  }
  const double full = Millis(std::chrono::steady_clock::now() - t0) / rounds;

  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 170; ++i) {
      // The low byte moves by 11 each round, so every key has a new tint each time and none is
      // skipped as unchanged. Key 2 in round 3 gets 0x060F6B. The time of the SetLightColor calls
      // is part of the result.
      const DWORD tint = static_cast<DWORD>((i * 37 + r * 11) & 0xFF) | ((r * 5) & 0xFF) << 8 | ((i * 3) & 0xFF) << 16;
      keys[i]->SetLightColor(tint, (i + r) % 256, true);
    }
    InvalidateChangedTints(panel);
    pm.PaintInvalid(cr);
  }
  const double tint = Millis(std::chrono::steady_clock::now() - t0) / rounds;

  // A frame of a key-press effect: one row of 17 keys changes.
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    // Rounds go through the ten rows in turn: round 12 changes row 2, keys 34 to 50. A row comes
    // round again after ten rounds, and adding r to the colour gives it a different tint then. r
    // stays below 100, so only the low byte changes.
    for (int i = 0; i < 17; ++i) keys[(r % 10) * 17 + i]->SetLightColor(0x00FF00 + r, (i + r) % 256, true);
    InvalidateChangedTints(panel);
    pm.PaintInvalid(cr);
  }
  const double row = Millis(std::chrono::steady_clock::now() - t0) / rounds;

  std::printf("full_repaint_ms %.3f\n", full);
  std::printf("tint_repaint_ms %.3f\n", tint);
  // A ratio of 0.25 means the partial repaint takes a quarter of the full one; near 1, marking
  // only the changed keys gains nothing.
  std::printf("tint_to_full_ratio %.3f\n", tint / full);
  std::printf("tint_row_repaint_ms %.3f\n", row);
  std::printf("tint_row_to_full_ratio %.3f\n", row / full);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  platform::msg::DestroyWindowObject(hwnd);
  std::filesystem::remove_all(dir);
  return 0;
}
