/*
 * Carries the update workers' traffic with the update service and reads the installed program's
 * version. QueryUpdate posts a key and a version, and ReadUpdateAnswer turns a whole answer into a
 * record, comparing versions through IsNewerOffer. DownloadFile learns the size with a HEAD
 * request, then streams the GET body to disk and reports progress through a callback.
 * FetchSignature only brings the signature's bytes; checking them is the caller's work. The
 * network calls block their thread and take a stop event that ends them early.
 */
#include "update/UpdateClient.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "platform/http/download.h"
#include "platform/http/http.h"
#include "platform/shell/folders.h"
#include "platform/sync/sync.h"
#include "platform/text.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"

using DuiLib::CDuiString;

namespace {

constexpr int kAnswerCapacity = 102400;
constexpr size_t kBlock = 1024;
// With full blocks this is a stop check, waiting up to 1 ms, after every 5120 bytes.
constexpr int kBlocksPerPause = 5;
constexpr size_t kMaxSignature = 1024;
// The installed version's text, the "DisplayVersion" of the install: the
// install lays it in the program folder (packaging/CMakeLists.txt). Its owner
// is the package, so removing the package removes the version with it.
constexpr const wchar_t* kInstalledVersionFile = L"/version";
constexpr size_t kVersionChars = 260;

// Text of a member: strings as they are, numbers and booleans written out,
// arrays and objects as nothing.
CDuiString TextOf(const Json::Value& v) {
  if (v.isArray() || v.isObject() || v.isNull()) return CDuiString();
  return CDuiString(platform::FromUtf8(v.asString()));
}

// Fractions are cut off, so 2.9 gives 2; strings, booleans and numbers outside int, such as 1e12,
// give 0.
int IntOf(const Json::Value& v) {
  if (v.isBool() || !v.isNumeric()) return 0;
  if (v.isInt()) return v.asInt();
  const double d = v.asDouble();
  return (d >= INT_MIN && d <= INT_MAX) ? static_cast<int>(d) : 0;
}

// The text must end in a zero byte, since strlen sets its length. A valid array or a bare number
// at the top still gives false.
bool ParseObject(const char* text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text, text + std::strlen(text), out, &errors) && out->isObject();
  } catch (const std::exception&) {
    return false;  // nested past the reader's limit
  }
}

// The signature's address: ".sig" after the path, before any query part.
std::wstring SignatureUrl(const std::wstring& url) {
  // "a/f.bin?x=1" becomes "a/f.bin.sig?x=1"; appending at the end would change the query instead
  // of the file name.
  const size_t query = url.find_first_of(L"?#");
  if (query == std::wstring::npos) return url + L".sig";
  return url.substr(0, query) + L".sig" + url.substr(query);
}

}  // namespace

// Reads the leading number and stops at the first character that is no digit of the base: "12b" is
// 12 in base 10 and 0x12b in base 16. Text without digits gives 0, and a number past 32 bits gives
// 0xFFFFFFFF whatever its sign.
unsigned ParseOfferedVersion(const std::wstring& text, int base) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (base == 16 && i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) i += 2;
  unsigned long long value = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    int digit = -1;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0 || digit >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFull) overflow = true;
    // Holding the value here at every further digit keeps the 64-bit sum from wrapping, however
    // long the text is.
    if (overflow) value = 0xFFFFFFFFull;
  }
  if (overflow) return 0xFFFFFFFFu;
  const unsigned v = static_cast<unsigned>(value);
  return negative ? 0u - v : v;
}

// Category 0 compares in decimal, the others in hex: "0110" is 272 and newer than an installed
// 0x010F, which is 271. An equal version is not newer. The cast turns an overflowed number into
// -1, so it never beats an installed version of 0 or more.
bool IsNewerOffer(const std::wstring& offered, int installed, int category) {
  return static_cast<int>(ParseOfferedVersion(offered, category == 0 ? 10 : 16)) > installed;
}

// The install step puts this same key into the signed offer it checks, so a change here affects
// both the query and that check.
CDuiString CUpdateClient::BuildAppKey(const UpdateTableEntry& entry) {
  if (entry.version == 0) return L"NULL";
  CDuiString key;
  key.Format(L"%s_%d_%s_%s_%d", entry.brand.GetData(), entry.category, entry.modelCode.GetData(),
             entry.typeWord.GetData(), entry.variant);
  return key;
}

// Sets *answered only for a whole answer that parses. When HttpRequest returns 0, the buffer's
// text becomes the record's name, which is where the check worker looks for NO_LINK_SERVER.
UpdateInfo CUpdateClient::QueryUpdate(const CDuiString& appKey, int version, int category, HANDLE stop,
                                      bool* answered) {
  UpdateInfo info;
  if (answered) *answered = false;
  const std::wstring url = UpdateServiceBase() + L"updates";
  CDuiString body;
  // An installed 0x0110 goes out as "version=110" here, but as "version=272" for category 0.
  if (category != 0) {
    body.Format(L"app_key=%s&version=%x", appKey.GetData(), static_cast<unsigned>(version));
  } else {
    body.Format(L"app_key=%s&version=%d", appKey.GetData(), version);
  }
  // The zero byte after the text goes out too, counted in the length.
  const std::string bytes = platform::ToUtf8(body.str());
  std::vector<BYTE> answer(kAnswerCapacity, 0);
  ResetHttpDefaults();
  bool complete = false;
  const int got = HttpRequest(L"POST", url.c_str(), bytes.c_str(), static_cast<int>(bytes.size() + 1), answer.data(),
                              kAnswerCapacity, stop, &complete);
  const char* text = reinterpret_cast<const char*>(answer.data());
  if (got == 0) info.name = platform::FromUtf8(text);
  // A cut answer is no answer, even when its first part parses.
  if (got > 0 && complete && ReadUpdateAnswer(text, version, category, &info) && answered) *answered = true;
  if (got > 0 && !complete) info = UpdateInfo{};
  return info;
}

// On a parse failure *out stays untouched. Otherwise a copy is filled and assigned at the end, so
// fields not set here keep their values; missing members read as empty text or 0.
bool ReadUpdateAnswer(const char* text, int version, int category, UpdateInfo* out) {
  Json::Value root;
  if (!ParseObject(text, &root)) return false;
  UpdateInfo info = *out;
  info.path = TextOf(root["path"]);
  info.name = TextOf(root["name"]);
  info.versionName = TextOf(root["version_name"]);
  const CDuiString offered = TextOf(root["version"]);
  // Kept exactly as it came, because the signature covers this text without the "V" added for
  // serverVersion.
  info.offeredVersion = offered;
  info.serverVersion = CDuiString(L"V") + offered;
  info.device_id = IntOf(root["device_id"]);
  if (category == 0) {
    info.localVersion = VersionText(version).c_str();
    info.serverVersion = info.versionName;
  } else {
    info.localVersion.Format(L"V%04x", static_cast<unsigned>(version));
  }
  info.status = IsNewerOffer(offered.str(), version, category) ? 1 : 7;
  *out = info;
  return true;
}

// Ends with one closing report: total and received equal on success, or a total of 0 on failure or
// stop. The reason is stored before that report, so it is ready when the callback runs.
void CUpdateClient::DownloadFile(const std::wstring& url, const std::wstring& path, DownloadProgressFn progress,
                                 void* context, HANDLE stop, DownloadFailure* why) {
  DownloadFailure ignored = DownloadFailure::kNone;
  DownloadFailure& failure = why ? *why : ignored;
  failure = DownloadFailure::kNone;
  auto report = [&](double total, double received) {
    if (progress) progress(total, received, context);
  };
  auto stopped = [stop] { return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
  const platform::http::Limits limits;
  const platform::http::HeadResult head = platform::http::Head(url, limits, stop);
  // Only a file the service has, with its size announced and within bounds, is fetched.
  if (!head.answered || head.status != 200 || head.length <= 0 || head.length > kMaxUpdateFileBytes) {
    // The stop is tested first, since a stopped request may also look unanswered. Status 200 with
    // a positive length can only get here by exceeding the limit, hence kTooLarge; a length of 0
    // falls through to kServiceAnswer.
    failure = stopped()                                  ? DownloadFailure::kStopped
              : !head.answered                           ? DownloadFailure::kNoConnection
              : head.status == 404 || head.status == 410 ? DownloadFailure::kNotOnService
              : head.status == 200 && head.length > 0    ? DownloadFailure::kTooLarge
                                                         : DownloadFailure::kServiceAnswer;
    return report(0, 0);
  }
  const long long total = head.length;
  long long received = 0;
  int blocks = 0;
  int fd = -1;
  bool writeFailed = false, answerChanged = false;
  platform::http::GetHandlers handlers;
  handlers.headers = [&](long status, long long length) {
    // A negative length passes; the byte count then decides whether the file is whole.
    if (status != 200 || (length >= 0 && length != total)) {
      answerChanged = true;
      return false;
    }
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_TRUNC drops what an
    // earlier attempt left.
    fd = ::open(platform::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    writeFailed = fd < 0;
    return fd >= 0;
  };
  handlers.body = [&](const BYTE* data, size_t size) {
    while (size > 0 && received < total) {
      // With a total of 2500 arriving in one piece, the blocks are 1024, 1024 and 452 bytes, and
      // progress is reported at 1024 and 2048.
      const size_t take = std::min({size, kBlock, static_cast<size_t>(total - received)});
      // write may take fewer bytes than asked, so the rest is offered again.
      for (size_t off = 0; off < take;) {
        const ssize_t n = ::write(fd, data + off, take - off);
        if (n <= 0) {
          writeFailed = true;
          return false;
        }
        off += static_cast<size_t>(n);
      }
      received += static_cast<long long>(take);
      data += take;
      size -= take;
      // The full size is held back here because the window takes received >= total as a finished
      // download, and the file has not yet been synced and measured.
      if (received < total) report(static_cast<double>(total), static_cast<double>(received));
      if (++blocks % kBlocksPerPause == 0) {
        if (stop ? WaitForSingleObject(stop, 1) == WAIT_OBJECT_0 : (Sleep(1), false)) return false;
      }
    }
    // Nothing past the announced length is read.
    return received < total;
  };
  const platform::http::GetResult got = platform::http::Get(url, limits, stop, handlers);
  bool complete = false;
  if (fd >= 0) {
    struct stat st {};
    // The body handler itself ends the transfer at the full size, so outcomes other than kComplete
    // are accepted; byte count, fsync and the size on disk decide.
    complete = !writeFailed && received >= total && got.outcome != platform::http::GetOutcome::kCancelled &&
               got.outcome != platform::http::GetOutcome::kFailed && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0 &&
               st.st_size == total;
    ::close(fd);
    // A partial file is removed, so nothing incomplete stays under the name the installer reads.
    if (!complete) ::unlink(platform::NativePath(path).c_str());
  }
  if (complete) return report(static_cast<double>(total), static_cast<double>(total));
  // Specific causes come before the general one, as a failed write or refused headers also end the
  // transfer. A connection lost after 700 of 1000 bytes gives kCutShort; one that fails before the
  // first byte gives kNoConnection.
  failure = stopped() || got.outcome == platform::http::GetOutcome::kCancelled    ? DownloadFailure::kStopped
            : writeFailed                                                         ? DownloadFailure::kCannotSave
            : answerChanged                                                       ? DownloadFailure::kServiceAnswer
            : received == 0 && got.outcome == platform::http::GetOutcome::kFailed ? DownloadFailure::kNoConnection
                                                                                  : DownloadFailure::kCutShort;
  report(0, static_cast<double>(received));
}

// Any failure, stop or status other than 200 gives an empty string, never part of a signature.
std::string CUpdateClient::FetchSignature(const std::wstring& url, HANDLE stop) {
  std::string sig;
  bool tooLong = false;
  platform::http::GetHandlers handlers;
  handlers.headers = [](long status, long long) { return status == 200; };
  handlers.body = [&](const BYTE* data, size_t size) {
    // Tested before appending, so exactly 1024 bytes still pass and more are never stored.
    if (sig.size() + size > kMaxSignature) {
      tooLong = true;
      return false;
    }
    sig.append(reinterpret_cast<const char*>(data), size);
    return true;
  };
  const platform::http::GetResult got =
      platform::http::Get(SignatureUrl(url), platform::http::Limits{}, stop, handlers);
  if (got.outcome != platform::http::GetOutcome::kComplete || tooLong) return {};
  return sig;
}

// Gives 0 when the version file cannot be read.
int CUpdateClient::GetInstalledAppVersion() {
  std::string text;
  if (!platform::ReadWholeFile(platform::NativePath(platform::ProgramFolder() + kInstalledVersionFile), text)) return 0;
  // Without a newline find returns npos, and the minimum then falls to the 260-byte limit.
  text = text.substr(0, std::min(text.find('\n'), kVersionChars));
  return VersionNumberOf(text.c_str());
}
