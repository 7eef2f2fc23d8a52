/*
 * Shows the open and save dialogs, through GTK or through a FileDialogUi set in its place. Both
 * the plain functions and the Win32-style ones end in Run, which parses the filter string, asks
 * Ui() for a choice and, when saving, adds the filter's extension to a bare name. RunOfn only
 * converts between OPENFILENAMEW and Run. The replaceable dialog object and the parent resolver
 * are plain globals without a lock.
 */
#include "platform/gtk/file_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cwctype>

#include "platform/shell/folders.h"
#include "platform/text.h"

namespace platform {
namespace {

// Trims spaces and drops empty pieces: "*.json; *.txt ;" gives "*.json" and "*.txt".
std::vector<std::wstring> SplitPatterns(std::wstring_view text) {
  std::vector<std::wstring> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring p(text.substr(start, end - start));
    p.erase(0, p.find_first_not_of(L' '));
    p.erase(p.find_last_not_of(L' ') + 1);
    if (!p.empty()) out.push_back(p);
    start = end + 1;
  }
  return out;
}

class GtkDialogs : public FileDialogUi {
 public:
  FileDialogAnswer Choose(const FileDialogRequest& request) override;
  bool ConfirmReplace(HWND owner, const std::wstring& path) override;
};

GtkDialogs g_gtk;
// Borrowed, not owned: whoever sets it must keep it alive until it is replaced. Null selects
// g_gtk.
FileDialogUi* g_ui = nullptr;
std::function<void*(HWND)> g_parent;

// Without an owner or a resolver, or when the resolver finds no window, the dialog simply has no
// parent.
GtkWindow* ParentOf(HWND owner) {
  if (!owner || !g_parent) return nullptr;
  void* w = g_parent(owner);
  return w ? GTK_WINDOW(w) : nullptr;
}

FileDialogAnswer GtkDialogs::Choose(const FileDialogRequest& request) {
  FileDialogAnswer answer;
  // Has to come before GTK starts up, because it may set an environment variable that GTK reads.
  PreferDesktopPortal();
  if (!gtk_init_check(nullptr, nullptr)) return answer;
  PreferDarkDialogs();
  std::string title = ToUtf8(request.title);
  if (title.empty()) title = request.save ? "Save" : "Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), ParentOf(request.owner),
      request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Only local files have a path that gtk_file_chooser_get_filename can return.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::vector<GtkFileFilter*> filters;
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, ToUtf8(f.label).c_str());
    // Glob patterns are case-sensitive here, so each letter is widened to match both cases.
    for (const std::wstring& p : f.patterns) gtk_file_filter_add_pattern(filter, ToUtf8(CaseFreePattern(p)).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
    filters.push_back(filter);
  }
  if (request.filter_index >= 0 && request.filter_index < static_cast<int>(filters.size())) {
    gtk_file_chooser_set_filter(chooser, filters[request.filter_index]);
  }
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Accepting without a usable file name leaves the answer as not accepted.
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      answer.accepted = true;
      answer.path = FromUtf8(name);
      g_free(name);
      GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
      // Turns the chosen filter back into its position in request.filters; -1 means that none was
      // selected.
      auto it = std::find(filters.begin(), filters.end(), chosen);
      answer.filter_index = it == filters.end() ? -1 : static_cast<int>(it - filters.begin());
    }
  }
  g_object_unref(dialog);
  return answer;
}

bool GtkDialogs::ConfirmReplace(HWND owner, const std::wstring& path) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  PreferDarkDialogs();
  gchar* name = g_path_get_basename(ToUtf8(path).c_str());
  GtkWidget* box = gtk_message_dialog_new(ParentOf(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                          "A file named \"%s\" already exists. Replace it?", name);
  g_free(name);
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  // Closing the box counts as no, as does Escape; only the Replace button gives true.
  bool yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(box);
  return yes;
}

FileDialogUi& Ui() { return g_ui ? *g_ui : static_cast<FileDialogUi&>(g_gtk); }

// A dot that starts or ends the name does not count: "/tmp/.config" and "/tmp/set." have no
// extension.
bool HasExtension(const std::wstring& path) {
  size_t slash = path.find_last_of(L'/');
  size_t dot = path.find_last_of(L'.');
  return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1) && dot + 1 < path.size();
}

// Writes *path only on success. When saving with the filter "*.json", "/tmp/set" becomes
// "/tmp/set.json"; if that file exists and the user declines to replace it, the chooser opens
// again.
bool Run(bool save, HWND owner, std::wstring_view filter, std::wstring* path, const std::wstring& title) {
  FileDialogRequest request;
  request.save = save;
  request.owner = owner;
  request.title = title;
  request.filters = ParseFileFilters(filter);
  for (;;) {
    FileDialogAnswer answer = Ui().Choose(request);
    if (!answer.accepted || answer.path.empty()) return false;
    std::wstring chosen = answer.path;
    if (save && !HasExtension(chosen)) {
      // Falls back to the requested filter when the dialog reports none.
      int index = answer.filter_index >= 0 ? answer.filter_index : request.filter_index;
      if (index >= 0 && index < static_cast<int>(request.filters.size())) {
        std::wstring ext = FilterExtension(request.filters[index]);
        if (!ext.empty()) {
          chosen += L"." + ext;
          // The chooser confirmed the name as typed, not this one.
          if (FileExists(chosen) && !Ui().ConfirmReplace(owner, chosen)) {
            // Keeps the user's filter selected when the chooser reopens.
            request.filter_index = index;
            continue;
          }
        }
      }
    }
    *path = chosen;
    return true;
  }
}

// Length of a filter string in either form: up to its first zero when it is
// "|"-separated, else up to the empty string that ends the list.
size_t FilterLength(LPCWSTR filter) {
  if (!filter) return 0;
  std::wstring_view first(filter);
  if (first.find(L'|') != std::wstring_view::npos) return first.size();
  // Counts each string with its zero: "A\0*.a\0\0" gives 2 + 4 = 6. A list without "|" must
  // therefore end in an empty string, or the scan runs past it.
  size_t n = 0;
  while (filter[n] != 0) n += std::wstring_view(filter + n).size() + 1;
  return n;
}

BOOL RunOfn(bool save, LPOPENFILENAMEW ofn) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  std::wstring_view filter(ofn->lpstrFilter ? ofn->lpstrFilter : L"", FilterLength(ofn->lpstrFilter));
  std::wstring title = ofn->lpstrTitle ? ofn->lpstrTitle : L"";
  std::wstring path;
  if (!Run(save, ofn->hwndOwner, filter, &path, title)) return FALSE;
  // The limit counts characters including the final zero. A path that does not fit fails with the
  // caller's buffer untouched.
  if (path.size() + 1 > ofn->nMaxFile) return FALSE;
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  size_t slash = path.find_last_of(L'/');
  // For "/tmp/set.json" the name starts at 5 and the extension at 9. A dot that begins the name
  // gives extension offset 0.
  ofn->nFileOffset = static_cast<WORD>(slash == std::wstring::npos ? 0 : slash + 1);
  size_t dot = path.find_last_of(L'.');
  ofn->nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot > ofn->nFileOffset ? dot + 1 : 0);
  return TRUE;
}

}  // namespace

std::vector<FileFilter> ParseFileFilters(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  wchar_t sep = text.find(L'|') != std::wstring_view::npos ? L'|' : L'\0';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::wstring_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<FileFilter> out;
  // Takes label and patterns in pairs, so a label left over at the end is ignored.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the empty string that ends a zero-separated list
    FileFilter f{std::wstring(parts[i]), SplitPatterns(parts[i + 1])};
    // A filter without patterns is dropped, so filter indexes count only the ones kept.
    if (!f.patterns.empty()) out.push_back(std::move(f));
  }
  return out;
}

// "*.json" becomes "*.[jJ][sS][oO][nN]". Text already inside brackets is copied as it is, since a
// nested class would change its meaning.
std::wstring CaseFreePattern(std::wstring_view pattern) {
  std::wstring out;
  bool inClass = false;
  for (wchar_t c : pattern) {
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (c == L'[') inClass = true;
    if (c == L']') inClass = false;
    if (!letter || inClass) {
      out += c;
      continue;
    }
    // ASCII letters differ between cases only in bit 0x20.
    const wchar_t lower = c | 0x20, upper = static_cast<wchar_t>(lower & ~0x20);
    out += L'[';
    out += lower;
    out += upper;
    out += L']';
  }
  return out;
}

// Takes the first "*.ext" pattern without further wildcards: "*.*;*.json" gives "json", and "*.*"
// alone gives nothing.
std::wstring FilterExtension(const FileFilter& filter) {
  for (const std::wstring& p : filter.patterns) {
    if (p.size() > 2 && p.compare(0, 2, L"*.") == 0) {
      std::wstring ext = p.substr(2);
      if (ext.find_first_of(L"*?[") == std::wstring::npos) return ext;
    }
  }
  return {};
}

bool DesktopOffersPortal() {
  constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool offered = false;
  // Asks first whether the portal is running, then whether the bus could start it. Each call waits
  // at most 1000 ms, and a failed one counts as no.
  for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
    const bool has = std::string_view(method) == "NameHasOwner";
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        has ? g_variant_new("(s)", kPortal) : nullptr, G_VARIANT_TYPE(has ? "(b)" : "(as)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    if (!reply) continue;
    if (has) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      offered = owned;
    } else {
      GVariantIter* names = nullptr;
      const char* name = nullptr;
      // The names read with "&s" below point into reply, so reply must outlive the loop.
      g_variant_get(reply, "(as)", &names);
      while (!offered && g_variant_iter_next(names, "&s", &name)) offered = std::string_view(name) == kPortal;
      g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    if (offered) break;
  }
  g_object_unref(bus);
  return offered;
}

void PreferDesktopPortal() {
  static bool done = false;
  if (done) return;
  done = true;
  // A value the user has already set wins, whatever it is, and then the bus is not asked at all.
  if (!g_getenv("GTK_USE_PORTAL") && DesktopOffersPortal()) g_setenv("GTK_USE_PORTAL", "1", FALSE);
}

void PreferDarkDialogs() {
  // The program's own dialogs sit over a dark skin; a portal's chooser runs
  // in the desktop's process and follows the desktop.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

void SetFileDialogUi(FileDialogUi* ui) { g_ui = ui; }
void SetDialogParentResolver(std::function<void*(HWND)> resolver) { g_parent = std::move(resolver); }

bool ShowOpenFileDialog(HWND owner, std::wstring_view filter, std::wstring* path, const std::wstring& title) {
  return Run(false, owner, filter, path, title);
}

bool ShowSaveFileDialog(HWND owner, std::wstring_view filter, std::wstring* path, const std::wstring& title) {
  return Run(true, owner, filter, path, title);
}

}  // namespace platform

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return platform::RunOfn(false, ofn); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return platform::RunOfn(true, ofn); }
