/*
 * Runs one HEAD or one body download to its end on the calling thread and turns libcurl's result
 * into a plain struct. Both paths check the URL, take a fresh handle, hand it to RunTransfer and
 * release it afterwards. For a body, a state on the stack links libcurl's write callback to the
 * caller's handlers and remembers whether one of them asked to stop.
 */
#include "platform/http/download.h"

#include <cstring>

namespace platform::http {
namespace {

struct GetState {
  CURL* easy = nullptr;
  const GetHandlers* handlers = nullptr;
  bool headersSeen = false;
  bool endedByHandler = false;
};

bool DeliverHeaders(GetState* s) {
  // OnBody asks on each piece and Get asks once more at the end; the flag keeps the handler to a
  // single call.
  if (s->headersSeen) return true;
  s->headersSeen = true;
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (s->handlers->headers && !s->handlers->headers(status, length)) {
    s->endedByHandler = true;
    return false;
  }
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<GetState*>(user);
  const size_t n = size * count;
  if (!DeliverHeaders(s)) return 0;
  if (s->handlers->body && !s->handlers->body(reinterpret_cast<const BYTE*>(data), n)) {
    s->endedByHandler = true;
    // A count other than n makes libcurl end with CURLE_WRITE_ERROR; the flag tells Get that a
    // handler wanted this and the disk or network did not fail.
    return 0;
  }
  return n;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

HeadResult Head(const std::wstring& url, const Limits& limits, HANDLE stop) {
  HeadResult r;
  std::string target;
  if (!CrackUrl(url, &target, &r.error)) return r;
  CURL* easy = NewEasyHandle();
  if (!easy) {
    r.error = ERROR_NOT_ENOUGH_MEMORY;
    return r;
  }
  curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  // Without a write function libcurl would print body bytes to standard output.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
  const CURLcode code = RunTransfer(easy, limits, stop);
  if (code == CURLE_OK) {
    r.answered = true;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    r.length = length;
  } else {
    r.error = ErrorForCurl(code);
  }
  curl_easy_cleanup(easy);
  return r;
}

GetResult Get(const std::wstring& url, const Limits& limits, HANDLE stop, const GetHandlers& handlers) {
  GetResult r;
  std::string target;
  if (!CrackUrl(url, &target, &r.error)) return r;
  CURL* easy = NewEasyHandle();
  if (!easy) {
    r.error = ERROR_NOT_ENOUGH_MEMORY;
    return r;
  }
  GetState state{easy, &handlers};
  curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  const CURLcode code = RunTransfer(easy, limits, stop);
  if (code == CURLE_OK) {
    // An answer without a body never reaches OnBody, so the status is handed over here, and a
    // false from the handler still counts as a stop.
    DeliverHeaders(&state);
    r.outcome = state.endedByHandler ? GetOutcome::kEndedByBody : GetOutcome::kComplete;
  } else if (state.endedByHandler && code == CURLE_WRITE_ERROR) {
    r.outcome = GetOutcome::kEndedByBody;
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    r.outcome = GetOutcome::kCancelled;
    r.error = ErrorForCurl(code);
  } else {
    r.error = ErrorForCurl(code);
  }
  curl_easy_cleanup(easy);
  return r;
}

}  // namespace platform::http
