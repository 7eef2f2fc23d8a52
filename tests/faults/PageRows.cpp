/*
 * Builds a table of device pages: how to read a page's state as named pieces of text, and which
 * writes the page can send. A write joins optional files and an optional change to the page with
 * the send itself, a test of the reported result and the simulated firmware memory to look in. The
 * lambdas keep no state and work on the page passed to them, which must be of the class the row
 * casts to. Where a send takes what the page holds, its change has to run first, or the old values
 * go out.
 */
#include "tests/faults/PageRows.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/pad/PadLightDevice.h"

namespace faults {
namespace {

// Values become decimal numbers, each followed by a space, so {1, 255} gives "1 255 ". The cast
// matters for byte containers: a uint8_t would otherwise be streamed as a character. A negative
// int would print as a large unsigned number.
template <typename T>
std::string Bytes(const T& values) {
  std::ostringstream s;
  for (auto v : values) s << static_cast<unsigned>(v) << ' ';
  return s.str();
}

std::string LightText(const LightInfo& l) {
  return Bytes(std::vector<int>{l.mode, l.brightness, l.speed, l.direction, l.multiColor, l.red, l.green, l.blue});
}

// Only the type and the two codes of an assignment go into the text, so a difference in another
// member of the pair does not show up in a comparison.
std::string KeysText(const std::vector<KeyAssignPair>& keys) {
  std::ostringstream s;
  for (const KeyAssignPair& k : keys)
    s << int(k.assignment.type) << ',' << int(k.assignment.code1) << ',' << int(k.assignment.code2) << ' ';
  return s.str();
}

// The parent folders are made first because ofstream does not create them; an existing file is
// overwritten.
void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// Two macros of a few key events each.
void MacroFiles(const std::string& folder) {
  // The Guids listed here are also the base names of the .mac files written below (m0.mac,
  // m1.mac), so the two have to change together.
  WriteFile(folder + "/macro.config",
            R"({"MacroInfo": [{"Guid": "m0", "MacroName": "One"}, {"Guid": "m1", "MacroName": "Two"}]})");
  // The macros differ in length: 3 + 4 * m gives three events for m0 and seven for m1.
  for (int m = 0; m < 2; ++m) {
    std::string events = R"({"Events": [)";
    for (int e = 0; e < 3 + 4 * m; ++e)
      events += (e ? "," : "") + std::string(R"({"Action": "down", "Button": 4, "Delay": "10", "Type": 10})");
    WriteFile(folder + "/m" + std::to_string(m) + ".mac", events + "]}");
  }
}

KeyAssignment Assign(std::uint8_t type, std::uint8_t code1, std::uint8_t code2) {
  KeyAssignment a;
  a.type = type;
  a.code1 = code1;
  a.code2 = code2;
  return a;
}

// These casts are to references, so a page of another class throws std::bad_cast instead of
// yielding null.
CMarluneKeyboardDevice& Keyboard(CMarluneUSBDevice& p) { return dynamic_cast<CMarluneKeyboardDevice&>(p); }
CMarluneMouseDevice& Mouse(CMarluneUSBDevice& p) { return dynamic_cast<CMarluneMouseDevice&>(p); }
CPadLightDevice& Pad(CMarluneUSBDevice& p) { return dynamic_cast<CPadLightDevice&>(p); }

// Another light mode, brightness and colour, as the light panel sets them
// (the same whatever the page showed before).
void ChangeLight(CMarluneUSBDevice& page) {
  // Starting from the page's own settings leaves speed, direction and the colourful flag as they
  // were; just the five values below are fixed.
  LightInfo l = page.GetLightSettings();
  l.mode = 2;
  l.brightness = 7;
  l.red = 10;
  l.green = 200;
  l.blue = 30;
  page.SetLightSettings(l);
  page.SaveProfileData();
  page.ApplyProfileLighting();
}

bool IsOne(int result) { return result == 1; }

PageRows KeyboardRows() {
  PageRows r;
  r.name = "keyboard";
  r.kinds = {sim::Kind::Keyboard, sim::Kind::KeyboardReceiver};
  r.shown = [](CMarluneUSBDevice& p) {
    CMarluneKeyboardDevice& k = Keyboard(p);
    const KeyboardSystemSettings o = k.GetKeyOptions();
    return Shown{
        {"key maps", Bytes(k.KeyMaps().hardware) + "/ " + Bytes(k.KeyMaps().led)},
        {"keys", KeysText(k.GetKeyTable())},
        {"light", LightText(k.GetLightSettings())},
        {"options", Bytes(std::vector<int>{o.repeat, o.repeatDelay, o.key6Flag, o.pollingRate, o.wFlag, o.winFlag})},
        {"light block", Bytes(k.LastLightBlock())}};
  };
  // Same string as the name of the last part in shown above; keep the two spelled alike.
  r.readParts = {"light block"};
  Write keys;
  keys.name = "key table";
  keys.change = [](CMarluneUSBDevice& p) {
    std::vector<KeyAssignPair> t = Keyboard(p).GetKeyTable();
    // The index is not checked, so the table must have at least 41 entries. The keyboard key has
    // its code in code2, the media key in code1.
    t[5].assignment = Assign(kKeyTypeKeyboard, 0, 0x1E);
    t[40].assignment = Assign(kKeyTypeMedia, 0xE9, 0);
    Keyboard(p).ReplaceKeyTable(t);
    p.SaveProfileData();
  };
  keys.write = [](CMarluneUSBDevice& p, auto done) { return p.SendCurrentKeyTable(0, done); };
  keys.succeeded = IsOne;
  keys.memory = &sim::SimFirmware::KeyTable;
  Write light;
  light.name = "light and options";
  light.change = ChangeLight;
  light.write = [](CMarluneUSBDevice& p, auto done) { return p.SendProfileSettings(0, 0, 1, 1920, 1080, done); };
  light.succeeded = IsOne;
  light.memory = &sim::SimFirmware::ProfileMemory;
  Write macros;
  macros.name = "macros";
  macros.files = MacroFiles;
  macros.change = [](CMarluneUSBDevice& p) {
    std::vector<KeyAssignPair> t = Keyboard(p).GetKeyTable();
    t[10].assignment = Assign(kKeyTypeMacro, 1, 0);
    t[12].assignment = Assign(kKeyTypeMacro, 0, 0);
    Keyboard(p).ReplaceKeyTable(t);
    p.SaveProfileData();
  };
  macros.write = [](CMarluneUSBDevice& p, auto done) { return p.SendMacros(p.GetMacroList(), done); };
  // SendMacros counts as done with 0, unlike the key table and settings sends, which count as done
  // with 1.
  macros.succeeded = [](int result) { return result == 0; };
  macros.memory = &sim::SimFirmware::MacroMemory;
  // Every key its own colour (the custom light, slot 0): the light block
  // names the effect, the colour block holds the key's colour.
  Write colours;
  colours.name = "key colours";
  colours.change = [](CMarluneUSBDevice& p) {
    CMarluneKeyboardDevice& k = Keyboard(p);
    LightInfo l = k.GetLightSettings();
    l.mode = 20;
    l.red = 0x12;
    l.green = 0xC0;
    l.blue = 0x34;
    k.SetLightSettings(l);
    k.SaveProfileData();
    k.SetCustomLightSlot(0);
  };
  // The block that names the effect goes first, as the light panel sends it.
  colours.write = [](CMarluneUSBDevice& p, CMarluneUSBDevice::CommandDone done) {
    CMarluneKeyboardDevice& k = Keyboard(p);
    k.ApplyProfileLighting();
    // No callback is passed here: the caller's done goes to Finish, after the colours, with a
    // constant 1. That result therefore says nothing about how these sends went.
    k.SendProfileSettings(0, 0, 1, 1920, 1080);
    k.SetCustomKeyColor(64);
    return p.Finish(1, std::move(done));
  };
  // The colour write reports nothing: only the device shows whether it came.
  colours.succeeded = [](int) { return false; };
  colours.memory = &sim::SimFirmware::ColorPages;
  // An LED no key lights is the keyboard's (slot 0's block).
  colours.laid = [](CMarluneUSBDevice& p, std::size_t size) {
    // One flag per byte of the memory, true where the write is expected to lay its own value.
    // Bytes start as true, so those outside the LED range handled below stay expected.
    std::vector<bool> laid(size, true);
    // One flag per LED, three colour bytes each; LED numbers beyond the memory are skipped.
    std::vector<bool> lit(size / 3, false);
    for (std::uint8_t led : Keyboard(p).KeyMaps().led)
      if (led < lit.size()) lit[led] = true;
    // Byte i belongs to LED i / 3, so LED 5 decides bytes 15 to 17. The second bound stops after
    // 170 LEDs (510 bytes): with a size of 512, bytes 510 and 511 keep their true.
    for (std::size_t i = 0; i < 3 * lit.size() && i < 3 * 170; ++i) laid[i] = lit[i / 3];
    return laid;
  };
  // Has no change step: the send edits a copy of the page's table and passes it on, so the page
  // keeps its own keys. The codes 0x1F and 0xEA differ from the 0x1E and 0xE9 of the "key table"
  // write, which lets the two tables be told apart.
  Write alternate;
  alternate.name = "alternate key table";
  alternate.write = [](CMarluneUSBDevice& p, auto done) {
    std::vector<KeyAssignPair> t = Keyboard(p).GetKeyTable();
    t[5].assignment = Assign(kKeyTypeKeyboard, 0, 0x1F);
    t[40].assignment = Assign(kKeyTypeMedia, 0xEA, 0);
    return p.SendAltKeyTable(0, t, done);
  };
  alternate.succeeded = IsOne;
  alternate.memory = &sim::SimFirmware::AltKeyTable;
  r.writes = {keys, light, macros, colours, alternate};
  return r;
}

PageRows MouseRows() {
  PageRows r;
  r.name = "mouse";
  r.kinds = {sim::Kind::Mouse, sim::Kind::MouseReceiver};
  r.shown = [](CMarluneUSBDevice& p) {
    CMarluneMouseDevice& m = Mouse(p);
    std::string stages;
    // The bar closes a stage, so the text also shows how many stages there are.
    for (const DpiStage& s : m.GetDpiStages())
      stages += Bytes(std::vector<int>{s.enabled, s.xy, s.dpiX, s.dpiY, s.red, s.green, s.blue}) + "| ";
    const MouseSystemSettings o = m.GetSystemStages();
    return Shown{{"keys", KeysText(m.GetKeyAssignments())},
                 {"light", LightText(m.GetLightSettings())},
                 {"dpi stages", stages},
                 {"options", Bytes(std::vector<int>{o.doubleClickTime, o.mouseSpeed, o.pointerPrecision, o.scrollPage,
                                                    o.wheelScrollLines, o.reportRate})}};
  };
  Write keys;
  keys.name = "key table";
  keys.change = [](CMarluneUSBDevice& p) {
    std::vector<KeyAssignPair> t = Mouse(p).GetKeyAssignments();
    t[3].assignment = Assign(kKeyTypeKeyboard, 0, 0x1E);
    Mouse(p).SetKeyAssignments(t);
    p.SaveProfileData();
  };
  keys.write = [](CMarluneUSBDevice& p, auto done) { return p.SendCurrentKeyTable(0, done); };
  keys.succeeded = IsOne;
  keys.memory = &sim::SimFirmware::KeyTable;
  Write profile;
  profile.name = "light and DPI";
  profile.change = [](CMarluneUSBDevice& p) {
    // ChangeLight already saves and applies the light; the stages are set afterwards and need the
    // second save below.
    ChangeLight(p);
    std::vector<DpiStage> stages = Mouse(p).GetDpiStages();
    // A page without stages is left as it is. Otherwise both axes of the first stage get the same
    // value.
    if (!stages.empty()) stages[0].dpiX = stages[0].dpiY = 1600;
    Mouse(p).SetDpiStages(stages);
    p.SaveProfileData();
  };
  profile.write = [](CMarluneUSBDevice& p, auto done) { return p.SendProfileSettings(0, 0, 1, 1920, 1080, done); };
  profile.succeeded = IsOne;
  profile.memory = &sim::SimFirmware::ProfileMemory;
  Write macros;
  macros.name = "macros";
  macros.files = MacroFiles;
  macros.change = [](CMarluneUSBDevice& p) {
    std::vector<KeyAssignPair> t = Mouse(p).GetKeyAssignments();
    t[2].assignment = Assign(kKeyTypeMacro, 1, 0);
    Mouse(p).SetKeyAssignments(t);
    p.SaveProfileData();
  };
  macros.write = [](CMarluneUSBDevice& p, auto done) { return p.SendMacros(p.GetMacroList(), done); };
  macros.succeeded = [](int result) { return result == 0; };
  macros.memory = &sim::SimFirmware::MacroMemory;
  Write recoil;
  recoil.name = "recoil patterns";
  // The four files get identical text: five groups of six events, 30 in total. The comma before a
  // group is left out for the first one, and the last event of a group has none, which keeps the
  // JSON valid. The third event's button runs from 2 to 6, so the groups differ from each other.
  recoil.files = [](const std::string& folder) {
    std::string events = R"({"Events": [)";
    for (int b = 0; b < 5; ++b)
      events += std::string(b ? "," : "") + R"({"Action": "down", "Button": 1, "Delay": 10, "Type": 1},)" +
                R"({"Action": "up", "Button": 1, "Delay": 0, "Type": 1},)" + R"({"Action": "down", "Button": )" +
                std::to_string(b + 2) + R"(, "Delay": 5, "Type": 4},)" +
                R"({"Action": "up", "Button": 9, "Delay": 90, "Type": 5},)" +
                R"({"Action": "down", "Button": 0, "Delay": 0, "Type": 4},)" +
                R"({"Action": "up", "Button": 0, "Delay": 0, "Type": 5})";
    for (int g = 0; g < 4; ++g) WriteFile(folder + "/ShootData_" + std::to_string(g) + ".Shoot", events + "]}");
  };
  // SendShootData takes no callback, so done is given to Finish with a fixed 1. There is no change
  // step either; the files are this write's only preparation.
  recoil.write = [](CMarluneUSBDevice& p, CMarluneUSBDevice::CommandDone done) {
    Mouse(p).SendShootData();
    return p.Finish(1, std::move(done));
  };
  // The recoil write reports nothing: only the device shows whether it came.
  recoil.succeeded = [](int) { return false; };
  recoil.memory = &sim::SimFirmware::ShootMemory;
  r.writes = {keys, profile, macros, recoil};
  return r;
}

PageRows PadRows() {
  PageRows r;
  r.name = "mouse pad";
  r.kinds = {sim::Kind::MousePad};
  r.shown = [](CMarluneUSBDevice& p) {
    return Shown{{"light", LightText(p.GetLightSettings())}, {"light block", Bytes(Pad(p).GetLightBlock())}};
  };
  Write light;
  light.name = "light";
  light.change = ChangeLight;
  light.write = [](CMarluneUSBDevice& p, auto done) { return p.SendProfileSettings(0, 0, 1, 1920, 1080, done); };
  light.succeeded = IsOne;
  light.memory = &sim::SimFirmware::ProfileMemory;
  r.writes = {light};
  return r;
}

PageRows HeadsetRows() {
  // Takes over the pad's reading and its light write unchanged, so a headset page must also be a
  // CPadLightDevice or the cast in shown throws.
  PageRows r = PadRows();
  r.name = "headset";
  r.kinds = {sim::Kind::Headset};
  return r;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so references into it stay
// valid between calls.
const std::vector<PageRows>& AllPages() {
  static const std::vector<PageRows> pages = {KeyboardRows(), MouseRows(), PadRows(), HeadsetRows()};
  return pages;
}

}  // namespace faults
