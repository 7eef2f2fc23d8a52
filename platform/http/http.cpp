/*
 * Carries out one blocking GET or POST and copies the answer's body into the caller's buffer.
 * HttpRequest checks its arguments, sets up a libcurl handle from the module-wide settings and
 * runs it directly, then once more through the user's proxy if the first run sent nothing and was
 * not cancelled. Callbacks record in an Answer what came back, and the return value and the
 * completeness flag are read from it. Settings and last error are plain globals without a lock, so
 * calls have to be made one at a time.
 */
#include "platform/http/http.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

#include "platform/http/proxy.h"
#include "platform/http/transfer.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

namespace {

constexpr const wchar_t* kDefaultUserAgent = L"WinHTTP Client/1.0";
constexpr size_t kMaxUserAgent = 49;
constexpr char kNoLinkServer[] = "NO_LINK_SERVER";

HttpSettings g_settings{kDefaultUserAgent};
DWORD g_lastError = 0;

struct Answer {
  BYTE* buffer = nullptr;
  int capacity = 0;
  int stored = 0;
  bool responded = false;  // a status line came back
  bool full = false;       // the body filled the buffer; the rest is not read
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Answer*>(user);
  const size_t n = size * count;
  if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) a->responded = true;
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Answer*>(user);
  const size_t n = size * count;
  a->responded = true;
  // One byte stays free for the terminator: with capacity 10, a 12-byte body stores 9 and sets
  // full, while a 9-byte body fits and counts as whole. Capacity 0 leaves no room at all.
  const size_t room = a->capacity > 0 ? static_cast<size_t>(a->capacity - 1 - a->stored) : 0;
  const size_t take = n < room ? n : room;
  if (take) std::memcpy(a->buffer + a->stored, data, take);
  a->stored += static_cast<int>(take);
  if (take < n) {
    a->full = true;
    return 0;  // stop reading: nothing more can be stored
  }
  return n;
}

// Upper-cases only the verb, so name has to be given in capitals: "gEt" matches L"GET".
bool IsVerb(const std::wstring& verb, const wchar_t* name) {
  if (verb.size() != std::wcslen(name)) return false;
  for (size_t i = 0; i < verb.size(); ++i) {
    if (static_cast<wchar_t>(std::towupper(verb[i])) != name[i]) return false;
  }
  return true;
}

platform::http::Limits LimitsFromSettings() {
  platform::http::Limits limits;
  // One libcurl limit covers look-up and connect, so both settings are added: 60000 and 5000 give
  // 65000. A connect setting of 0 gives 0 whatever the look-up setting is.
  limits.connectMs =
      g_settings.connectTimeout > 0 ? g_settings.connectTimeout + std::max(0, g_settings.resolveTimeout) : 0;
  limits.sendMs = std::max(0, g_settings.sendTimeout);
  limits.receiveMs = std::max(0, g_settings.receiveTimeout);
  return limits;
}

}  // namespace

HttpSettings& GetHttpSettings() { return g_settings; }

void ResetHttpDefaults() {
  g_settings = HttpSettings{kDefaultUserAgent};
  g_lastError = 0;
}

DWORD GetHttpLastError() { return g_lastError; }

int HttpRequest(const wchar_t* verb, const wchar_t* url, const void* body, int bodyLength, BYTE* answer, int capacity,
                HANDLE stop, bool* complete) {
  if (complete) *complete = false;
  if (!url || !*url) {
    g_lastError = ERROR_PATH_NOT_FOUND;
    return -1;
  }
  const std::wstring v = verb ? verb : L"";
  const bool post = IsVerb(v, L"POST");
  if (!post && !IsVerb(v, L"GET")) {
    g_lastError = ERROR_INVALID_PARAMETER;
    return -1;
  }
  CURL* easy = platform::http::NewEasyHandle();
  if (!easy) {
    g_lastError = ERROR_NOT_ENOUGH_MEMORY;
    return -1;
  }
  if (bodyLength < 0 || !body) bodyLength = 0;
  std::string target;
  DWORD crackError = 0;
  bool sent = false;
  bool whole = false;
  Answer a{answer, capacity};
  if (!platform::http::CrackUrl(url, &target, &crackError)) {
    g_lastError = crackError;
  } else {
    std::wstring agent = g_settings.userAgent;
    if (agent.size() > kMaxUserAgent) agent.resize(kMaxUserAgent);
    const std::string agentText = platform::ToUtf8(agent);
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agentText.c_str());
    // The service's header block, the same for GET and POST; an empty line in
    // the block adds no header, so three headers go out.
    const std::string length = "Content-Length: " + std::to_string(bodyLength);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, length.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept:application/prs.Drumo.v1+json");
    // A name with nothing after the colon removes the header, so libcurl does not wait for a 100
    // Continue before larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (post || bodyLength > 0) {
      // The explicit size lets a body contain zero bytes. libcurl keeps only the pointer, so body
      // has to stay valid until the last attempt ends.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyLength > 0 ? body : "");
    }
    // Setting post fields switches libcurl to POST; this puts the verb back for a GET that carries
    // a body.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, post ? "POST" : "GET");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &a);
    const platform::http::Limits limits = LimitsFromSettings();

    auto attempt = [&]() {
      // Cleared for each run, so a second attempt writes from the start of the buffer again.
      a.stored = 0;
      a.responded = false;
      a.full = false;
      const CURLcode code = platform::http::RunTransfer(easy, limits, stop);
      long requestSize = 0;
      curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
      const bool wentOut = requestSize > 0 || a.responded;
      // A write error after the buffer filled is OnBody's own stop, so it leaves the last error
      // alone.
      if (code != CURLE_OK && !(a.full && code == CURLE_WRITE_ERROR)) g_lastError = platform::http::ErrorForCurl(code);
      whole = code == CURLE_OK && a.responded && !a.full;
      return wentOut;
    };

    sent = attempt();
    // attempt tells only whether a request went out, so a cancelled run has to be recognised by
    // the event, or it would be retried through the proxy.
    const bool cancelled = stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
    if (!sent && !cancelled) {
      // Once more through the proxy the user's settings name, if any.
      platform::http::ProxyChoice proxy;
      if (platform::http::FindUserProxy(target, &proxy)) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.bypass.empty() ? nullptr : proxy.bypass.c_str());
        sent = attempt();
      }
    }
    curl_slist_free_all(headers);
  }
  curl_easy_cleanup(easy);
  if (!sent) {
    if (answer && capacity > 0) {
      // Cut to the buffer and written without a terminator: capacity 5 gets "NO_L".
      const size_t n = std::min<size_t>(sizeof kNoLinkServer - 1, static_cast<size_t>(capacity - 1));
      std::memcpy(answer, kNoLinkServer, n);
    }
    return 0;
  }
  if (complete) *complete = whole;
  return a.responded ? a.stored : 0;
}

wchar_t* MultiByteToWide(const char* text, UINT) {
  if (!text) return nullptr;
  const std::wstring wide = platform::FromUtf8(text);
  auto* copy = new (std::nothrow) wchar_t[wide.size() + 1];
  if (!copy) return nullptr;
  std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
  return copy;
}
