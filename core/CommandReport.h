// The 64-byte command report of the device protocol, the device information
// block and the result codes of the command channel. Shared by the channel and
// the simulated devices, so both sides read the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelproto {

constexpr std::uint8_t kReportId = 0x04;
constexpr std::size_t kReportSize = 64;
constexpr std::size_t kDataOffset = 8;
constexpr std::size_t kMaxData = kReportSize - kDataOffset;  // 56

// Reply status values the host treats as errors; any other value is success.
constexpr std::uint8_t kStatusErrorFF = 0xFF;
constexpr std::uint8_t kStatusErrorFE = 0xFE;

// Byte 8 of the link check reply while the device behind the receiver is linked.
constexpr std::uint8_t kLinkedMarker = 0xFF;

// Data bytes per report: wired, through the receiver, and always for 0x17.
constexpr std::uint8_t kChunkWired = 56;
constexpr std::uint8_t kChunkReceiver = 24;
constexpr std::uint8_t kChunkShoot = 56;

enum Command : std::uint8_t {
  kCmdBeginSession = 0x01,
  kCmdEndSession = 0x02,
  kCmdDeviceInfo = 0x03,
  kCmdReadProfile = 0x05,
  kCmdWriteProfile = 0x06,
  kCmdReadKeyTable = 0x07,
  kCmdWriteKeyTable = 0x09,
  kCmdReadPaged = 0x0A,
  kCmdWritePaged = 0x0B,
  kCmdLightFrame = 0x12,
  kCmdMacroData = 0x15,
  kCmdShootData = 0x17,
  kCmdReadStatus = 0x1A,
  kCmdReadKeyLeds = 0x1B,
  kCmdStartLightOutput = 0x1C,
  kCmdWriteAltKeyTable = 0x27,
  kCmdCheckLink = 0xAA,
};

// Results of every command operation of the channel.
enum Result : int {
  kResultOk = 1,
  kResultNoReply = 0,  // not open, or no reply report arrived
  kResultWriteFailed = -1,
  kResultReceiverAnswered = -101,
  kResultStatusFF = -102,
  kResultStatusFE = -103,
  kResultBadBank = -201,
};

// Size of the device information block (command 0x03).
constexpr std::size_t kDeviceInfoSize = 34;
// Most keys a device may report: their key table fills at most 512 bytes.
constexpr std::uint8_t kMaxKeyCount = 170;

inline std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void WriteLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace zelproto

// One output report or reply, sent and received whole.
struct CommandReport {
  std::uint8_t bytes[zelproto::kReportSize] = {};

  std::uint8_t ReportId() const { return bytes[0]; }
  std::uint16_t Checksum() const { return zelproto::ReadLe16(bytes + 1); }
  std::uint8_t Command() const { return bytes[3]; }
  std::uint8_t Length() const { return bytes[4]; }
  std::uint16_t Address() const { return zelproto::ReadLe16(bytes + 5); }
  std::uint8_t Status() const { return bytes[7]; }
  std::uint8_t* Data() { return bytes + zelproto::kDataOffset; }
  const std::uint8_t* Data() const { return bytes + zelproto::kDataOffset; }

  void SetCommand(std::uint8_t c) { bytes[3] = c; }
  void SetLength(std::uint8_t n) { bytes[4] = n; }
  void SetAddress(std::uint16_t a) { zelproto::WriteLe16(bytes + 5, a); }
  void SetStatus(std::uint8_t s) { bytes[7] = s; }

  // Sum of bytes 3..63, each as 0..255.
  std::uint16_t ComputeChecksum() const {
    unsigned sum = 0;
    for (std::size_t i = 3; i < zelproto::kReportSize; ++i) sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
  }
  void UpdateChecksum() { zelproto::WriteLe16(bytes + 1, ComputeChecksum()); }
  bool ChecksumValid() const { return Checksum() == ComputeChecksum(); }
};
static_assert(sizeof(CommandReport) == zelproto::kReportSize);

// The 34 bytes that command 0x03 returns. Only the named bytes mean anything
// to the host; the rest are kept as the device sent them.
struct DeviceInfoBlock {
  std::uint8_t bytes[zelproto::kDeviceInfoSize] = {};

  // A key table of N entries of 3 bytes must fit one 512-byte transfer, so a
  // larger count from the device is taken as the largest that fits.
  std::uint8_t KeyCount() const { return bytes[5] < zelproto::kMaxKeyCount ? bytes[5] : zelproto::kMaxKeyCount; }
  // Macro memory in units of 128 bytes.
  std::uint8_t MacroMemoryUnits() const { return bytes[6]; }
  std::uint32_t MacroCapacity() const { return bytes[6] * 128u; }
  std::uint16_t SensorId() const { return zelproto::ReadLe16(bytes + 9); }
  std::uint8_t DpiStep() const { return bytes[11]; }
  std::uint16_t DpiStepCount() const { return zelproto::ReadLe16(bytes + 12); }
  std::uint16_t MinimumDpi() const { return zelproto::ReadLe16(bytes + 14); }
};
static_assert(sizeof(DeviceInfoBlock) == zelproto::kDeviceInfoSize);
