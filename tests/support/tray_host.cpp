/*
 * Plays both sides of a desktop tray over D-Bus with GLib: a watcher object that takes
 * registrations, and a client that calls the registered items. Start runs Impl::Run on its own
 * thread, which connects, exports the object, takes the watcher's name and serves its loop until
 * Stop. OnCall and OnProperty run on that thread and share the item list and the query count with
 * the caller's thread under a lock. ItemProperty, Activate, Menu and Click call the item over the
 * same connection and block for the answer; without a connection they return an empty result or
 * false.
 */
#include "tray_host.h"

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <thread>

namespace e2e {
namespace {

// Used both as the bus name that Run requests and as the interface of the emitted signal.
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kCallMs = 10000;

constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

}  // namespace

struct TrayHost::Impl {
  bool host = true;
  // Run sets it before it reports ready, so the starting thread can read it once Start has
  // returned; Stop clears it after the join.
  GDBusConnection* bus = nullptr;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  mutable std::mutex lock;
  std::vector<std::string> items;
  int host_queries = 0;

  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      // service points into args and is not freed. A path such as "/Item" from sender ":1.7" is
      // stored as ":1.7", while a bus name is stored as given.
      const gchar* service = nullptr;
      g_variant_get(args, "(&s)", &service);
      // An object path stands for the sender's item at that path.
      const std::string name = service[0] == '/' ? sender : service;
      {
        // The lock covers the push alone and is released before the signal goes out. An item that
        // registers twice is listed twice.
        std::lock_guard<std::mutex> guard(self->lock);
        self->items.push_back(name);
      }
      g_dbus_connection_emit_signal(self->bus, nullptr, kWatcherPath, kWatcher, "StatusNotifierItemRegistered",
                                    g_variant_new("(s)", name.c_str()), nullptr);
    }
    // Both methods end here. RegisterStatusNotifierHost changes nothing and gets the same empty
    // reply, so its caller does not wait for a timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard<std::mutex> guard(self->lock);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) {
      // Counted under the lock because HostQueries reads it from another thread. The count rises
      // whichever value host makes it answer.
      ++self->host_queries;
      return g_variant_new_boolean(self->host);
    }
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder list;
    // Only the item list is left by now. Naming the type up front lets an empty list still be a
    // valid array of strings.
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& item : self->items) g_variant_builder_add(&list, "s", item.c_str());
    return g_variant_builder_end(&list);
  }

  // Serves the watcher from this thread's own loop until Stop.
  void Run(const std::string& address, std::promise<bool>* ready) {
    // Must come before the object is registered: GDBus delivers the object's calls in the context
    // that is the thread's default at registration, and that is the one this loop runs.
    g_main_context_push_thread_default(context);
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    if (ok) {
      static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {OnCall, OnProperty, nullptr, {}};
      // The object is exported before the name is requested, so a program that sees the name
      // appear finds the object behind it.
      ok = g_dbus_connection_register_object(bus, kWatcherPath, node->interfaces[0], &vtable, this, nullptr, nullptr) !=
           0;
      GVariant* reply =
          ok ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "RequestName", g_variant_new("(su)", kWatcher, 4u), G_VARIANT_TYPE("(u)"),
                                           G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, nullptr)
             : nullptr;
      // Stays 0 when the call fails, which the test for 1 below then counts as a failure.
      guint32 result = 0;
      if (reply) g_variant_get(reply, "(u)", &result);
      if (reply) g_variant_unref(reply);
      ok = ok && result == 1;  // the primary owner
    }
    // Start is blocked on this value, so it is set on success and on failure alike, and before the
    // loop takes over the thread.
    ready->set_value(ok);
    if (ok) g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  }

  GVariant* Call(const std::string& item, const char* path, const char* interface, const char* method, GVariant* args,
                 const char* reply_type) {
    // g_dbus_connection_call_sync takes over a floating args, so this early way out has to free it
    // too; callers never free what they pass.
    if (!bus) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    // Null stands for an error reply, a timeout after kCallMs, or a reply not of reply_type. A
    // null reply_type accepts whatever comes back.
    return g_dbus_connection_call_sync(bus, item.c_str(), path, interface, method, args,
                                       reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       kCallMs, nullptr, nullptr);
  }

  // Asks the item where its menu object is. A failed call and a value that is not an object path
  // both give "", which Menu and Click take as no menu.
  std::string MenuPath(const std::string& item) {
    GVariant* reply = Call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), "(v)");
    if (!reply) return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string path =
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
  }
};

TrayHost::TrayHost() : impl_(std::make_unique<Impl>()) {}

TrayHost::~TrayHost() { Stop(); }

bool TrayHost::Start(const std::string& bus_address, bool host) {
  // Ends an earlier run first, so Start can be called again and begins with no items and a count
  // of 0.
  Stop();
  impl_->host = host;
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  std::promise<bool> ready;
  std::future<bool> started = ready.get_future();
  impl_->thread = std::thread([this, bus_address, &ready] { impl_->Run(bus_address, &ready); });
  const bool ok = started.get();
  // The thread has left Run without entering its loop; Stop joins it and frees what was made, back
  // to the state before Start.
  if (!ok) Stop();
  return ok;
}

void TrayHost::Stop() {
  if (impl_->thread.joinable()) {
    // The quit is queued in the loop's own context instead of being called from here. If Run has
    // reported ready but not yet entered g_main_loop_run, a direct quit would be lost and the join
    // would never return.
    g_main_context_invoke(
        impl_->context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        impl_->loop);
    impl_->thread.join();
  }
  if (impl_->bus) {
    // The connection goes only after the join, as the loop's thread uses it until then.
    g_dbus_connection_close_sync(impl_->bus, nullptr, nullptr);
    g_object_unref(impl_->bus);
  }
  impl_->bus = nullptr;
  if (impl_->loop) g_main_loop_unref(impl_->loop);
  impl_->loop = nullptr;
  if (impl_->context) g_main_context_unref(impl_->context);
  impl_->context = nullptr;
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->items.clear();
  impl_->host_queries = 0;
}

std::vector<std::string> TrayHost::Items() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->items;
}

int TrayHost::HostQueries() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->host_queries;
}

std::string TrayHost::ItemProperty(const std::string& item, const std::string& name) {
  GVariant* reply = impl_->Call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), "(v)");
  if (!reply) return "";
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // Other types, such as a boolean, give "" just as a missing property does.
  std::string text =
      g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
          ? g_variant_get_string(value, nullptr)
          : "";
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// Sends 0, 0 as the click's position. Success means that a reply came; its content is not looked
// at.
bool TrayHost::Activate(const std::string& item) {
  GVariant* reply = impl_->Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                g_variant_new("(ii)", 0, 0), nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

std::vector<std::pair<int, std::string>> TrayHost::Menu(const std::string& item) {
  std::vector<std::pair<int, std::string>> entries;
  const std::string path = impl_->MenuPath(item);
  if (path.empty()) return entries;
  // As a host opens it: first AboutToShow, then the whole layout.
  if (GVariant* shown =
          impl_->Call(item, path.c_str(), "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0), "(b)"))
    g_variant_unref(shown);
  // Asks for everything below the root entry 0: depth -1 sets no limit and the empty name list
  // selects all properties. The AboutToShow answer above does not matter, even when that call
  // failed.
  GVariant* reply = impl_->Call(item, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  if (!reply) return entries;
  // The reply is (revision, layout) and the layout is (id, properties, children), hence child 1
  // and then child 2.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    // The null skips the entry's own children, so submenus are not listed.
    g_variant_get(child, "(i@a{sv}av)", &id, &props, nullptr);
    const gchar* label = "";
    // label points into props, so it is copied into entries before props is released. An entry
    // without a label, such as a separator, keeps "".
    g_variant_lookup(props, "label", "&s", &label);
    entries.emplace_back(id, label);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

bool TrayHost::Click(const std::string& item, int id) {
  const std::string path = impl_->MenuPath(item);
  if (path.empty()) return false;
  GVariant* reply = impl_->Call(item, path.c_str(), "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

}  // namespace e2e
