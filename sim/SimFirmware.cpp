/*
 * Answers each 64-byte command report from byte vectors that stand for the device's memory,
 * starting from factory contents. Handle checks a request, lets RegionFor pick the memory its
 * command addresses, then copies bytes into or out of it and returns the request turned into a
 * reply. Session commands bracket the writes: an end command makes EndSession run CheckImage over
 * the macro and recoil memory written since the begin. Misuse is collected as problem texts. No
 * lock is taken here, so callers on several threads must serialize their calls.
 */
#include "sim/SimFirmware.h"

#include <cstdio>

#include "sim/SimDefaults.h"

namespace sim {
namespace {

using namespace zelproto;

// Keeps the low byte only, so 0x107 prints as "0x07"; the four characters and their terminator fit
// the buffer.
std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

constexpr std::size_t kShootCapacity = 4096;

}  // namespace

// Members are built in the order the header declares them, not the order written here. info_ must
// stay declared before macro_, whose size comes from info_[6]: a value of 4 gives 4 * 128 = 512
// bytes.
SimFirmware::SimFirmware(Kind kind)
    : kind_(DeviceBehind(kind)),
      info_(FactoryInfoBlock(kind)),
      profile_(FactoryProfileMemory(kind)),
      key_table_(FactoryKeyTable(kind)),
      alt_key_table_(512, 0),
      key_leds_(512, 0),
      color_pages_(FactoryColorPages(kind)),
      light_frame_(512, 0),
      macro_(static_cast<std::size_t>(info_[6]) * 128, 0),
      shoot_(FactoryShootMemory(kind, kShootCapacity)),
      power_(FactoryPowerStatus(kind)) {
  // Hardware key h lights LED h.
  for (int h = 0; h < KeyCount(); ++h) key_leds_[h] = static_cast<std::uint8_t>(h);
}

// Names the writes that belong between a begin and an end command. Handle only notes a problem
// when one arrives outside a session; the write is still carried out.
bool SimFirmware::NeedsSession(std::uint8_t command) const {
  switch (command) {
    case kCmdWriteProfile:
    case kCmdWriteKeyTable:
    case kCmdWriteAltKeyTable:
    case kCmdMacroData:
    case kCmdShootData:
      return true;
    default:
      return false;
  }
}

// Maps a command to the memory it works on and sets limit to the number of bytes a request may
// reach there. The read and write commands of one area share a vector, so a read returns what was
// last written. Null means an unknown command, and limit is then left untouched.
std::vector<std::uint8_t>* SimFirmware::RegionFor(std::uint8_t command, std::size_t* limit) {
  std::vector<std::uint8_t>* region = nullptr;
  switch (command) {
    case kCmdDeviceInfo:
      region = &info_;
      break;
    case kCmdReadProfile:
    case kCmdWriteProfile:
      region = &profile_;
      break;
    case kCmdReadKeyTable:
    case kCmdWriteKeyTable:
      region = &key_table_;
      break;
    case kCmdWriteAltKeyTable:
      region = &alt_key_table_;
      break;
    case kCmdReadKeyLeds:
      region = &key_leds_;
      break;
    case kCmdReadPaged:
    case kCmdWritePaged:
      region = &color_pages_;
      break;
    case kCmdLightFrame:
      region = &light_frame_;
      break;
    case kCmdMacroData:
      region = &macro_;
      break;
    case kCmdShootData:
      region = &shoot_;
      break;
    case kCmdReadStatus:
      region = &power_;
      break;
    default:
      return nullptr;
  }
  *limit = region->size();
  // Key tables hold 3 bytes per hardware key of bank 0.
  if (region == &key_table_ || region == &alt_key_table_) *limit = static_cast<std::size_t>(KeyCount()) * 3;
  // One byte per key here, against three in the key tables: with 100 keys the limit is 100 bytes,
  // not 300, although the vector is larger.
  if (region == &key_leds_) *limit = static_cast<std::size_t>(KeyCount());
  return region;
}

// Builds the reply from a copy of the request, so the command, address and length come back
// unchanged for the host to match. The checks run in order of size, checksum and length, since
// each later step relies on the fields the earlier ones vouch for. Every path recomputes the
// checksum after its last change to the reply.
CommandReport SimFirmware::Handle(const std::uint8_t* report, std::size_t size) {
  CommandReport req;
  // Copies at most kReportSize bytes, so an oversized report cannot overrun the buffer; the size
  // check below still rejects it.
  std::memcpy(req.bytes, report, size < kReportSize ? size : kReportSize);
  CommandReport reply = req;
  reply.bytes[0] = kReportId;
  reply.SetStatus(0);
  const std::uint8_t cmd = req.Command();
  // Turns the reply made so far into a refusal with status 0xFF and notes the reason. The three
  // checks below return through it before any memory or session state changes.
  auto fail = [&](const std::string& why) {
    NoteProblem(why);
    reply.SetStatus(kStatusErrorFF);
    reply.UpdateChecksum();
    return reply;
  };

  if (size != kReportSize) return fail("command report of " + std::to_string(size) + " bytes");
  if (!req.ChecksumValid()) return fail("bad checksum on command " + Hex2(cmd));
  if (req.Length() > kMaxData) return fail("length " + std::to_string(req.Length()) + " on command " + Hex2(cmd));
  if (NeedsSession(cmd) && !session_open_) NoteProblem("write " + Hex2(cmd) + " outside a session");

  switch (cmd) {
    case kCmdBeginSession:
      if (session_open_) NoteProblem("session begun while one is open");
      session_open_ = true;
      // Forgets writes made before this begin, so the end command checks only images written after
      // it.
      macro_written_ = shoot_written_ = false;
      break;
    case kCmdEndSession:
      if (!session_open_) NoteProblem("session ended while none is open");
      EndSession();
      break;
    case kCmdStartLightOutput:
      light_output_ = true;
      break;
    case kCmdCheckLink:
      // A device on its own cable is always linked.
      reply.Data()[0] = kLinkedMarker;
      break;
    default: {
      std::size_t limit = 0;
      std::vector<std::uint8_t>* region = RegionFor(cmd, &limit);
      if (!region) {
        reply.SetStatus(kStatusErrorFE);
        NoteProblem("unknown command " + Hex2(cmd));
        break;
      }
      const std::size_t addr = req.Address(), len = req.Length();
      // Address and length are widened to size_t, so the sum does not wrap. A request may end
      // exactly at the limit: address 296 with 4 bytes passes a limit of 300, address 297 does
      // not.
      if (addr + len > limit)
        return fail("command " + Hex2(cmd) + " outside memory: " + std::to_string(len) + " bytes at " +
                    std::to_string(addr));
      // A command with a region that is not in this list is a read, so a new write command must be
      // added here as well as in RegionFor.
      const bool write = cmd == kCmdWriteProfile || cmd == kCmdWriteKeyTable || cmd == kCmdWriteAltKeyTable ||
                         cmd == kCmdWritePaged || cmd == kCmdLightFrame || cmd == kCmdMacroData || cmd == kCmdShootData;
      if (write) {
        std::memcpy(region->data() + addr, req.Data(), len);
        if (cmd == kCmdMacroData) macro_written_ = true;
        if (cmd == kCmdShootData) shoot_written_ = true;
        // A frame sent in several pieces counts once, by the piece at address 0.
        if (cmd == kCmdLightFrame && addr == 0) ++light_frames_;
      } else {
        // The request's data area was copied into the reply; clearing it first leaves zeros behind
        // the len bytes that were read.
        std::memset(reply.Data(), 0, kMaxData);
        std::memcpy(reply.Data(), region->data() + addr, len);
      }
      break;
    }
  }
  reply.UpdateChecksum();
  return reply;
}

// Checks the images written in this session and stores the verdicts. An area that was not written
// keeps its earlier verdict.
void SimFirmware::EndSession() {
  session_open_ = false;
  if (macro_written_) {
    // Macro memory may hold any number of records (-1), while the recoil image below must hold
    // exactly 4.
    macro_check_ = CheckImage(macro_, macro_.size(), -1);
    macro_check_.written = true;
    if (!macro_check_.valid) NoteProblem("macro image: " + macro_check_.error);
  }
  if (shoot_written_) {
    shoot_check_ = CheckImage(shoot_, shoot_.size(), 4);
    shoot_check_.written = true;
    if (!shoot_check_.valid) NoteProblem("recoil image: " + shoot_check_.error);
  }
  macro_written_ = shoot_written_ = false;
}

// Walks the image from front to back: a 16-byte header, a table of 2-byte offsets, then the
// records. With 2 records the table ends at 16 + 2 * 2 = 20, where the first must start. If it has
// 3 events it ends at 20 + 4 + 4 * 3 = 36, where the second must start; with 1 event that ends at
// 44, which must equal the stored size.
ImageCheck CheckImage(const std::vector<std::uint8_t>& memory, std::size_t capacity, int fixed_count) {
  ImageCheck c;
  // Drops the event counts gathered before the failing record, so an invalid result carries none.
  auto bad = [&](const std::string& why) {
    c.valid = false;
    c.error = why;
    c.event_counts.clear();
    return c;
  };
  if (memory.size() < 16) return bad("no room for a header");
  const std::uint8_t* m = memory.data();
  if (ReadLe16(m) != 0x55AA) return bad("magic " + std::to_string(ReadLe16(m)));
  const std::size_t total = ReadLe16(m + 2);
  const std::size_t count = ReadLe16(m + 4);
  if (total > capacity || total > memory.size())
    return bad("size " + std::to_string(total) + " over capacity " + std::to_string(capacity));
  if (fixed_count >= 0 && count != static_cast<std::size_t>(fixed_count)) return bad("count " + std::to_string(count));
  for (int i = 6; i < 16; ++i)
    if (m[i] != 0) return bad("reserved header byte " + std::to_string(i) + " not zero");
  std::size_t expect = 16 + 2 * count;
  // Proves the whole offset table lies inside the image before the loop reads from it.
  if (expect > total) return bad("offset table past the size");
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t off = ReadLe16(m + 16 + 2 * i);
    if (off != expect)
      return bad("record " + std::to_string(i) + " at " + std::to_string(off) + ", expected " + std::to_string(expect));
    // The record's 4-byte head must fit before its event count is read; the events themselves are
    // checked against the size afterwards.
    if (off + 4 > total) return bad("record " + std::to_string(i) + " past the size");
    const std::size_t events = ReadLe16(m + off);
    if (m[off + 2] != 0 || m[off + 3] != 0) return bad("record " + std::to_string(i) + " reserved bytes not zero");
    expect = off + 4 + 4 * events;
    if (expect > total) return bad("record " + std::to_string(i) + " events past the size");
    c.event_counts.push_back(static_cast<int>(events));
  }
  // The records must fill the stored size exactly, so spare bytes after the last one make the
  // image invalid.
  if (expect != total) return bad("size " + std::to_string(total) + ", records end at " + std::to_string(expect));
  c.valid = true;
  return c;
}

}  // namespace sim
