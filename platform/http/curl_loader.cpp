// libcurl is opened the first time a transfer or a URL needs it, not at the
// start: it brings two dozen libraries of its own, which every start would
// otherwise map and relocate before the first window. These are the entry
// points the program calls; each forwards to the library's own. Without the
// library a call fails as libcurl's own calls fail (no handle, an error code).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct Api {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
};

template <class F>
bool Bind(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

// Null when the library or one of its entry points is missing (said once).
const Api* Curl() {
  static Api api;
  static const Api* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "zelmora: cannot load libcurl: %s\n", dlerror());
      return;
    }
    Api a;
    const bool all =
        Bind(library, "curl_global_init", &a.global_init) && Bind(library, "curl_easy_init", &a.easy_init) &&
        Bind(library, "curl_easy_setopt", &a.easy_setopt) && Bind(library, "curl_easy_getinfo", &a.easy_getinfo) &&
        Bind(library, "curl_easy_cleanup", &a.easy_cleanup) && Bind(library, "curl_free", &a.free) &&
        Bind(library, "curl_multi_init", &a.multi_init) &&
        Bind(library, "curl_multi_add_handle", &a.multi_add_handle) &&
        Bind(library, "curl_multi_remove_handle", &a.multi_remove_handle) &&
        Bind(library, "curl_multi_cleanup", &a.multi_cleanup) &&
        Bind(library, "curl_multi_perform", &a.multi_perform) && Bind(library, "curl_multi_poll", &a.multi_poll) &&
        Bind(library, "curl_multi_info_read", &a.multi_info_read) &&
        Bind(library, "curl_slist_append", &a.slist_append) &&
        Bind(library, "curl_slist_free_all", &a.slist_free_all) && Bind(library, "curl_url", &a.url) &&
        Bind(library, "curl_url_cleanup", &a.url_cleanup) && Bind(library, "curl_url_get", &a.url_get) &&
        Bind(library, "curl_url_set", &a.url_set);
    if (!all) {
      std::fprintf(stderr, "zelmora: the libcurl found lacks %s\n", dlerror());
      return;
    }
    api = a;
    loaded = &api;
  });
  return loaded;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const Api* c = Curl();
  return c ? c->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const Api* c = Curl();
  return c ? c->easy_init() : nullptr;
}

// The one value after the option has the type its number's range gives, as
// libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  const Api* c = Curl();
  if (!c) return CURLE_FAILED_INIT;
  va_list args;
  // clang's -Wvarargs: the enum before the "..." is libcurl's own prototype,
  // which this stand-in must keep; on every ABI we build for it is passed
  // as an int and va_start finds the arguments after it.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
  va_start(args, option);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = c->easy_setopt(easy, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = c->easy_setopt(easy, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using Function = void (*)();
    result = c->easy_setopt(easy, option, va_arg(args, Function));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = c->easy_setopt(easy, option, va_arg(args, curl_off_t));
  } else {
    result = c->easy_setopt(easy, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every answer is written through a pointer.
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  const Api* c = Curl();
  if (!c) return CURLE_FAILED_INIT;
  va_list args;
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"  // as in curl_easy_setopt
#endif
  va_start(args, info);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
  void* out = va_arg(args, void*);
  va_end(args);
  return c->easy_getinfo(easy, info, out);
}

void curl_easy_cleanup(CURL* easy) {
  if (const Api* c = Curl()) c->easy_cleanup(easy);
}

void curl_free(void* p) {
  if (const Api* c = Curl()) c->free(p);
}

CURLM* curl_multi_init() {
  const Api* c = Curl();
  return c ? c->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  const Api* c = Curl();
  return c ? c->multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  const Api* c = Curl();
  return c ? c->multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const Api* c = Curl();
  return c ? c->multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  const Api* c = Curl();
  return c ? c->multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* numfds) {
  const Api* c = Curl();
  return c ? c->multi_poll(multi, extra, count, timeoutMs, numfds) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  const Api* c = Curl();
  return c ? c->multi_info_read(multi, queued) : nullptr;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  const Api* c = Curl();
  return c ? c->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  if (const Api* c = Curl()) c->slist_free_all(list);
}

CURLU* curl_url() {
  const Api* c = Curl();
  return c ? c->url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  if (const Api* c = Curl()) c->url_cleanup(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  const Api* c = Curl();
  return c ? c->url_get(url, part, out, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  const Api* c = Curl();
  return c ? c->url_set(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"
