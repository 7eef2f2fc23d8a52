/*
 * Looks for a proxy for one URL in two places, the desktop settings and then the environment, and
 * stops at the first hit. The desktop's mode decides between a fixed host and port and the answer
 * of its resolver; other modes fall through to the environment. The result is written only when a
 * proxy was found. GLib strings, arrays and settings objects obtained here are released here,
 * except the default resolver, which GLib owns.
 */
#include "platform/http/proxy.h"

#include <gio/gio.h>

#include <cstdlib>

namespace platform::http {
namespace {

constexpr const char* kDesktopSchema = "org.gnome.system.proxy";
constexpr size_t kMaxProxyText = 259;

std::string SchemeOf(const std::string& url) {
  const size_t colon = url.find("://");
  return colon == std::string::npos ? "" : url.substr(0, colon);
}

bool HasSchema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (!schema) return false;
  g_settings_schema_unref(schema);
  return true;
}

std::string Cut(std::string text) {
  if (text.size() > kMaxProxyText) text.resize(kMaxProxyText);
  return text;
}

// A manual proxy of the desktop for the URL's scheme.
bool ManualProxy(GSettings* settings, const std::string& scheme, ProxyChoice* out) {
  GSettings* child = g_settings_get_child(settings, scheme == "https" ? "https" : "http");
  if (!child) return false;
  gchar* host = g_settings_get_string(child, "host");
  const int port = g_settings_get_int(child, "port");
  bool found = false;
  // Port 0 or an empty host means no proxy is set for this scheme. Host "proxy.lan" and port 8080
  // become "proxy.lan:8080".
  if (host && *host && port > 0 && port < 65536) {
    out->proxy = Cut(std::string(host) + ":" + std::to_string(port));
    gchar** ignore = g_settings_get_strv(settings, "ignore-hosts");
    std::string bypass;
    for (gchar** h = ignore; h && *h; ++h) {
      if (!bypass.empty()) bypass += ",";
      bypass += *h;
    }
    g_strfreev(ignore);
    out->bypass = Cut(bypass);
    found = true;
  }
  g_free(host);
  g_object_unref(child);
  return found;
}

// The desktop's resolver evaluates an auto-configuration script where it can.
bool ScriptProxy(const std::string& url, ProxyChoice* out) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return false;
  gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, nullptr);
  bool found = false;
  for (gchar** p = proxies; p && *p && !found; ++p) {
    const std::string choice = *p;
    if (choice.rfind("http://", 0) == 0 || choice.rfind("https://", 0) == 0 || choice.rfind("socks", 0) == 0) {
      out->proxy = Cut(choice);
      out->bypass.clear();
      found = true;
    }
  }
  g_strfreev(proxies);
  return found;
}

bool DesktopProxy(const std::string& url, ProxyChoice* out) {
  // g_settings_new ends the process for a schema that is not installed, so this check has to come
  // first.
  if (!HasSchema(kDesktopSchema)) return false;
  GSettings* settings = g_settings_new(kDesktopSchema);
  gchar* mode = g_settings_get_string(settings, "mode");
  const std::string m = mode ? mode : "";
  g_free(mode);
  bool found = false;
  if (m == "manual") {
    found = ManualProxy(settings, SchemeOf(url), out);
  } else if (m == "auto") {
    found = ScriptProxy(url, out);
  }
  g_object_unref(settings);
  return found;
}

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset, so the next name is tried.
  return v && *v ? v : nullptr;
}

bool EnvironmentProxy(const std::string& url, ProxyChoice* out) {
  const std::string scheme = SchemeOf(url);
  const char* proxy = nullptr;
  // Only the lower-case http_proxy counts, as other tools read it.
  if (scheme == "https") proxy = Env("https_proxy") ? Env("https_proxy") : Env("HTTPS_PROXY");
  if (scheme == "http") proxy = Env("http_proxy");
  // The general variable is asked only when the scheme's own one gave nothing.
  if (!proxy) proxy = Env("all_proxy") ? Env("all_proxy") : Env("ALL_PROXY");
  if (!proxy) return false;
  out->proxy = Cut(proxy);
  const char* bypass = Env("no_proxy") ? Env("no_proxy") : Env("NO_PROXY");
  out->bypass = Cut(bypass ? bypass : "");
  return true;
}

}  // namespace

bool FindUserProxy(const std::string& url, ProxyChoice* out) {
  return DesktopProxy(url, out) || EnvironmentProxy(url, out);
}

}  // namespace platform::http
