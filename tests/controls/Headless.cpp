/*
 * Runs a dialog without a display: a bare window object is tied to a paint manager, the dialog is
 * built from XML, and painting goes to a cairo image in memory. Mouse helpers pass window messages
 * directly to the manager's handler, so their effects can be checked as soon as they return, and
 * what controls notify is gathered in notes. The drawing helpers at the end produce pictures for
 * controls to load.
 */
#include "Headless.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/text.h"

namespace ctltest {

Image::Image(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}

Image::~Image() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// The point must lie inside the image; there is no range check. The flush makes cairo finish
// pending drawing before the memory is read.
Pixel Image::At(int x, int y) const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // ARGB32 pixels are 32-bit words in the machine's byte order with alpha on top, hence the
  // shifts. Rows are stride bytes apart, which may be more than width times 4.
  const auto p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  Pixel px{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
           static_cast<int>(p & 0xFF)};
  // Cairo stores colours multiplied by alpha: a stored red of 64 at alpha 128 comes back as 127.
  // Alpha 0 is left out because it would divide by zero, and 255 needs no change.
  if (px.a > 0 && px.a < 255) {  // back from premultiplied
    px.r = px.r * 255 / px.a;
    px.g = px.g * 255 / px.a;
    px.b = px.b * 255 / px.a;
  }
  return px;
}

std::string Image::SaveScreen(const std::string& name) const {
  std::filesystem::create_directories("screens");
  std::string path = "screens/" + name;
  cairo_surface_flush(surface_);
  cairo_surface_write_to_png(surface_, path.c_str());
  return std::filesystem::absolute(path).string();
}

// A null sender counts the type from any control.
int Notes::Count(const wchar_t* type, DuiLib::CControlUI* sender) const {
  int n = 0;
  for (const Entry& e : seen) {
    if (e.type == type && (!sender || e.sender == sender)) ++n;
  }
  return n;
}

Headless::Headless(const wchar_t* xml, int width, int height, DuiLib::IDialogBuilderCallback* callback)
    : width_(width), height_(height) {
  hwnd_ =
      platform::msg::CreateWindowObject(L"ControlTest", L"", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  pm_.Init(hwnd_, L"controltest");
  pm_.SetClientSize(width, height);
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(xml, nullptr, callback, &pm_);
  if (root) pm_.AttachDialog(root);
  // Added before the first layout, so notifications sent during it are recorded as well.
  pm_.AddNotifier(&notes);
  Layout();
}

// The manager holds a pointer to notes, so it is withdrawn first. pm_ itself is destroyed after
// this body, when the window object is already gone.
Headless::~Headless() {
  pm_.RemoveNotifier(&notes);
  platform::msg::DestroyWindowObject(hwnd_);
}

// Controls get their positions while painting, so a paint into a throwaway image serves as layout.
// Tests also use it to clear the invalid area.
void Headless::Layout() {
  Image scratch(width_, height_);
  Paint(scratch);
}

void Headless::Paint(Image& image) { pm_.Paint(image.context(), RECT{0, 0, width_, height_}); }

namespace {
void Send(DuiLib::CPaintManagerUI& pm, UINT msg, WPARAM keys, int x, int y) {
  LRESULT res = 0;
  pm.MessageHandler(msg, keys, MAKELPARAM(x, y), res);
}
}  // namespace

void Headless::Down(int x, int y, WPARAM keys) { Send(pm_, WM_LBUTTONDOWN, keys | MK_LBUTTON, x, y); }
void Headless::Move(int x, int y, WPARAM keys) { Send(pm_, WM_MOUSEMOVE, keys, x, y); }
void Headless::Up(int x, int y, WPARAM keys) { Send(pm_, WM_LBUTTONUP, keys, x, y); }
// The same order Windows uses: the second press arrives as the double-click message in place of a
// button-down, followed by its own release.
void Headless::DoubleClick(int x, int y) {
  Down(x, y);
  Up(x, y);
  Send(pm_, WM_LBUTTONDBLCLK, MK_LBUTTON, x, y);
  Up(x, y);
}

// The move before the press puts the pointer at the start with no button held. The halfway point
// gives the control an intermediate step, such as 55,40 between 10,10 and 100,70.
void Headless::Drag(POINT from, POINT to) {
  Move(from.x, from.y);
  Down(from.x, from.y);
  Move((from.x + to.x) / 2, (from.y + to.y) / 2, MK_LBUTTON);
  Move(to.x, to.y, MK_LBUTTON);
  Up(to.x, to.y);
}

std::wstring MakePng(const std::string& name, int w, int h, void (*paint)(cairo_t*, int, int)) {
  const char* scratch = std::getenv("XDG_RUNTIME_DIR");
  // The process id in the folder name keeps test programs running side by side from overwriting
  // each other's pictures. Within one process, the same name replaces the earlier file.
  std::filesystem::path dir =
      std::filesystem::path(scratch && *scratch ? scratch : "/tmp") / ("control-images-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paint(cr, w, h);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return platform::FromUtf8(path);
}

// Only adds the outline to the path; the caller fills or strokes it. Cairo joins the four corner
// arcs with straight lines, and the new sub-path prevents a line from an earlier current point.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace ctltest
