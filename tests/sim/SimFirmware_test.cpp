/*
 * Feeds request reports straight to the simulated firmware, with no device or handle between, and
 * checks the reply together with the state left behind. Request builds a report, Send passes it to
 * Handle, and the firmware collects the host's mistakes in Problems while still answering. Memory
 * writes belong between a begin and an end request, and the end is also when macro and recoil
 * images are checked. Image builds such images for the tests that examine their layout.
 */
#include "sim/SimFirmware.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace sim {
namespace {

using namespace zelproto;

// The length field is set from the argument and not from the data given, so callers must keep the
// two in step. The data is copied without a bounds check and must fit the 56 data bytes. The
// checksum comes last, once the data is in place.
CommandReport Request(std::uint8_t cmd, std::uint8_t length = 0, std::uint16_t address = 0,
                      std::initializer_list<std::uint8_t> data = {}) {
  CommandReport r;
  r.bytes[0] = kReportId;
  r.SetCommand(cmd);
  r.SetLength(length);
  r.SetAddress(address);
  int i = 0;
  for (std::uint8_t b : data) r.Data()[i++] = b;
  r.UpdateChecksum();
  return r;
}

// Reports the full size. A test that needs a short report calls Handle itself.
CommandReport Send(SimFirmware& fw, const CommandReport& r) { return fw.Handle(r.bytes, kReportSize); }

TEST(SimFirmware, AnswersEveryCommandWithAnEchoAndAValidChecksum) {
  struct Case {
    std::uint8_t cmd, length;
    std::uint16_t address;
  };
  // The rows run in order on one firmware and form a single session: begin comes first and end
  // last, so the writes between them raise no session problem.
  const Case cases[] = {
      {kCmdBeginSession, 0, 0},  {kCmdDeviceInfo, 34, 0},     {kCmdReadProfile, 34, 33},     {kCmdWriteProfile, 21, 64},
      {kCmdReadKeyTable, 56, 0}, {kCmdWriteKeyTable, 56, 56}, {kCmdWriteAltKeyTable, 24, 0}, {kCmdReadKeyLeds, 42, 84},
      {kCmdReadPaged, 56, 1024}, {kCmdWritePaged, 56, 1024},  {kCmdLightFrame, 56, 0},       {kCmdMacroData, 56, 0},
      {kCmdShootData, 56, 0},    {kCmdReadStatus, 6, 0},      {kCmdStartLightOutput, 0, 0},  {kCmdCheckLink, 0, 0},
      {kCmdEndSession, 0, 0},
  };
  SimFirmware fw(Kind::Keyboard);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cmd));
    CommandReport reply = Send(fw, Request(c.cmd, c.length, c.address));
    EXPECT_EQ(reply.ReportId(), kReportId);
    EXPECT_EQ(reply.Command(), c.cmd);
    EXPECT_EQ(reply.Length(), c.length);
    EXPECT_EQ(reply.Address(), c.address);
    EXPECT_EQ(reply.Status(), 0);
    EXPECT_TRUE(reply.ChecksumValid());
  }
  // Only the zero-filled macro and recoil images written in the session are faulted.
  ASSERT_EQ(fw.Problems().size(), 2u);
  // rfind with position 0 matches only at the start of the text, which makes this a prefix test.
  // The macro problem is expected before the recoil one.
  EXPECT_EQ(fw.Problems()[0].rfind("macro image", 0), 0u);
  EXPECT_EQ(fw.Problems()[1].rfind("recoil image", 0), 0u);
  EXPECT_TRUE(fw.LightOutputStarted());
}

TEST(SimFirmware, RefusesMalformedRequestsWithStatusFF) {
  struct Case {
    const char* what;
    CommandReport report;
    std::size_t size;
    std::uint8_t status;
  };
  // Flipping a bit after the checksum was computed leaves the stored sum stale.
  CommandReport bad_sum = Request(kCmdReadProfile, 4, 0);
  bad_sum.bytes[1] ^= 1;
  // The limits are crossed narrowly where possible: length 57 is one over 56, and 126 * 3 = 378 is
  // the first byte after 126 keys of 3 bytes. The profile read would end at 1000 + 34 = 1034. An
  // unknown command is the one case answered with FE instead of FF.
  std::vector<Case> cases = {
      {"bad checksum", bad_sum, kReportSize, kStatusErrorFF},
      {"length above 56", Request(kCmdReadProfile, 57, 0), kReportSize, kStatusErrorFF},
      {"short report", Request(kCmdReadProfile, 4, 0), 63, kStatusErrorFF},
      {"past the profile memory", Request(kCmdReadProfile, 34, 1000), kReportSize, kStatusErrorFF},
      {"key table past the key count", Request(kCmdReadKeyTable, 3, 126 * 3), kReportSize, kStatusErrorFF},
      {"power status past 6 bytes", Request(kCmdReadStatus, 7, 0), kReportSize, kStatusErrorFF},
      {"unknown command", Request(0x55), kReportSize, kStatusErrorFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new firmware for each case, so the single problem expected below belongs to that case's
    // request.
    SimFirmware fw(Kind::Keyboard);
    // A copy, not a reference, or the comparison at the end would compare the memory with itself.
    const std::vector<std::uint8_t> before = fw.ProfileMemory();
    CommandReport reply = fw.Handle(c.report.bytes, c.size);
    EXPECT_EQ(reply.Status(), c.status);
    EXPECT_TRUE(reply.ChecksumValid());
    EXPECT_EQ(fw.Problems().size(), 1u);
    EXPECT_EQ(fw.ProfileMemory(), before);
  }
}

TEST(SimFirmware, ReadsAndWritesItsMemory) {
  SimFirmware fw(Kind::Mouse);
  Send(fw, Request(kCmdBeginSession));
  // Offset 128 is written inside a session and read back after it has ended, so the bytes have to
  // outlast the session.
  Send(fw, Request(kCmdWriteProfile, 3, 128, {2, 7, 9}));
  Send(fw, Request(kCmdEndSession));
  CommandReport reply = Send(fw, Request(kCmdReadProfile, 3, 128));
  EXPECT_EQ(reply.Data()[0], 2);
  EXPECT_EQ(reply.Data()[1], 7);
  EXPECT_EQ(reply.Data()[2], 9);
  EXPECT_EQ(reply.Data()[3], 0);  // nothing past the asked length

  reply = Send(fw, Request(kCmdDeviceInfo, 34, 0));
  DeviceInfoBlock info;
  // Copies just the 34 bytes asked for, so the fields checked below must lie within them.
  std::memcpy(info.bytes, reply.Data(), 34);
  EXPECT_EQ(info.KeyCount(), 11);
  EXPECT_EQ(info.SensorId(), 0x3325);
  EXPECT_EQ(info.DpiStep(), 100);
  EXPECT_EQ(info.MinimumDpi(), 100);
  EXPECT_EQ(info.MacroCapacity(), 2048u);

  // The left button is the first key of the factory table.
  reply = Send(fw, Request(kCmdReadKeyTable, 3, 0));
  EXPECT_EQ(reply.Data()[0], 0x10);
  EXPECT_EQ(reply.Data()[1], 0x01);

  reply = Send(fw, Request(kCmdReadStatus, 6, 0));
  EXPECT_EQ(reply.Data()[0], fw.PowerStatus()[0]);
  // Covers the reads above as well: made with no session open, they are not counted as problems.
  EXPECT_TRUE(fw.Problems().empty());
}

TEST(SimFirmware, TracksSessions) {
  struct Case {
    const char* what;
    std::vector<CommandReport> requests;
    std::size_t problems;
    bool open_after;
  };
  // The second begin is counted as a problem but leaves the session open. A session left open is
  // no problem to the firmware alone; the device notes it when the host closes its handle.
  const std::vector<Case> cases = {
      {"write inside a session",
       {Request(kCmdBeginSession), Request(kCmdWriteProfile, 1, 0, {1}), Request(kCmdEndSession)},
       0,
       false},
      {"write outside a session", {Request(kCmdWriteProfile, 1, 0, {1})}, 1, false},
      {"per-key colours and live frames need none",
       {Request(kCmdWritePaged, 3, 0), Request(kCmdLightFrame, 3, 0)},
       0,
       false},
      {"begun twice", {Request(kCmdBeginSession), Request(kCmdBeginSession)}, 1, true},
      {"ended without a begin", {Request(kCmdEndSession)}, 1, false},
      {"left open", {Request(kCmdBeginSession), Request(kCmdWriteKeyTable, 3, 0)}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimFirmware fw(Kind::Keyboard);
    for (const CommandReport& r : c.requests) Send(fw, r);
    EXPECT_EQ(fw.Problems().size(), c.problems);
    EXPECT_EQ(fw.SessionOpen(), c.open_after);
  }
}

// An image of records with the given event counts, as the host builds it.
std::vector<std::uint8_t> Image(const std::vector<int>& events) {
  const std::size_t n = events.size();
  // The header takes 16 bytes, and a record needs 2 for its offset entry and 4 for its head, plus
  // 4 per event. For {3, 0, 5} that is 16 + 18 + 32 = 66.
  std::size_t total = 16 + 6 * n;
  for (int e : events) total += 4 * e;
  std::vector<std::uint8_t> img(total, 0);
  WriteLe16(&img[0], 0x55AA);
  WriteLe16(&img[2], static_cast<std::uint16_t>(total));
  WriteLe16(&img[4], static_cast<std::uint16_t>(n));
  // Records start right after the offset table and follow one another without gaps. For {3, 0, 5}
  // they begin at 22, 38 and 42, and the last ends at 66, the total size.
  std::size_t off = 16 + 2 * n;
  for (std::size_t i = 0; i < n; ++i) {
    WriteLe16(&img[16 + 2 * i], static_cast<std::uint16_t>(off));
    WriteLe16(&img[off], static_cast<std::uint16_t>(events[i]));
    for (int k = 0; k < events[i]; ++k) img[off + 4 + 4 * k + 2] = 0x81;
    off += 4 + 4 * events[i];
  }
  return img;
}

TEST(SimFirmware, ChecksMacroAndRecoilImages) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    std::size_t capacity;
    int fixed_count;
    bool valid;
  };
  // A fixed count of -1 accepts any number of records, while 4 demands exactly four. Events {12,
  // 13} give 16 + 12 + 100 = 128 bytes and just fit the capacity; {13, 13} gives 132 and doesn't.
  std::vector<Case> cases;
  cases.push_back({"three macros", Image({3, 0, 5}), 4096, -1, true});
  cases.push_back({"fills the capacity", Image({12, 13}), 128, -1, true});
  cases.push_back({"over the capacity", Image({13, 13}), 128, -1, false});
  cases.push_back({"four recoil patterns", Image({180, 0, 6, 12}), 4096, 4, true});
  cases.push_back({"three recoil patterns", Image({1, 2, 3}), 4096, 4, false});
  auto bad_magic = Image({1});
  // The magic is stored as AA 55, so this turns it into 0x5555.
  bad_magic[0] = 0x55;
  cases.push_back({"bad magic", bad_magic, 4096, -1, false});
  auto bad_offset = Image({3, 0, 5});
  // Byte 18 is the low byte of the second offset. It moves from 38 to 42, where the third record
  // begins.
  bad_offset[18] += 4;
  cases.push_back({"second offset moved", bad_offset, 4096, -1, false});
  auto bad_size = Image({2});
  // The size field and the real size both grow from 30 to 34, so they still agree with each other.
  // Only the records, which end at 30, show the mismatch.
  WriteLe16(&bad_size[2], static_cast<std::uint16_t>(bad_size.size() + 4));
  bad_size.resize(bad_size.size() + 4);
  cases.push_back({"size past the records", bad_size, 4096, -1, false});
  auto bad_reserved = Image({1});
  // Byte 8 lies after the magic, size and count fields and before the offset table at 16, in the
  // part of the header that must stay zero.
  bad_reserved[8] = 1;
  cases.push_back({"reserved header byte", bad_reserved, 4096, -1, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> memory = c.image;
    // Pads the image with zeros up to the capacity. The max keeps an image larger than the
    // capacity whole, since cutting it would hide the bytes that are over.
    memory.resize(std::max<std::size_t>(memory.size(), c.capacity), 0);
    ImageCheck check = CheckImage(memory, c.capacity, c.fixed_count);
    EXPECT_EQ(check.valid, c.valid) << check.error;
    EXPECT_EQ(check.error.empty(), c.valid);
  }
  EXPECT_EQ(Image({180, 0, 6, 12}).size(), 832u);
}

TEST(SimFirmware, ChecksTheMacroImageWhenTheSessionEnds) {
  SimFirmware fw(Kind::Keyboard);
  const std::vector<std::uint8_t> img = Image({3, 0, 5});
  Send(fw, Request(kCmdBeginSession));
  // The 66-byte image goes out in two requests, 56 bytes at offset 0 and 10 at offset 56.
  for (std::size_t off = 0; off < img.size(); off += 56) {
    CommandReport r = Request(kCmdMacroData, static_cast<std::uint8_t>(std::min<std::size_t>(56, img.size() - off)),
                              static_cast<std::uint16_t>(off));
    std::memcpy(r.Data(), img.data() + off, r.Length());
    // Request computed the checksum before the image bytes were copied in, so it has to be
    // computed again or the firmware would refuse the report.
    r.UpdateChecksum();
    EXPECT_EQ(Send(fw, r).Status(), 0);
  }
  // With all bytes delivered the image still isn't judged, because the check waits for the session
  // to end.
  EXPECT_FALSE(fw.MacroImage().written);
  Send(fw, Request(kCmdEndSession));
  EXPECT_TRUE(fw.MacroImage().written);
  EXPECT_TRUE(fw.MacroImage().valid) << fw.MacroImage().error;
  EXPECT_EQ(fw.MacroImage().event_counts, (std::vector<int>{3, 0, 5}));
  EXPECT_TRUE(fw.Problems().empty());

  // A torn image is reported.
  Send(fw, Request(kCmdBeginSession));
  // Two zero bytes at offset 0 wipe out the magic, so the check at the end of this session has to
  // fail.
  Send(fw, Request(kCmdMacroData, 2, 0, {0x00, 0x00}));
  Send(fw, Request(kCmdEndSession));
  EXPECT_FALSE(fw.MacroImage().valid);
  ASSERT_EQ(fw.Problems().size(), 1u);
  EXPECT_NE(fw.Problems()[0].find("macro image"), std::string::npos);
}

TEST(SimFirmware, KindsHoldTheirOwnTables) {
  struct Case {
    Kind kind;
    int keys;
    std::uint8_t first_type;
  };
  const Case cases[] = {{Kind::Keyboard, 126, 0x20},
                        {Kind::KeyboardReceiver, 126, 0x20},
                        {Kind::Mouse, 11, 0x10},
                        {Kind::MousePad, 0, 0},
                        {Kind::Headset, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KindName(c.kind));
    SimFirmware fw(c.kind);
    EXPECT_EQ(fw.KeyCount(), c.keys);
    // Read for kinds without keys too, so their table must still hold at least one byte, and it
    // must be 0.
    EXPECT_EQ(fw.KeyTable()[0], c.first_type);
    EXPECT_EQ(fw.ActiveProfile(), 0);
    EXPECT_EQ(fw.PowerStatus().size(), 6u);
    EXPECT_EQ(fw.InfoBlock().size(), kDeviceInfoSize);
    // Without keys the index would be -1. For a keyboard this checks that the last entry, key 125,
    // maps to 125.
    if (c.keys > 0) {
      EXPECT_EQ(fw.KeyLedTable()[c.keys - 1], c.keys - 1);
    }
  }
  // Keyboard keys 120 to 124 are M1 to M5.
  SimFirmware kb(Kind::Keyboard);
  // A key takes 3 bytes, so key 120 starts at 360. The next check reads the third byte of key 124,
  // at 374.
  EXPECT_EQ(kb.KeyTable()[120 * 3], 0xD0);
  EXPECT_EQ(kb.KeyTable()[124 * 3 + 2], 0x05);
}

}  // namespace
}  // namespace sim
