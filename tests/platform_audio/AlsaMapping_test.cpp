// The ALSA library's card search and property mapping, over a file tree in
// place of /proc/asound and a mixer in place of a card.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <map>

#include "platform/audio/ConfLib.h"
#include "platform/audio/alsa/AlsaCards.h"
#include "platform/audio/alsa/AlsaProperties.h"
#include "tests/support/temp_dir.h"

using namespace conflib_alsa;

namespace {

// Each id must be exactly four hex digits, in either letter case, with a colon between them.
// Trailing blanks and a newline are accepted, but "1209:0006x" fails because of the stray
// character after the last digit.
TEST(AlsaCards, UsbIdText) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t vid, pid;
  };
  const Case cases[] = {
      {"1209:0006\n", true, 0x1209, 0x0006},
      {"abCD:EF01", true, 0xABCD, 0xEF01},
      {"1209:0006 \n", true, 0x1209, 6},
      {"1209-0006\n", false, 0, 0},
      {"1209:006\n", false, 0, 0},
      {"1209:0006x", false, 0, 0},
      {"", false, 0, 0},
      {"12g9:0006", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from 1 rather than from 0 or an expected id shows that a successful parse sets both
    // fields. After a refused text only the return value is checked, so callers shouldn't rely on
    // the ids then.
    UsbIds ids{1, 1};
    EXPECT_EQ(ParseUsbId(c.text, &ids), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ids.vendor_id, c.vid) << c.text;
      EXPECT_EQ(ids.product_id, c.pid) << c.text;
    }
  }
}

TEST(AlsaCards, OnlyCardsWithTheHeadsetsIdsAreFound) {
  TempDir root;
  // Makes one entry of the tree. A null usbid creates the folder without the file, and the folder
  // has to exist before the stream can create a file in it.
  auto card = [&](const std::string& name, const char* usbid) {
    std::filesystem::create_directories(root.file(name));
    if (usbid) std::ofstream(root.file(name + "/usbid")) << usbid;
  };
  card("card0", nullptr);  // the machine's own sound chip: no usbid
  card("card1", "1209:0006\n");
  card("card2", "046d:0a44\n");
  card("card11", "1209:0006\n");
  // This and the next folder hold the matching ids, so only their names can keep them out of the
  // result.
  card("cardx", "1209:0006\n");
  card("controlC1", "1209:0006\n");
  std::ofstream(root.file("card3")) << "1209:0006\n";  // not a folder

  // The comparison includes the order, which a directory listing doesn't guarantee, so the search
  // has to return ascending numbers. Finding 11 also shows that the whole number after "card" is
  // read, not just its first digit.
  EXPECT_EQ(FindUsbCards(root.path(), {0x1209, 0x0006}), (std::vector<int>{1, 11}));
  EXPECT_TRUE(FindUsbCards(root.path(), {0x1209, 0x0007}).empty());
  // A missing root gives an empty list, the same answer as no matching card.
  EXPECT_TRUE(FindUsbCards(root.file("absent"), {0x1209, 0x0006}).empty());
  EXPECT_TRUE(CardMatches(root.path(), 11, {0x1209, 0x0006}));
  EXPECT_FALSE(CardMatches(root.path(), 2, {0x1209, 0x0006}));
  EXPECT_FALSE(CardMatches(root.path(), -1, {0x1209, 0x0006}));
}

// The two ids are taken or dropped as a pair. In the "0x10000" case the vendor id doesn't fit 16
// bits, and the valid product id 0x0A44 is dropped with it, leaving 0x1209 and 0x0006. JSON
// numbers, decimal strings and 0x strings are all accepted: 1133 is 0x046D and "2628" is 0x0A44.
TEST(AlsaCards, HeadsetIdsFromTheDeviceIdFile) {
  struct Case {
    const char* json;  // null: no file
    std::uint16_t vid, pid;
  };
  const Case cases[] = {
      {R"({"headset": {"vendorId": "0x046D", "productId": "0x0A44"}})", 0x046D, 0x0A44},
      {R"({"headset": {"vendorId": 1133, "productId": "2628"}})", 1133, 2628},
      {R"({"headset": {"vendorId": "0x10000", "productId": "0x0A44"}})", 0x1209, 0x0006},
      {R"({"headset": {"vendorId": "-5", "productId": "1"}})", 0x1209, 0x0006},
      {R"({"headset": {"vendorId": true, "productId": 1}})", 0x1209, 0x0006},
      {R"({"mouse": {}})", 0x1209, 0x0006},
      {R"([1, 2])", 0x1209, 0x0006},
      {"{", 0x1209, 0x0006},
      {nullptr, 0x1209, 0x0006},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The folder is made even when json is null, so that case tests a missing file and not a
    // missing folder.
    std::filesystem::create_directories(dir.file("DefaultData"));
    if (c.json) std::ofstream(dir.file("DefaultData/device_ids.json")) << c.json;
    UsbIds ids = ReadHeadsetIds(dir.path());
    EXPECT_EQ(ids.vendor_id, c.vid) << (c.json ? c.json : "(none)");
    EXPECT_EQ(ids.product_id, c.pid) << (c.json ? c.json : "(none)");
  }
}

// The flags say, in order, whether the element has a playback volume, a playback switch, a capture
// volume and a capture switch.
MixerElement El(const char* name, bool pv, bool ps, bool cv, bool cs) { return {name, pv, ps, cv, cs}; }

// The expected numbers are positions in the element list, with -1 for a role that no element can
// fill. One element may fill two roles, as "Mic" does in the first layout.
TEST(AlsaProperties, ElementOfEachRole) {
  struct Case {
    const char* layout;
    std::vector<MixerElement> elements;
    int playback, capture, monitor;
  };
  // Position alone doesn't decide. In "separate side tone" the speaker at 2 wins playback over the
  // side tone at 1, although their flags are equal. Unknown names still serve for playback and
  // capture, but "Foo" isn't taken as a monitor although it has a playback volume.
  const Case cases[] = {
      // A typical USB headset: speaker volume, and a "Mic" with a capture side
      // and a playback side (the side tone).
      {"headset", {El("Headset", true, true, false, false), El("Mic", true, true, true, true)}, 0, 1, 1},
      {"pcm first",
       {El("Auto Gain Control", false, true, false, false), El("Mic", false, false, true, true),
        El("PCM", true, true, false, false)},
       2,
       1,
       -1},
      {"separate side tone",
       {El("Mic", false, false, true, true), El("Sidetone", true, true, false, false),
        El("Speaker", true, true, false, false)},
       2,
       0,
       1},
      {"unnamed elements", {El("Foo", true, false, false, false), El("Bar", false, false, true, false)}, 0, 1, -1},
      {"playback only", {El("PCM", true, true, false, false)}, 0, -1, -1},
      {"nothing", {}, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseElement(Role::kPlayback, c.elements), c.playback) << c.layout;
    EXPECT_EQ(ChooseElement(Role::kCapture, c.elements), c.capture) << c.layout;
    EXPECT_EQ(ChooseElement(Role::kMonitor, c.elements), c.monitor) << c.layout;
  }
}

// Two elements of a headset card: 0 "Headset" (playback 0..100, -50..0 dB,
// stereo) and 1 "Mic" (capture 0..127, playback 0..31, mono). Records every
// change.
class FakeMixer : public Mixer {
 public:
  // The state of one direction of an element. Decibels are in hundredths, so -5000 is -50 dB.
  // Volume and dB are stored separately: setting one doesn't move the other. A mono side uses only
  // the first slot of each array.
  struct Side {
    long min, max, dbMin, dbMax;
    int channels;
    long volume[2];
    long db[2];
    int on[2];
  };
  std::vector<MixerElement> elements{El("Headset", true, true, false, false), El("Mic", true, true, true, true)};
  // Keyed by element index and a flag that is true for capture. There is no entry for {0, true},
  // so calls for a capture side of "Headset" fail.
  std::map<std::pair<int, bool>, Side> sides{
      {{0, false}, {0, 100, -5000, 0, 2, {80, 80}, {-1000, -1000}, {1, 1}}},
      {{1, true}, {0, 127, -1200, 3000, 1, {64, 0}, {500, 0}, {1, 0}}},
      {{1, false}, {0, 31, -3000, 600, 1, {10, 0}, {-800, 0}, {0, 0}}},
  };
  // One entry per accepted write call, even when the call sets several channels.
  std::vector<std::string> changes;
  // Makes reads and writes of volume, dB and switch fail, while the element list, channel counts
  // and ranges still answer.
  bool failing = false;

  std::vector<MixerElement> Elements() override { return elements; }
  int Channels(int e, bool c) override { return Get(e, c) ? Get(e, c)->channels : 0; }
  bool VolumeRange(int e, bool c, long* min, long* max) override {
    Side* s = Get(e, c);
    if (!s) return false;
    *min = s->min;
    *max = s->max;
    return true;
  }
  bool GetVolume(int e, bool c, int ch, long* v) override { return Read(e, c, ch, &Side::volume, v); }
  bool SetVolume(int e, bool c, int ch, long v) override { return Write("volume", e, c, ch, &Side::volume, v); }
  bool DbRange(int e, bool c, long* min, long* max) override {
    Side* s = Get(e, c);
    if (!s) return false;
    *min = s->dbMin;
    *max = s->dbMax;
    return true;
  }
  bool GetDb(int e, bool c, int ch, long* v) override { return Read(e, c, ch, &Side::db, v); }
  bool SetDb(int e, bool c, int ch, long v) override { return Write("dB", e, c, ch, &Side::db, v); }
  // Read delivers a long whatever the field's type, so the switch goes through a local before it
  // is narrowed to int.
  bool GetSwitch(int e, bool c, int ch, int* on) override {
    long v = 0;
    if (!Read(e, c, ch, &Side::on, &v)) return false;
    *on = static_cast<int>(v);
    return true;
  }
  bool SetSwitch(int e, bool c, int ch, int on) override { return Write("switch", e, c, ch, &Side::on, on); }

 private:
  // Uses find because operator[] would add an empty side for a missing key, and the element would
  // then seem to have it.
  Side* Get(int e, bool c) {
    auto it = sides.find({e, c});
    return it == sides.end() ? nullptr : &it->second;
  }
  // The member pointer picks the array, and T lets the same code serve the long volumes and the
  // int switches.
  template <typename T>
  bool Read(int e, bool c, int ch, T (Side::*field)[2], long* v) {
    Side* s = Get(e, c);
    // A negative channel passes this test on purpose: it means all channels, and the next line
    // answers it with the first one.
    if (failing || !s || ch >= s->channels) return false;
    *v = (s->*field)[ch < 0 ? 0 : ch];
    return true;
  }
  template <typename T>
  bool Write(const char* what, int e, bool c, int ch, T (Side::*field)[2], long v) {
    Side* s = Get(e, c);
    if (failing || !s || ch >= s->channels) return false;
    // Channel -1 sets every channel the side has, channel 1 only the second.
    for (int i = 0; i < s->channels; ++i) {
      if (ch < 0 || ch == i) (s->*field)[i] = static_cast<T>(v);
    }
    // Logs the channel as it was passed, so a test can tell a single call for -1 from separate
    // calls per channel. A refused write has already returned and leaves no entry.
    changes.push_back(std::string(what) + " " + std::to_string(e) + (c ? " capture " : " playback ") +
                      std::to_string(ch) + " = " + std::to_string(v));
    return true;
  }
};

// Zero filling ends the text that Control writes, and makes Text return an empty string when
// Control writes nothing. The alignment lets the bytes be read as wide characters.
struct Buffers {
  alignas(8) unsigned char value[CONFLIB_BUFFER_BYTES] = {};
  alignas(8) unsigned char param[CONFLIB_BUFFER_BYTES] = {};
  std::wstring Text() const { return reinterpret_cast<const wchar_t*>(value); }
};

// Passes the float's four bytes unchanged, and the channel as the first number of the parameter
// block.
std::int32_t Write(FakeMixer& m, int flow, const wchar_t* name, float f, int channel) {
  Buffers b;
  std::memcpy(b.value, &f, 4);
  std::memcpy(b.param, &channel, 4);
  return Control(m, flow, name, b.value, b.param, CONFLIB_OP_WRITE);
}
// Passes no parameter block, which Control treats as channel -1: the mute writes below are
// recorded with that channel.
std::int32_t WriteInt(FakeMixer& m, int flow, const wchar_t* name, std::int32_t v) {
  Buffers b;
  std::memcpy(b.value, &v, 4);
  return Control(m, flow, name, b.value, nullptr, CONFLIB_OP_WRITE);
}
// Returns the answer text and puts Control's result code in *result, so a test can check both
// after a failure.
std::wstring Read(FakeMixer& m, int flow, const wchar_t* name, int channel, std::int32_t* result) {
  Buffers b;
  std::memcpy(b.param, &channel, 4);
  *result = Control(m, flow, name, b.value, b.param, CONFLIB_OP_READ);
  return b.Text();
}

TEST(AlsaProperties, WritesReachTheRightElementSideAndChannel) {
  struct Case {
    int flow;
    const wchar_t* property;
    float value;  // the mute properties take it as an int32
    int channel;
    std::int32_t result;
    const char* change;  // null: none
  };
  // Scalars are clamped to 0..1, scaled to the side's range and rounded: 0.37 of 127 is 46.99, so
  // 47, and 0.5 of 31 is 15.5, so 16. Decibels become hundredths, -12.345 giving -1235. Channel 1
  // is a valid argument that a mono mixer side refuses, hence kMixerError, while 2 and -2 are
  // refused as arguments. The AA properties act on the microphone's playback side and are
  // unsupported in the render flow.
  const Case cases[] = {
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", 0.37f, -1, kOk, "volume 1 capture -1 = 47"},
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", 1.5f, -1, kOk, "volume 1 capture -1 = 127"},
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", -0.5f, 0, kOk, "volume 1 capture 0 = 0"},
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", 0.5f, 1, kMixerError, nullptr},  // mono
      {CONFLIB_FLOW_RENDER, L"VolumeScalarControl", 0.5f, 1, kOk, "volume 0 playback 1 = 50"},
      {CONFLIB_FLOW_RENDER, L"VolumeControl", -12.345f, -1, kOk, "dB 0 playback -1 = -1235"},
      {CONFLIB_FLOW_CAPTURE, L"AAVolumeScalarControl", 0.5f, 0, kOk, "volume 1 playback 0 = 16"},
      {CONFLIB_FLOW_CAPTURE, L"AAVolumeControl", 3.0f, 0, kOk, "dB 1 playback 0 = 300"},
      {CONFLIB_FLOW_RENDER, L"AAVolumeScalarControl", 0.5f, 0, kUnsupported, nullptr},
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", 0.5f, 2, kBadArgument, nullptr},
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", 0.5f, -2, kBadArgument, nullptr},
  };
  for (const Case& c : cases) {
    // A new mixer for each case, so that its list holds this write alone.
    FakeMixer m;
    EXPECT_EQ(Write(m, c.flow, c.property, c.value, c.channel), c.result) << platform::ToUtf8(c.property);
    // Stays empty for a null change, which also checks that a refused call wrote nothing.
    std::vector<std::string> expected;
    if (c.change) expected.push_back(c.change);
    EXPECT_EQ(m.changes, expected) << platform::ToUtf8(c.property) << " " << c.value;
  }
}

// The capture switch starts on, so mute reads "0"; the microphone's playback switch starts off, so
// mute reads "1". Writes are inverted the same way: mute 1 sends 0.
TEST(AlsaProperties, MuteIsTheInverseOfTheSwitch) {
  FakeMixer m;
  std::int32_t r = 0;
  EXPECT_EQ(Read(m, CONFLIB_FLOW_CAPTURE, L"MuteControl", -1, &r), L"0");
  EXPECT_EQ(Read(m, CONFLIB_FLOW_CAPTURE, L"AAMuteControl", -1, &r), L"1");
  EXPECT_EQ(WriteInt(m, CONFLIB_FLOW_CAPTURE, L"MuteControl", 1), kOk);
  EXPECT_EQ(WriteInt(m, CONFLIB_FLOW_CAPTURE, L"AAMuteControl", 0), kOk);
  EXPECT_EQ(WriteInt(m, CONFLIB_FLOW_RENDER, L"MuteControl", 1), kOk);
  EXPECT_EQ(m.changes, (std::vector<std::string>{"switch 1 capture -1 = 0", "switch 1 playback -1 = 1",
                                                 "switch 0 playback -1 = 0"}));
  EXPECT_EQ(Read(m, CONFLIB_FLOW_CAPTURE, L"MuteControl", -1, &r), L"1");
  EXPECT_EQ(r, kOk);
}

TEST(AlsaProperties, ReadsAnswerDecimalText) {
  struct Case {
    int flow;
    const wchar_t* property;
    int channel;
    std::int32_t result;
    const wchar_t* answer;
  };
  // Numbers have at most six decimals and no trailing zeros: 64 / 127 is 0.503937 and 80 / 100 is
  // 0.8. Hundredths of a dB are divided by 100, so 500 reads as 5, and GetAAMaxVol turns the
  // monitor side's dbMax of 600 into 6.
  const Case cases[] = {
      {CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", -1, kOk, L"0.503937"},
      {CONFLIB_FLOW_RENDER, L"VolumeScalarControl", 1, kOk, L"0.8"},
      {CONFLIB_FLOW_CAPTURE, L"VolumeControl", -1, kOk, L"5"},
      {CONFLIB_FLOW_CAPTURE, L"AAVolumeControl", 0, kOk, L"-8"},
      {CONFLIB_FLOW_CAPTURE, L"GetAAMaxVol", -1, kOk, L"6"},
      {CONFLIB_FLOW_RENDER, L"GetSupportFeature", -1, kOk, L"0,0,0,0,2,0,7"},
      {CONFLIB_FLOW_CAPTURE, L"GetSupportFeature", -1, kOk, L"0,0,0,0,1,0,7"},
      // The chip's signal processing has no mixer control.
      {CONFLIB_FLOW_RENDER, L"Enable_EQ_GFX", -1, kUnsupported, L""},
      {CONFLIB_FLOW_RENDER, L"EQ_Slider1", -1, kUnsupported, L""},
      {CONFLIB_FLOW_RENDER, L"VirtualSurroundEffectControl", -1, kUnsupported, L""},
      {CONFLIB_FLOW_CAPTURE, L"Enable_MAGICVOICE", -1, kUnsupported, L""},
      {CONFLIB_FLOW_CAPTURE, L"Enable_ENC_LFX", 0, kUnsupported, L""},
      {CONFLIB_FLOW_RENDER, L"GetAAMaxVol", -1, kUnsupported, L""},
  };
  for (const Case& c : cases) {
    FakeMixer m;
    std::int32_t r = 99;
    EXPECT_EQ(Read(m, c.flow, c.property, c.channel, &r), c.answer) << platform::ToUtf8(c.property);
    EXPECT_EQ(r, c.result) << platform::ToUtf8(c.property);
  }
}

// The first calls go straight to Control because the helpers always pass a value buffer and a
// valid operation.
TEST(AlsaProperties, BadCallsAndMixerFailuresAreReported) {
  FakeMixer m;
  Buffers b;
  EXPECT_EQ(Control(m, CONFLIB_FLOW_RENDER, nullptr, b.value, nullptr, CONFLIB_OP_READ), kBadArgument);
  EXPECT_EQ(Control(m, CONFLIB_FLOW_RENDER, L"MuteControl", nullptr, nullptr, CONFLIB_OP_READ), kBadArgument);
  EXPECT_EQ(Control(m, 2, L"MuteControl", b.value, nullptr, CONFLIB_OP_READ), kBadArgument);
  EXPECT_EQ(Control(m, CONFLIB_FLOW_RENDER, L"MuteControl", b.value, nullptr, 2), kBadArgument);
  // GetAAMaxVol can only be read.
  EXPECT_EQ(Control(m, CONFLIB_FLOW_CAPTURE, L"GetAAMaxVol", b.value, nullptr, CONFLIB_OP_WRITE), kBadArgument);
  // NaN compares false with everything, so clamping to a range can't be relied on to stop it, and
  // it needs a check of its own.
  EXPECT_EQ(Write(m, CONFLIB_FLOW_CAPTURE, L"VolumeControl", std::numeric_limits<float>::quiet_NaN(), -1),
            kBadArgument);
  // The arguments below are valid, so the error has to come from the mixer.
  m.failing = true;
  std::int32_t r = 0;
  Read(m, CONFLIB_FLOW_CAPTURE, L"VolumeScalarControl", -1, &r);
  EXPECT_EQ(r, kMixerError);
  EXPECT_EQ(WriteInt(m, CONFLIB_FLOW_CAPTURE, L"MuteControl", 1), kMixerError);
  // A card without a mic playback side has no monitoring.
  FakeMixer plain;
  // Only the element list is replaced. The sides map would still accept both switch writes, so
  // kUnsupported and the empty change list show that Control goes by the element's flags.
  plain.elements = {El("PCM", true, true, false, false), El("Mic", false, false, true, false)};
  EXPECT_EQ(WriteInt(plain, CONFLIB_FLOW_CAPTURE, L"AAMuteControl", 1), kUnsupported);
  EXPECT_EQ(WriteInt(plain, CONFLIB_FLOW_CAPTURE, L"MuteControl", 1), kUnsupported);  // no capture switch
  EXPECT_TRUE(plain.changes.empty());
}

}  // namespace
