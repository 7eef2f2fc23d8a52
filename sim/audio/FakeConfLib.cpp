// The fake configuration library (see FakeAudioControl.h for its script and log).
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio/ConfLib.h"

namespace {

// Device 1 is on the render flow and device 2 on the capture flow. PARAM is part of what a read is
// looked up by: VolumeScalarControl answers here for "-1" and AAVolumeScalarControl for "0", and a
// read with another channel returns 1.
constexpr char kHeadsetScript[] =
    "device render 1 1 1\n"
    "device capture 2 2 1\n"
    "value 1 GetSupportFeature - 0,0,0,0,2,0,3\n"
    "value 2 GetSupportFeature - 131072,0,0,0,1,0,3\n"
    "value 2 MuteControl - 0\n"
    "value 2 VolumeScalarControl -1 0.75\n"
    "value 2 GetAAMaxVol - 12\n"
    "value 2 AAMuteControl - 1\n"
    "value 2 AAVolumeScalarControl 0 0.3\n"
    "value 2 Enable_MAGICVOICE - 0\n"
    "value 2 MagicVoice_Selection - 0\n";

// The result a matching call returns instead of doing its work, and how many calls are still to
// fail. An entry counted down to 0 stays in the map but no longer matches.
struct Failure {
  int result = 0;
  int remaining = -1;  // -1: every call
};

// A value that fills the whole answer buffer with one character and no terminator.
constexpr char kUnterminated[] = "\x01unterminated:";

using Key = std::tuple<int, std::string, std::string>;  // device id, property, param

// One instance serves the whole process, and the exported functions hold its lock while they use
// it. devices is indexed by the flow constant, which is also a device's tag.
struct Fake {
  std::mutex lock;
  bool started = false;
  std::vector<ConfLibDeviceDesc> devices[2];
  std::map<Key, std::string> values;
  std::map<std::pair<int, std::string>, Failure> failures;  // (operation, property)
  int initResult = 0;
  std::string log;
  std::string logFile;
};

Fake& State() {
  static Fake fake;
  return fake;
}

// A null text gives an empty string, and a character outside ASCII becomes '?'.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

void Log(Fake& f, const std::string& line) {
  f.log += line + "\n";
  if (f.logFile.empty()) return;
  // Opened and closed for each line, so the file is up to date when the call returns. The reset
  // and clearlog commands empty only the log in memory.
  std::ofstream out(f.logFile, std::ios::app);
  out << line << "\n";
}

std::string Desc(const ConfLibDeviceDesc& d) {
  return std::to_string(d.id) + "," + std::to_string(d.type) + "," + std::to_string(d.tag) + "," +
         std::to_string(d.state);
}

bool IsFloatProperty(const std::string& name) {
  return name == "VolumeControl" || name == "VolumeScalarControl" || name == "AAVolumeControl" ||
         name == "AAVolumeScalarControl";
}

// Gives the PARAM word used in scripts, log lines and value keys. Three 32-bit integers are copied
// whatever the property is, so a block must be at least 12 bytes long even where only the first
// counts.
std::string ParamText(const std::string& property, const void* param) {
  if (!param) return "-";
  std::int32_t v[3];
  std::memcpy(v, param, sizeof v);
  if (property == "VirtualSurroundEffectControl") {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
  }
  return std::to_string(v[0]);
}

// The property name decides how the four bytes of a written value are read: as a float for the
// names in IsFloatProperty, else as a 32-bit integer.
std::string ValueText(const std::string& property, const void* value) {
  if (IsFloatProperty(property)) {
    float f = 0;
    std::memcpy(&f, value, sizeof f);
    char buf[32];
    // Gives the shortest text that reads back as the same float, so a written 0.3f is stored and
    // logged as 0.3 and matches what a script would say.
    auto [end, error] = std::to_chars(buf, buf + sizeof buf, f);
    return error == std::errc() ? std::string(buf, end) : "0";
  }
  std::int32_t i = 0;
  std::memcpy(&i, value, sizeof i);
  return std::to_string(i);
}

int RunScript(Fake& f, const std::string& script);

// Runs one line; false when it is not a command.
bool RunLine(Fake& f, const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  // A blank line or a comment counts as run, so it does not stop the script.
  if (!(in >> cmd) || cmd[0] == '#') return true;
  if (cmd == "reset") {
    f.devices[0].clear();
    f.devices[1].clear();
    f.values.clear();
    f.failures.clear();
    f.initResult = 0;
    f.log.clear();
    return true;
  }
  // Appends its two devices to those already listed, so a script that wants just one headset runs
  // reset first.
  if (cmd == "headset") return RunScript(f, kHeadsetScript) == 0;
  if (cmd == "clearlog") {
    f.log.clear();
    return true;
  }
  if (cmd == "device") {
    std::string flow;
    ConfLibDeviceDesc d{};
    if (!(in >> flow >> d.id >> d.type >> d.state)) return false;
    if (flow != "render" && flow != "capture") return false;
    // The tag doubles as the index into devices, so the flow word has to be checked before this.
    d.tag = flow == "render" ? CONFLIB_FLOW_RENDER : CONFLIB_FLOW_CAPTURE;
    f.devices[d.tag].push_back(d);
    return true;
  }
  if (cmd == "value") {
    int id = 0;
    std::string property, param, text;
    if (!(in >> id >> property >> param)) return false;
    // Takes the rest of the line without its leading blanks, so an answer may hold spaces. With
    // nothing left, the stored answer is an empty string.
    std::getline(in >> std::ws, text);
    f.values[{id, property, param}] = text;
    return true;
  }
  if (cmd == "unterminated") {
    int id = 0;
    std::string property, param, fill;
    if (!(in >> id >> property >> param >> fill) || fill.size() != 1) return false;
    // The mark in front tells PropertyControl to fill the buffer; the fill character is the last
    // one of the stored text.
    f.values[{id, property, param}] = std::string(kUnterminated) + fill;
    return true;
  }
  if (cmd == "fail") {
    std::string what, property;
    Failure failure;
    if (!(in >> what)) return false;
    if (what == "init") return static_cast<bool>(in >> f.initResult);
    if (what != "read" && what != "write") return false;
    if (!(in >> property >> failure.result)) return false;
    // A word that is not a number would leave 0 here, which means no failure at all, so the
    // default is set again.
    if (!(in >> failure.remaining)) failure.remaining = -1;
    // The device is not part of the key: the failure hits the property on every device. A later
    // fail line for the same operation and property replaces this one.
    f.failures[{what == "read" ? CONFLIB_OP_READ : CONFLIB_OP_WRITE, property}] = failure;
    return true;
  }
  return false;
}

// Blank lines and comments are counted too: "reset", an empty line and then an unknown word give
// 3, with the reset already done.
int RunScript(Fake& f, const std::string& script) {
  std::istringstream in(script);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!RunLine(f, line)) return number;
  }
  return 0;
}

// The first call of any entry point sets the fake up.
Fake& Started() {
  // Call it with the lock held, since it tests and sets started without taking the lock itself.
  Fake& f = State();
  if (f.started) return f;
  f.started = true;
  if (const char* log = std::getenv("ZELMORA_FAKE_AUDIO_LOG")) f.logFile = log;
  // A script file replaces the headset rather than adding to it. One that cannot be opened reads
  // as empty text and leaves the fake without devices.
  std::string script = kHeadsetScript;
  if (const char* path = std::getenv("ZELMORA_FAKE_AUDIO_SCRIPT")) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    script = text.str();
  }
  RunScript(f, script);
  return f;
}

// True when the call is to return the scripted result. With "fail read P 5 2" the count goes from
// 2 to 1 to 0, so two reads give 5 and the third runs normally; -1 is not counted down.
bool TakeFailure(Fake& f, int operation, const std::string& property, int* result) {
  auto it = f.failures.find({operation, property});
  if (it == f.failures.end() || it->second.remaining == 0) return false;
  *result = it->second.result;
  if (it->second.remaining > 0) --it->second.remaining;
  return true;
}

// Matches flow, id and type but not state, so a description fetched earlier still fits. The tag is
// checked first because it indexes the array.
const ConfLibDeviceDesc* FindDevice(Fake& f, const ConfLibDeviceDesc& d) {
  if (d.tag != CONFLIB_FLOW_RENDER && d.tag != CONFLIB_FLOW_CAPTURE) return nullptr;
  for (const ConfLibDeviceDesc& known : f.devices[d.tag]) {
    if (known.id == d.id && known.type == d.type) return &known;
  }
  return nullptr;
}

}  // namespace

extern "C" {

CONFLIB_API int ZelFakeAudio_Run(const char* script) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  // The startup script has to run before this one. Otherwise the next entry point would add the
  // headset on top of what a first "reset" had cleared.
  Started();
  return RunScript(f, script ? script : "");
}

CONFLIB_API std::size_t ZelFakeAudio_Log(char* buffer, std::size_t size) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  Started();
  // Copies no terminator. A null buffer just asks for the length, which is how FakeAudio::Log
  // sizes its string.
  if (buffer) std::memcpy(buffer, f.log.data(), std::min(size, f.log.size()));
  return f.log.size();
}

CONFLIB_API int32_t ConfLibInit(void) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  Started();
  Log(f, "ConfLibInit -> " + std::to_string(f.initResult));
  return f.initResult;
}

CONFLIB_API int32_t CreateDeviceList(void) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  Started();
  Log(f, "CreateDeviceList -> 0");
  return 0;
}

CONFLIB_API int32_t GetDeviceCount(int32_t flow, uint32_t* count) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  Started();
  if (!count || (flow != CONFLIB_FLOW_RENDER && flow != CONFLIB_FLOW_CAPTURE)) {
    Log(f, "GetDeviceCount " + std::to_string(flow) + " -> -1");
    return -1;
  }
  *count = static_cast<uint32_t>(f.devices[flow].size());
  Log(f, "GetDeviceCount " + std::to_string(flow) + " -> 0 count=" + std::to_string(*count));
  return 0;
}

CONFLIB_API int32_t GetDeviceById(int32_t flow, int32_t index, ConfLibDeviceDesc* desc) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  Started();
  std::string call = "GetDeviceById " + std::to_string(flow) + " " + std::to_string(index);
  if (!desc || (flow != CONFLIB_FLOW_RENDER && flow != CONFLIB_FLOW_CAPTURE) || index < 0 ||
      index >= static_cast<int32_t>(f.devices[flow].size())) {
    Log(f, call + " -> -1");
    return -1;
  }
  *desc = f.devices[flow][index];
  Log(f, call + " -> 0 " + Desc(*desc));
  return 0;
}

CONFLIB_API int32_t PropertyControl(ConfLibDeviceDesc desc, const wchar_t* property, void** value, void** param,
                                    int32_t operation) {
  Fake& f = State();
  std::lock_guard<std::mutex> hold(f.lock);
  Started();
  std::string name = Narrow(property);
  // Both value and param point to a pointer to the block. A missing param at either level counts
  // as a call without parameter.
  const void* block = param ? *param : nullptr;
  std::string paramText = ParamText(name, block);
  std::string call = "PropertyControl " + Desc(desc) + " " + name;
  if (!value || !*value || (operation != CONFLIB_OP_READ && operation != CONFLIB_OP_WRITE)) {
    Log(f, call + " bad call -> -1");
    return -1;
  }
  int result = 0;
  if (operation == CONFLIB_OP_WRITE) {
    std::string text = ValueText(name, *value);
    call += " write " + text + " " + paramText;
    // A scripted failure takes the place of the store, so the old value stays readable. "fail
    // write P 0" thus reports success without keeping the value.
    if (!FindDevice(f, desc)) result = -3;
    else if (!TakeFailure(f, operation, name, &result)) f.values[{desc.id, name, paramText}] = text;
    Log(f, call + " -> " + std::to_string(result));
    return result;
  }
  call += " read " + paramText;
  auto it = f.values.find({desc.id, name, paramText});
  if (!FindDevice(f, desc)) result = -3;
  else if (!TakeFailure(f, operation, name, &result) && it == f.values.end()) result = 1;
  // "fail read P 0" leaves result at 0 even when no value is stored. The missing value must become
  // 1 here, before the iterator is used below.
  if (result != 0 || it == f.values.end()) {
    if (result == 0) result = 1;
    Log(f, call + " -> " + std::to_string(result));
    return result;
  }
  // The caller's buffer must have room for CONFLIB_BUFFER_WCHARS wide characters, as the
  // unterminated answer fills all of them.
  auto* out = static_cast<wchar_t*>(*value);
  const std::string& text = it->second;
  if (text.rfind(kUnterminated, 0) == 0) {
    for (int i = 0; i < CONFLIB_BUFFER_WCHARS; ++i) out[i] = static_cast<unsigned char>(text.back());
  } else {
    // Longer answers are cut so that the terminator still fits.
    std::size_t n = std::min<std::size_t>(text.size(), CONFLIB_BUFFER_WCHARS - 1);
    // Each byte becomes one wide character; going through unsigned char keeps bytes above 0x7F
    // from turning negative.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[n] = L'\0';
  }
  Log(f, call + " -> 0 " +
             (text.rfind(kUnterminated, 0) == 0 ? "unterminated " + text.substr(text.size() - 1) : "\"" + text + "\""));
  return 0;
}

}  // extern "C"
