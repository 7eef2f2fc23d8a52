#include "core/JsonFileHelper.h"

#include <cstdio>
#include <sstream>

#include "core/TextHelpers.h"
#include "platform/shell/folders.h"
#include "platform/sync/sync.h"

std::string CJsonFileHelper::MakeTimeStampId() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d_%02d_%02d_%02d_%02d_%02d_%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return buf;
}

std::string CJsonFileHelper::readjsonFile(const std::wstring& path) {
  std::string bytes;
  int error = 0;
  bool ok = platform::ReadWholeFile(platform::NativePath(path), bytes, &error);
  CDuiString msg;
  msg.Format(L"readjsonFile 错误吗：：%d\n", error);
  DebugOutput(msg.GetData());
  if (!ok) return {};
  // A zero byte ends the text, as it would a C string.
  return std::string(bytes.c_str());
}

Json::Value CJsonFileHelper::LoadJsonFile(const std::wstring& path) {
  std::string text = readjsonFile(path);
  if (text.empty()) {
    DebugOutput(path + L"\n");
    return Json::Value();
  }
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::string errors;
  Json::Value root;
  std::istringstream in(text);
  // The reader throws on nesting past its stack limit; that file is unparsable too.
  try {
    if (!Json::parseFromStream(builder, in, &root, &errors)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return root;
}

std::string CJsonFileHelper::StyledText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["emitUTF8"] = true;
  std::string text = Json::writeString(builder, value);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  out += "\r\n";
  return out;
}

int CJsonFileHelper::WriteJsonFile(const std::wstring& path, const Json::Value& value) {
  if (platform::WriteFileAtomic(platform::NativePath(path), StyledText(value))) return 1;
  DebugOutput(L"WriteJsonFile failed: " + path + L"\n");
  return 0;
}

DuiLib::CDuiString CJsonFileHelper::FileTitle(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return DuiLib::CDuiString(name);
}
