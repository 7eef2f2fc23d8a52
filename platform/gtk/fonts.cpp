/*
 * Adds font files to fontconfig's application font set, takes them out again and lists their
 * families. The accepted paths are kept in order, since removing one file means clearing the set
 * and adding the remaining files anew. One mutex covers both the path list and the fontconfig
 * calls, so the two change together, and Pango is told after every successful change.
 */
#include "platform/gtk/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/shell/folders.h"
#include "platform/text.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_files;  // added, in order

// Text already laid out keeps its fonts; new layouts see the change.
void TellPango() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // The default font map need not be a fontconfig one, so its type is checked before the cast.
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
}

}  // namespace

bool AddPrivateFontFile(const std::wstring& path) {
  std::string file = NativePath(path);
  if (!FileExists(path)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A file added twice is kept once, so a single removal undoes any number of adds.
  if (std::find(g_files.begin(), g_files.end(), file) != g_files.end()) return true;
  FcConfig* config = FcConfigGetCurrent();
  // fontconfig accepts any readable file here; count what it really found.
  FcFontSet* before = FcConfigGetFonts(config, FcSetApplication);
  // The count is copied now because the set may be the same object, already grown, after the add.
  int count_before = before ? before->nfont : 0;
  if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) return false;
  FcFontSet* after = FcConfigGetFonts(config, FcSetApplication);
  if (!after || after->nfont <= count_before) return false;
  g_files.push_back(file);
  TellPango();
  return true;
}

bool RemovePrivateFontFile(const std::wstring& path) {
  std::string file = NativePath(path);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = std::find(g_files.begin(), g_files.end(), file);
  if (it == g_files.end()) return false;
  g_files.erase(it);
  // fontconfig removes application fonts only all at once.
  FcConfig* config = FcConfigGetCurrent();
  FcConfigAppFontClear(config);
  // The removed path is already out of the list, so only the others return.
  for (const std::string& f : g_files) FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()));
  TellPango();
  return true;
}

std::vector<std::wstring> PrivateFontFamilies() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::wstring> out;
  FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    // Several faces, such as regular and bold, can share a family, which is listed once.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
      std::wstring name = FromUtf8(reinterpret_cast<const char*>(family));
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  }
  return out;
}

}  // namespace platform
