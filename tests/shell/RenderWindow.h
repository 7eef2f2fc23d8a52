// Paints a window built without a screen into a picture: its first layout
// also sends its "windowinit". The picture is kept under screens/.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "dui/UIManager.h"

namespace shelltest {

class RenderedWindow {
 public:
  RenderedWindow(DuiLib::CPaintManagerUI& pm, int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    pm.SetClientSize(width, height);
    cairo_t* cr = cairo_create(surface_);
    pm.Paint(cr, RECT{0, 0, width, height});
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~RenderedWindow() { cairo_surface_destroy(surface_); }
  RenderedWindow(const RenderedWindow&) = delete;
  RenderedWindow& operator=(const RenderedWindow&) = delete;

  // 0xRRGGBB at a point.
  std::uint32_t Pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  }
  void Save(const std::string& name) const {
    std::filesystem::create_directories("screens");
    cairo_surface_write_to_png(surface_, ("screens/" + name).c_str());
  }

 private:
  cairo_surface_t* surface_;
};

}  // namespace shelltest
