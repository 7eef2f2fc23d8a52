// The user's proxy for one URL: the desktop's proxy settings first (manual
// proxies, or the desktop's own answer for an auto-configuration script),
// then the environment (https_proxy, http_proxy, all_proxy, no_proxy).
#pragma once

#include <string>

namespace platform::http {

struct ProxyChoice {
  std::string proxy;   // "host:port" or "scheme://host:port"
  std::string bypass;  // hosts that go direct, comma separated (libcurl's NOPROXY)
};

// False when neither source names a proxy for this URL.
bool FindUserProxy(const std::string& url, ProxyChoice* out);

}  // namespace platform::http
