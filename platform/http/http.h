// The HTTP request layer: one synchronous GET or POST whose answer body lands
// in the caller's buffer, with the service's header block, time-outs, TLS
// with certificate checks and one fall-back through the user's proxy.
//
// Settings and the last error are module-wide, as the callers expect: restore
// the defaults, make one request, then read the last error. Error numbers are
// the Windows HTTP ones (ERROR_WINHTTP_*), 3 for an empty URL and 87 for a
// refused verb.
#pragma once

#include <string>

#include "platform/win32.h"

#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_WINHTTP_TIMEOUT 12002L
#define ERROR_WINHTTP_INTERNAL_ERROR 12004L
#define ERROR_WINHTTP_INVALID_URL 12005L
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006L
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007L
#define ERROR_WINHTTP_OPERATION_CANCELLED 12017L
#define ERROR_WINHTTP_CANNOT_CONNECT 12029L
#define ERROR_WINHTTP_CONNECTION_ERROR 12030L
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_WINHTTP_SECURE_FAILURE 12175L

#define CP_ACP 0u
#define CP_UTF8 65001u

struct HttpSettings {
  std::wstring userAgent;  // at most 49 characters are sent
  int resolveTimeout = 0;  // milliseconds; 0 = no limit
  int connectTimeout = 60000;
  int sendTimeout = 30000;
  int receiveTimeout = 30000;
};

// The module-wide settings a request uses (changed between ResetHttpDefaults
// and HttpRequest).
HttpSettings& GetHttpSettings();
void ResetHttpDefaults();
DWORD GetHttpLastError();

// verb "GET" or "POST" (any case). Returns the body bytes stored (at most
// capacity - 1, so the caller's zero fill terminates them), 0 when nothing
// could be sent ("NO_LINK_SERVER" is then at the start of the buffer) or no
// answer came, -1 for a refused call. The stop event, when given, cuts the
// request short as a failure. *complete (when given) tells whether the whole
// answer came and fit: false after a time-out, a broken connection or a
// body cut to the buffer.
//
// Only https goes out, and plain http to a loopback address (127.0.0.0/8,
// ::1, localhost); any other http URL counts as one that cannot be cracked.
int HttpRequest(const wchar_t* verb, const wchar_t* url, const void* body, int bodyLength, BYTE* answer, int capacity,
                HANDLE stop = nullptr, bool* complete = nullptr);

// A new wide copy of a zero-terminated text (code page CP_UTF8 or CP_ACP,
// both UTF-8 here), terminator included; null for a null text. Free it with
// delete[].
wchar_t* MultiByteToWide(const char* text, UINT codePage);
