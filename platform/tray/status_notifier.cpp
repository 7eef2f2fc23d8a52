/*
 * Shows a tray icon by exporting an item object and a menu object on a session bus connection and
 * registering them with the desktop's status notifier watcher. Start opens the connection
 * asynchronously; Connected then exports the objects and watches for the watcher, whose arrival
 * leads to Register, AskForHost and finally Tell, which reports whether the icon is shown.
 * Requests from the desktop enter through OnCall and OnProperty and are answered from the state in
 * Impl. The owner's action callbacks are queued with Later, after the D-Bus reply. Disconnect
 * undoes all of it, and Start runs it first, so an item can be started again.
 */
#include "platform/tray/status_notifier.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace platform::tray {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// Parsed on the first call and kept for the life of the process. The interface descriptions looked
// up in it are borrowed, so the node must not be freed while objects are registered.
GDBusNodeInfo* Introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// The icon as the item's pixmaps want it: width, height, ARGB32 in network
// byte order.
GVariant* Pixmaps(const std::string& png) {
  // The list stays empty when the path is empty or the file cannot be loaded, which is still a
  // valid value for the property. The result is a floating reference that the caller has to sink
  // or pass on.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  GdkPixbuf* read = png.empty() ? nullptr : gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  // Gives a new pixbuf with four channels whether or not the file had alpha; FALSE means no colour
  // is turned transparent. The pixbuf as read is a separate object and is released on its own.
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_add_alpha(read, FALSE, 0, 0, 0) : nullptr;
  if (read) g_object_unref(read);
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) == 4) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    GByteArray* argb = g_byte_array_sized_new(static_cast<guint>(w * h * 4));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Rows are found through the stride because a pixbuf may pad them beyond w * 4 bytes.
        const guchar* p = pixels + y * stride + x * 4;
        // From RGBA to ARGB byte by byte, so the result does not depend on the machine's byte
        // order: 10 20 30 FF becomes FF 10 20 30.
        const guchar px[4] = {p[3], p[0], p[1], p[2]};
        g_byte_array_append(argb, px, 4);
      }
    }
    GBytes* bytes = g_byte_array_free_to_bytes(argb);
    g_variant_builder_add(&list, "(ii@ay)", w, h, g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), bytes, TRUE));
    g_bytes_unref(bytes);
  }
  if (pixbuf) g_object_unref(pixbuf);
  return g_variant_builder_end(&list);
}

// The element type is given because an empty array has no child to take it from.
GVariant* EmptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// The environment variable wins. Otherwise the bus socket in the runtime directory is used, but
// only if it exists and is a socket: /run/user/1000 gives unix:path=/run/user/1000/bus. An empty
// result means there is no bus to try, and Start then returns false.
std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return "";
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  // Characters such as a comma have a meaning of their own in a D-Bus address, so a path
  // containing them has to be escaped.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// GIO gets a raw pointer to this object as user data, which is why Disconnect also runs from the
// destructor. The fields have no lock: use the item from the thread that runs the main loop.
struct StatusNotifierItem::Impl {
  ItemInfo info;
  ItemCallbacks callbacks;
  // Not part of info, so it survives Stop and Start, whereas Start replaces the title, tooltip and
  // icon.
  bool visible = true;

  GCancellable* cancel = nullptr;
  GDBusConnection* bus = nullptr;
  guint item_object = 0, menu_object = 0, watch = 0;
  guint host_signals[2] = {0, 0};
  bool registered = false;  // the watcher took the item
  bool host = false;        // the watcher reports a host
  int told = -1;            // what shown() was last called with
  // The decoded icon, owned here. Null until IconPixmap is first read and again after the icon
  // file changes.
  GVariant* pixmaps = nullptr;

  // The menu as last fetched from callbacks.menu; entry ids index this copy and not the owner's
  // current list. Connected and Refresh replace it.
  std::vector<std::string> labels;
  guint32 revision = 1;
  // Cleared when the item stops: callbacks queued before never run.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  ~Impl() { Disconnect(); }

  void Disconnect() {
    *alive = false;
    // Calls already queued hold the old flag, which stays false; calls queued after a new Start
    // get this one.
    alive = std::make_shared<bool>(true);
    if (cancel) {
      // Pending calls finish with a cancelled error, which tells their handlers to leave the Impl
      // pointer alone.
      g_cancellable_cancel(cancel);
      g_object_unref(cancel);
      cancel = nullptr;
    }
    if (watch) g_bus_unwatch_name(watch);
    watch = 0;
    if (bus) {
      for (guint& s : host_signals) {
        if (s) g_dbus_connection_signal_unsubscribe(bus, s);
        s = 0;
      }
      if (item_object) g_dbus_connection_unregister_object(bus, item_object);
      if (menu_object) g_dbus_connection_unregister_object(bus, menu_object);
      // Signals and replies are sent asynchronously, so what is still queued is written out before
      // the reference to the connection is dropped.
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
      bus = nullptr;
    }
    // With the ids, flags and pointers back at their start values, a second Disconnect finds
    // nothing to release, as when the destructor follows Stop.
    item_object = menu_object = 0;
    registered = host = false;
    told = -1;
    if (pixmaps) g_variant_unref(pixmaps);
    pixmaps = nullptr;
  }

  // Runs fn from the main loop, unless the item stopped before.
  void Later(std::function<void()> fn) {
    // Shares the flag instead of pointing at the Impl, so the test in the idle handler works even
    // after the item has been destroyed. Because fn runs when the D-Bus handler has already
    // returned, it may stop or destroy the item itself.
    struct Call {
      std::shared_ptr<bool> alive;
      std::function<void()> fn;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* call = static_cast<Call*>(data);
          if (*call->alive && call->fn) call->fn();
          return G_SOURCE_REMOVE;
        },
        new Call{alive, std::move(fn)}, [](gpointer data) { delete static_cast<Call*>(data); });
  }

  // Reports changes only. The initial -1 equals neither 0 nor 1, so the first result after a Start
  // is reported even when it is "not shown"; a repeated result is not.
  void Tell() {
    const int shown = registered && host ? 1 : 0;
    if (shown == told) return;
    told = shown;
    if (auto fn = callbacks.shown) Later([fn, shown] { fn(shown != 0); });
  }

  void Emit(const char* path, const char* interface, const char* signal, GVariant* args = nullptr) {
    // The null destination broadcasts the signal to whoever has subscribed to it.
    if (bus) g_dbus_connection_emit_signal(bus, nullptr, path, interface, signal, args, nullptr);
  }

  std::vector<std::string> Labels() const { return callbacks.menu ? callbacks.menu() : std::vector<std::string>{}; }

  // --- the watcher ---------------------------------------------------------

  // A call's reply, or null when it failed. A cancelled call means the item
  // stopped (and data may be gone); any other failure clears what the call
  // would have set and tells.
  static GVariant* WatcherReply(GObject* source, GAsyncResult* result, gpointer data, bool Impl::*fact) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) return reply;
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (cancelled) return nullptr;
    auto* self = static_cast<Impl*>(data);
    self->*fact = false;
    self->Tell();
    return nullptr;
  }

  // Runs once the item is registered and again whenever a host leaves, because the watcher's
  // property covers all hosts together.
  void AskForHost() {
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GVariant* reply = WatcherReply(source, result, data, &Impl::host);
          if (!reply) return;
          auto* self = static_cast<Impl*>(data);
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          // The reply type only promises a variant, so its content is checked before it is read as
          // a boolean. A value of another type counts as no host.
          self->host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
          g_variant_unref(value);
          g_variant_unref(reply);
          self->Tell();
        },
        this);
  }

  void Register() {
    // The unique name stands for the item; its object is at the usual path.
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GVariant* reply = WatcherReply(source, result, data, &Impl::registered);
          if (!reply) return;
          g_variant_unref(reply);
          auto* self = static_cast<Impl*>(data);
          // No Tell here: the item counts as shown only with a host, and telling now would report
          // "not shown" just before the host query may say otherwise.
          self->registered = true;
          self->AskForHost();
        },
        this);
  }

  // Called when the watcher is already running as well as when it appears later, so an item
  // registers again after the watcher restarts.
  static void OnWatcher(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<Impl*>(data)->Register();
  }

  // Also called when there is no watcher to begin with, which is how the owner learns that no icon
  // will appear for now.
  static void OnNoWatcher(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->registered = self->host = false;
    self->Tell();
  }

  static void OnHostSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
                           gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Before registration a host changes nothing in what is shown, and Register asks for the host
    // state itself afterwards.
    if (!self->registered) return;
    if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) {
      self->host = true;
      self->Tell();
    } else {
      // Another host may remain after one has left, so the watcher is asked instead of assuming
      // there is none.
      self->AskForHost();
    }
  }

  // --- the item ------------------------------------------------------------

  GVariant* ItemProperty(const gchar* name) {
    // Values are returned floating, except for the cached pixmaps. Null stands for an unknown
    // name, which OnProperty turns into an error.
    const std::string n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(info.id.c_str());
    if (n == "Title") return g_variant_new_string(info.title.c_str());
    if (n == "Status") return g_variant_new_string(visible ? "Active" : "Passive");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconName") return g_variant_new_string(info.icon_name.c_str());
    if (n == "IconPixmap") {
      // The cache keeps one reference and the returned value carries a second, since GDBus
      // releases one after sending. Without the extra reference the cache would be left dangling.
      if (!pixmaps) pixmaps = g_variant_ref_sink(Pixmaps(info.icon_file));
      return g_variant_ref(pixmaps);
    }
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return EmptyPixmaps();
    if (n == "IconThemePath" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
      return g_variant_new_string("");
    // In order: icon name, icon pixmaps, heading and text. The first two are left empty.
    if (n == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), info.title.c_str(), info.tooltip.c_str());
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }

  void ItemCall(const gchar* method, GVariant* args, GDBusMethodInvocation* invocation) {
    gint32 x = 0, y = 0;
    const std::string m = method;
    // Only these three methods carry two integers; Scroll has an integer and a string, which this
    // format would not match.
    if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") g_variant_get(args, "(ii)", &x, &y);
    // Answered before the owner's callback is queued, so the desktop does not wait while the
    // program opens a window or menu. Scroll and SecondaryActivate are answered too but have no
    // further effect.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (m == "Activate") {
      if (auto fn = callbacks.activate) Later(fn);
    } else if (m == "ContextMenu") {
      if (auto fn = callbacks.context_menu) Later([fn, x, y] { fn(x, y); });
    }
  }

  // --- the menu ------------------------------------------------------------
  // Id 0 is the root; the entries are 1..n in the order of menu().

  GVariant* EntryProperties(gint32 id) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else {
      // The index is not checked here. Callers pass ids that Known has accepted or that Layout has
      // counted out from labels.
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(labels[id - 1].c_str()));
      g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
      g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
  }

  // With three labels, ids 0 to 3 are known: the root and entries 1, 2 and 3.
  bool Known(gint32 id) const { return id >= 0 && static_cast<std::size_t>(id) <= labels.size(); }

  // The menu has one level, so any depth other than 0 (-1 asks for everything) lists the entries
  // under the root, and entries get no children. With the labels Open and Exit, the root comes
  // with children 1 and 2.
  GVariant* Layout(gint32 id, gint32 depth) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0) {
      for (std::size_t i = 0; i < labels.size(); ++i)
        g_variant_builder_add(&children, "v", Layout(static_cast<gint32>(i + 1), 0));
    }
    return g_variant_new("(i@a{sv}av)", id, EntryProperties(id), &children);
  }

  // The labels as they are now; a change is a new revision of the layout.
  bool Refresh() {
    // The lists are compared as a whole, so a changed text, order or count each gives one new
    // revision, and an unchanged menu keeps its number.
    std::vector<std::string> now = Labels();
    if (now == labels) return false;
    labels = std::move(now);
    ++revision;
    return true;
  }

  void MenuCall(const gchar* method, GVariant* args, GDBusMethodInvocation* invocation) {
    const std::string m = method;
    if (m == "GetLayout") {
      gint32 parent = 0, depth = 0;
      // The null skips the list of wanted property names; the reply carries all properties of each
      // entry.
      g_variant_get(args, "(ii@as)", &parent, &depth, nullptr);
      // The result is not needed here, because the reply itself carries the current revision along
      // with the new labels.
      Refresh();
      if (!Known(parent)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such entry");
        return;
      }
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(u@(ia{sv}av))", revision, Layout(parent, depth)));
    } else if (m == "GetGroupProperties") {
      GVariantIter* ids = nullptr;
      g_variant_get(args, "(ai@as)", &ids, nullptr);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      gint32 id = 0;
      // Ids that are not in the menu are left out of the reply; they do not fail the whole call.
      while (g_variant_iter_loop(ids, "i", &id))
        if (Known(id)) g_variant_builder_add(&out, "(i@a{sv})", id, EntryProperties(id));
      g_variant_iter_free(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (m == "GetProperty") {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(args, "(i&s)", &id, &name);
      GVariant* value = nullptr;
      if (Known(id)) {
        GVariant* props = EntryProperties(id);
        value = g_variant_lookup_value(props, name, nullptr);
        // Sinking and then dropping the floating dictionary frees it. The value found in it has a
        // reference of its own, released after the reply is built.
        g_variant_unref(g_variant_ref_sink(props));
      }
      if (!value) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error", "no such property");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else if (m == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get(args, "(i&svu)", &id, &event, nullptr, nullptr);
      // The event name points into args, so it is compared before the reply hands the invocation
      // back to GDBus.
      const bool clicked = g_strcmp0(event, "clicked") == 0 && id > 0 && Known(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (clicked) Chosen(id);
    } else if (m == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(args, "(a(isvu))", &events);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      std::vector<gint32> clicked;
      gint32 id = 0;
      const gchar* event = nullptr;
      while (g_variant_iter_loop(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
        // With three labels, clicks on 2 and 9 return 9 as an error and still choose 2. Events for
        // the root are accepted without effect.
        if (!Known(id)) g_variant_builder_add(&errors, "i", id);
        else if (id > 0 && g_strcmp0(event, "clicked") == 0) clicked.push_back(id);
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      // Queued after the reply and in the order of the events.
      for (gint32 c : clicked) Chosen(c);
    } else if (m == "AboutToShow") {
      // The desktop asks this before it opens the menu, which makes it the moment to pick up
      // entries the owner has changed.
      const bool changed = Refresh();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
      // Parent 0 marks the whole menu as changed; the new revision lets the desktop see that its
      // copy is out of date.
      if (changed) Emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
    } else if (m == "AboutToShowGroup") {
      const bool changed = Refresh();
      GVariantBuilder updates, errors;
      g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      // Labels are compared as one list, so a change is reported for the root whichever ids were
      // asked about.
      if (changed) g_variant_builder_add(&updates, "i", 0);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
      if (changed) Emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  void Chosen(gint32 id) {
    // Menu ids start at 1 and the owner's entries at 0: id 1 calls menu_entry with 0. The caller
    // must have ruled out the root, for which the index would wrap around.
    if (auto fn = callbacks.menu_entry) Later([fn, id] { fn(static_cast<std::size_t>(id - 1)); });
  }

  GVariant* MenuProperty(const gchar* name) {
    const std::string n = name;
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  // --- the connection ------------------------------------------------------

  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                     GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    // GDBus checks the method and its argument types against the introspection data before calling
    // this, so the handlers unpack args without testing them. The vtable serves two interfaces,
    // and what is not the item is the menu.
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(interface, kItemInterface) == 0) self->ItemCall(method, args, invocation);
    else self->MenuCall(method, args, invocation);
  }

  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                              GError** error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GVariant* value = g_strcmp0(interface, kItemInterface) == 0 ? self->ItemProperty(name) : self->MenuProperty(name);
    // GDBus requires an error to be set whenever a property getter returns null.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  // Takes over the caller's reference to the connection. The order matters: the objects are
  // exported before the watcher is looked for, because the desktop may read them as soon as the
  // item registers, and host signals are subscribed before the first host query, so a change in
  // between is noticed.
  void Connected(GDBusConnection* connection) {
    bus = connection;
    static const GDBusInterfaceVTable vtable = {OnCall, OnProperty, nullptr, {}};
    GDBusNodeInfo* node = Introspection();
    item_object = g_dbus_connection_register_object(
        bus, kItemPath, g_dbus_node_info_lookup_interface(node, kItemInterface), &vtable, this, nullptr, nullptr);
    menu_object = g_dbus_connection_register_object(
        bus, kMenuPath, g_dbus_node_info_lookup_interface(node, kMenuInterface), &vtable, this, nullptr, nullptr);
    if (!item_object || !menu_object) {
      // Without both objects there is nothing to register, so the item reports "not shown" and
      // goes no further. The connection is kept until Disconnect.
      Tell();
      return;
    }
    labels = Labels();
    const char* signals[2] = {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"};
    for (int i = 0; i < 2; ++i)
      host_signals[i] =
          g_dbus_connection_signal_subscribe(bus, kWatcherName, kWatcherName, signals[i], kWatcherPath, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, OnHostSignal, this, nullptr);
    watch = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcher, OnNoWatcher,
                                           this, nullptr);
  }
};

StatusNotifierItem::StatusNotifierItem() : impl_(std::make_unique<Impl>()) {}

StatusNotifierItem::~StatusNotifierItem() = default;

// True means only that connecting has begun; the outcome arrives later through the shown callback.
// An earlier run is stopped first, even when no bus address is then found.
bool StatusNotifierItem::Start(const ItemInfo& info, ItemCallbacks callbacks) {
  Stop();
  const std::string address = SessionBusAddress();
  if (address.empty()) return false;
  impl_->info = info;
  impl_->callbacks = std::move(callbacks);
  impl_->cancel = g_cancellable_new();
  // Opens a connection of its own, not the process-wide shared one, so the unique name sent in
  // Register belongs to this item alone. The message bus flag makes GIO perform the greeting that
  // assigns that name.
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, impl_->cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        if (!connection) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_error_free(error);
          // After a cancellation the Impl may be gone, so data is used only for other failures,
          // which are reported as "not shown".
          if (!cancelled) static_cast<Impl*>(data)->Tell();
          return;
        }
        auto* self = static_cast<Impl*>(data);
        if (!self->cancel || g_cancellable_is_cancelled(self->cancel)) {
          g_object_unref(connection);
          return;
        }
        self->Connected(connection);
      },
      impl_.get());
  return true;
}

// Ends without calling shown(false): Disconnect does not tell, and reports still queued are
// dropped.
void StatusNotifierItem::Stop() {
  impl_->Disconnect();
  impl_->callbacks = {};
}

// Gives the present state, which can be ahead of the shown callback because that one waits in the
// main loop.
bool StatusNotifierItem::Shown() const { return impl_->registered && impl_->host; }

// The signal carries no text; it prompts the desktop to read the ToolTip property again, so the
// new text is stored first.
void StatusNotifierItem::SetTooltip(const std::string& text) {
  impl_->info.tooltip = text;
  impl_->Emit(kItemPath, kItemInterface, "NewToolTip");
}

void StatusNotifierItem::SetIconFile(const std::string& png) {
  impl_->info.icon_file = png;
  // The cached pixmaps must go before the signal, or the desktop would read the old icon again.
  // This also reloads a file rewritten under the same path.
  if (impl_->pixmaps) g_variant_unref(impl_->pixmaps);
  impl_->pixmaps = nullptr;
  impl_->Emit(kItemPath, kItemInterface, "NewIcon");
}

// Hiding only changes the status the desktop sees. The item stays registered, so Shown() does not
// change.
void StatusNotifierItem::SetVisible(bool visible) {
  if (impl_->visible == visible) return;
  impl_->visible = visible;
  impl_->Emit(kItemPath, kItemInterface, "NewStatus", g_variant_new("(s)", visible ? "Active" : "Passive"));
}

}  // namespace platform::tray
