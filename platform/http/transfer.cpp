/*
 * Prepares, checks and runs single libcurl transfers for the request and download code. CrackUrl
 * decides which URLs may go out and puts them in libcurl's form, NewEasyHandle makes a handle with
 * the common options, and RunTransfer drives it in a private multi handle until it finishes, the
 * stop event is set or it stays silent too long. ErrorForCurl then maps the result, including the
 * codes RunTransfer sets itself. The shared state is libcurl's one-time start and the certificate
 * file, which a mutex guards.
 */
#include "platform/http/transfer.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

#include "platform/http/http.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

namespace platform::http {
namespace {

std::mutex g_caMutex;
std::string g_caFile;

void GlobalInit() {
  static std::once_flag once;
  // libcurl's global start must run once before other use; call_once makes callers on other
  // threads wait until it is finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using SteadyClock = std::chrono::steady_clock;

long long ElapsedMs(SteadyClock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
}

// How far the transfer has come; any change counts as activity.
struct Progress {
  curl_off_t down = 0, up = 0;
  long headers = 0, request = 0;
  bool operator!=(const Progress& o) const {
    return down != o.down || up != o.up || headers != o.headers || request != o.request;
  }
};

Progress ReadProgress(CURL* easy) {
  Progress p;
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &p.down);
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &p.up);
  curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &p.headers);
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &p.request);
  return p;
}

bool Connected(CURL* easy) {
  curl_off_t connect = 0, app = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &app);
  char* scheme = nullptr;
  curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
  // Both times stay 0 until their step is done. For https the TLS handshake is part of connecting,
  // so the TCP time alone is not enough.
  const bool tls = scheme && strcasecmp(scheme, "https") == 0;
  return tls ? app > 0 : connect > 0;
}

// Plain http may only stay on this machine.
bool IsLoopbackHost(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost") return true;
  // An IPv6 host comes in brackets, "[::1]", which inet_pton does not take.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

CURL* NewEasyHandle() {
  GlobalInit();
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as its 3xx status; following it would lead to a URL that CrackUrl has
  // not checked.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // No proxy unless the caller chooses one; the environment is not read here.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  std::lock_guard<std::mutex> lock(g_caMutex);
  // libcurl copies the path, so the lock is needed only until this returns.
  if (!g_caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, g_caFile.c_str());
  return easy;
}

CURLcode RunTransfer(CURL* easy, const Limits& limits, HANDLE stop) {
  if (limits.connectMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, easy);
  const int stopFd = stop ? EventPollFd(stop) : -1;
  CURLcode result = CURLE_OK;
  Progress last;
  SteadyClock::time_point lastActivity = SteadyClock::now();
  bool wasConnected = false;
  int running = 1;
  while (true) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (!running) {
      int queued = 0;
      result = CURLE_GOT_NOTHING;
      while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) result = m->data.result;
      }
      break;
    }
    // Asked after the finished case, so a transfer that is already complete is not reported as
    // cancelled.
    if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    const Progress now = ReadProgress(easy);
    // Completing the connection counts as activity once, so the time spent connecting is not
    // charged to the first pause.
    if (now != last || (!wasConnected && Connected(easy))) {
      last = now;
      wasConnected = wasConnected || Connected(easy);
      lastActivity = SteadyClock::now();
    }
    // Silence counts only from here on; before that libcurl's connect limit rules. With receiveMs
    // 30000, a transfer that brings a byte every 20 seconds runs on, and 31 silent seconds end it.
    if (wasConnected) {
      const int pause = last.request == 0 ? limits.sendMs : limits.receiveMs;
      if (pause > 0 && ElapsedMs(lastActivity) > pause) {
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
    }
    curl_waitfd extra{stopFd, CURL_WAIT_POLLIN, 0};
    // Wakes for socket activity or the stop event, and after 50 ms at the latest so the pause
    // check runs even in silence.
    curl_multi_poll(multi, stopFd >= 0 ? &extra : nullptr, stopFd >= 0 ? 1 : 0, 50, nullptr);
  }
  // The easy handle outlives the multi handle, so the caller can read its results and run it
  // again.
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

DWORD ErrorForCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_WINHTTP_OPERATION_CANCELLED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return ERROR_WINHTTP_CONNECTION_ERROR;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_WINHTTP_INTERNAL_ERROR;
  }
}

bool CrackUrl(const std::wstring& url, std::string* out, DWORD* error) {
  GlobalInit();
  CURLU* u = curl_url();
  if (!u) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  bool ok = false;
  *error = ERROR_WINHTTP_INVALID_URL;
  const std::string text = ToUtf8(url);
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* full = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    const std::string s = scheme ? scheme : "";
    if (s != "http" && s != "https") {
      *error = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    } else if (s == "http" && !(host && IsLoopbackHost(host))) {
      *error = ERROR_WINHTTP_SECURE_FAILURE;
    } else if (host && *host && curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
      *out = full;
      ok = true;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(full);
  }
  curl_url_cleanup(u);
  return ok;
}

bool UrlAllowed(const std::wstring& url) {
  std::string target;
  DWORD error = 0;
  return CrackUrl(url, &target, &error);
}

namespace testing {
void SetCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  // Read by NewEasyHandle, so handles that already exist keep their certificates.
  g_caFile = path;
}
}  // namespace testing

}  // namespace platform::http
