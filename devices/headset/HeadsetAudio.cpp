/*
 * Drives the headset's sound chip through a library loaded at run time and parses the text it
 * answers with. Start comes first, then CreateDeviceList, then SelectAudioDevices, which fills the
 * render and capture records that property calls are made on. WriteInt, WriteFloat and Read
 * prepare the caller's value buffer and meet in Call, which refuses with -1 when the library is
 * not usable or the record holds no device; other results are the library's own.
 */
#include "devices/headset/HeadsetAudio.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "controls/MsgWnd.h"
#include "platform/shell/folders.h"

namespace {

// Render device types in the order they are preferred, each active.
constexpr std::int32_t kRenderTypes[] = {CONFLIB_TYPE_HEADPHONE, 12, 7, 4};

}  // namespace

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator) {
  std::vector<std::wstring> pieces;
  // An empty separator would be found at from itself and never move it on, so the loop below would
  // not end.
  if (separator.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t at = text.find(separator, from);
    // The last piece has no separator behind it. Taking the text's end instead also puts from past
    // the size, which ends the loop.
    if (at == std::wstring::npos) at = text.size();
    if (at > from) pieces.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  return pieces;
}

std::int32_t ParseDecimalInt(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // Held at 2147483648 after each digit, so no length of input overflows v. That is one above
    // INT_MAX so that "-2147483648" comes out exact, while "2147483648" is lowered to 2147483647
    // below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<std::int32_t>(v);
}

double ParseDecimalFraction(const std::wstring& text) {
  // Not through the C library's locale: the answer always uses a point.
  std::string narrow;
  for (wchar_t c : text) {
    if (c <= 0 || c >= 0x80) break;
    narrow += static_cast<char>(c);
  }
  std::size_t i = 0;
  while (i < narrow.size() && std::isspace(static_cast<unsigned char>(narrow[i]))) ++i;
  // from_chars accepts a minus but no plus, so a plus is stepped over here. "+-5" keeps its plus
  // and so gives 0.
  if (i < narrow.size() && narrow[i] == '+' && i + 1 < narrow.size() && narrow[i + 1] != '-') ++i;
  double v = 0.0;
  auto [end, error] = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), v);
  // from_chars also reads "inf" and "nan" without an error, hence the second test.
  if (error != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

bool ParseSupportFeatures(const std::wstring& answer, std::int32_t features[3]) {
  std::vector<std::wstring> pieces = SplitString(answer, L",");
  if (pieces.size() < 7) return false;
  features[0] = ParseDecimalInt(pieces[0]);
  features[1] = ParseDecimalInt(pieces[4]);
  features[2] = ParseDecimalInt(pieces[6]);
  return true;
}

CConfLibBinding::CConfLibBinding(std::string path) : m_strPath(std::move(path)) {}

CConfLibBinding& CConfLibBinding::Process() {
  static CConfLibBinding binding(platform::audio::ConfLibPath(platform::NativePath(platform::ProgramFolder())));
  return binding;
}

void CConfLibBinding::Show(const std::wstring& text) {
  if (m_Show) m_Show(text);
  else ShowMessageBox(nullptr, L"ZELMORA", text.c_str(), 96, FALSE, 0);
}

bool CConfLibBinding::Start() {
  // Later calls repeat the first outcome; a load that failed is not tried again.
  if (m_bTried) return m_bUsable;
  m_bTried = true;
  if (!platform::audio::LoadConfLib(m_strPath, &m_Api)) return false;
  // A failed initialisation is told, and the start goes on as after a good
  // one: the library may still serve the calls that follow.
  if (m_Api.ConfLibInit() != 0) Show(L"ConfLibInit called failed!");
  m_bUsable = true;
  return true;
}

std::uint32_t CConfLibBinding::CreateDeviceList() {
  if (!m_bUsable) return 0;
  m_Api.CreateDeviceList();
  std::uint32_t count = 0;
  m_Api.GetDeviceCount(CONFLIB_FLOW_RENDER, &count);
  return count;
}

bool CConfLibBinding::FindDevice(int flow, std::int32_t type, bool checkState, ConfLibDeviceDesc* found) {
  std::uint32_t count = 0;
  m_Api.GetDeviceCount(flow, &count);
  // Ids are passed as signed 32-bit values, so the index stops at INT_MAX rather than turn
  // negative in the cast.
  for (std::uint32_t i = 0; i < count && i <= INT_MAX; ++i) {
    // Zeroed on each pass, so a lookup that writes nothing cannot match on the previous device's
    // type.
    ConfLibDeviceDesc d{};
    m_Api.GetDeviceById(flow, static_cast<std::int32_t>(i), &d);
    if (d.type == type && (!checkState || d.state == CONFLIB_STATE_ACTIVE)) {
      *found = d;
      return true;
    }
  }
  return false;
}

void CConfLibBinding::SelectAudioDevices() {
  if (!m_bUsable) return;
  for (std::int32_t type : kRenderTypes) {
    // The type's rank beats the place in the list: an active type 12 device listed last still wins
    // over a type 7 listed first. With no match the descriptor stays as it was.
    if (FindDevice(CONFLIB_FLOW_RENDER, type, true, &m_Render.descriptor)) break;
  }
  // Unlike the render device, the microphone is taken whatever its state.
  FindDevice(CONFLIB_FLOW_CAPTURE, CONFLIB_TYPE_MICROPHONE, false, &m_Capture.descriptor);
  QuerySupportFeatures(m_Capture);
  QuerySupportFeatures(m_Render);
}

void CConfLibBinding::QuerySupportFeatures(ConfLibDevice& record) {
  if (record.descriptor.type < 1) return;
  std::vector<unsigned char> buffer(2 * CONFLIB_BUFFER_BYTES);
  std::wstring answer;
  // The null parameter buffer is fine only because the kind is kNone: Call then neither clears nor
  // copies into it.
  if (Read(record, L"GetSupportFeature", ConfLibParam::None(), buffer.data(), nullptr, &answer) != 0) return;
  if (!ParseSupportFeatures(answer, record.features)) Show(L"UpdateAPOAvailable failed!");
}

std::int32_t CConfLibBinding::Call(const ConfLibDevice& device, const wchar_t* name, void* valueBuffer,
                                   void* paramBuffer, const ConfLibParam& param, int operation) {
  if (!m_bUsable || !device.Chosen()) return -1;
  // The library is given the address of a pointer to each buffer. These are local copies, so if it
  // changed one, the caller's pointers, and the buffer Read takes its answer from, would stay the
  // same.
  void* value = valueBuffer;
  void* block = paramBuffer;
  if (param.kind != ConfLibParam::kNone) {
    std::memset(paramBuffer, 0, CONFLIB_BUFFER_BYTES);
    // A surround block is three 32-bit values, a channel block only the first.
    std::memcpy(paramBuffer, param.values, param.kind == ConfLibParam::kSurround ? 12 : 4);
  }
  return m_Api.PropertyControl(device.descriptor, name, &value, param.kind == ConfLibParam::kNone ? nullptr : &block,
                               operation);
}

std::int32_t CConfLibBinding::WriteInt(const ConfLibDevice& device, const wchar_t* name, std::int32_t value,
                                       const ConfLibParam& param, void* valueBuffer, void* paramBuffer) {
  std::memset(valueBuffer, 0, CONFLIB_BUFFER_BYTES);
  std::memcpy(valueBuffer, &value, sizeof value);
  return Call(device, name, valueBuffer, paramBuffer, param, CONFLIB_OP_WRITE);
}

std::int32_t CConfLibBinding::WriteFloat(const ConfLibDevice& device, const wchar_t* name, float value,
                                         const ConfLibParam& param, void* valueBuffer, void* paramBuffer) {
  std::memset(valueBuffer, 0, CONFLIB_BUFFER_BYTES);
  // The float's four bytes go over as they are, with no conversion to an integer.
  std::memcpy(valueBuffer, &value, sizeof value);
  return Call(device, name, valueBuffer, paramBuffer, param, CONFLIB_OP_WRITE);
}

std::int32_t CConfLibBinding::Read(const ConfLibDevice& device, const wchar_t* name, const ConfLibParam& param,
                                   void* valueBuffer, void* paramBuffer, std::wstring* answer) {
  std::memset(valueBuffer, 0, CONFLIB_BUFFER_BYTES);
  answer->clear();
  std::int32_t result = Call(device, name, valueBuffer, paramBuffer, param, CONFLIB_OP_READ);
  if (result != 0) return result;
  auto* text = static_cast<wchar_t*>(valueBuffer);
  text[CONFLIB_BUFFER_WCHARS - 1] = L'\0';
  *answer = text;
  return 0;
}
