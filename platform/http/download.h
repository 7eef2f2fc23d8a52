// Plain transfers for file downloads: a size request and a body request on
// their own connection, never through a proxy, cut short by a stop event.
#pragma once

#include <functional>
#include <string>

#include "platform/http/transfer.h"

namespace platform::http {

struct HeadResult {
  bool answered = false;  // an answer came (any status)
  long status = 0;        // its HTTP status
  long long length = -1;  // its Content-Length, -1 without one
  DWORD error = 0;        // ERROR_WINHTTP_* when nothing was answered
};
HeadResult Head(const std::wstring& url, const Limits& limits, HANDLE stop);

enum class GetOutcome {
  kComplete,     // the body ended as the answer said
  kEndedByBody,  // the body handler asked to stop
  kFailed,       // no answer, or the connection broke
  kCancelled,    // the stop event was set
};
struct GetHandlers {
  // Once, before the first body byte: status and Content-Length (-1 without);
  // false ends the transfer there (kEndedByBody).
  std::function<bool(long status, long long length)> headers;
  // Each piece of the body as it arrives; false ends the transfer there.
  std::function<bool(const BYTE* data, size_t size)> body;
};
struct GetResult {
  GetOutcome outcome = GetOutcome::kFailed;
  DWORD error = 0;
};
GetResult Get(const std::wstring& url, const Limits& limits, HANDLE stop, const GetHandlers& handlers);

}  // namespace platform::http
