// The framing spoken between the socket backend and zelmora-devsim over a
// Unix stream socket. A frame is a type byte, a little-endian u32 payload
// length and the payload. One connection serves one request: a listing
// ('L' or 'D' node, answered by 'l'), or an open ('O', answered by 'o') after
// which the connection carries that interface's reports: 'W' and 'S' output
// reports (each answered by 'w' with a success byte), 'B' runs of output
// reports (answered by 'b' with how many the device took), 'U' runs that
// nobody waits on (not answered) and 'I' input reports, or a watch ('N',
// answered by 'n') after which the server sends an empty 'c' frame whenever
// devices come or go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/backend.h"

namespace platform::hid::wire {

constexpr std::uint8_t kList = 'L';
constexpr std::uint8_t kDescribe = 'D';
constexpr std::uint8_t kListReply = 'l';
constexpr std::uint8_t kOpen = 'O';
constexpr std::uint8_t kOpenReply = 'o';
constexpr std::uint8_t kWrite = 'W';
constexpr std::uint8_t kSetOutput = 'S';
constexpr std::uint8_t kWriteReply = 'w';
constexpr std::uint8_t kSetOutputRun = 'B';
constexpr std::uint8_t kRunReply = 'b';
constexpr std::uint8_t kSetOutputRunUnanswered = 'U';
constexpr std::uint8_t kInput = 'I';
constexpr std::uint8_t kWatch = 'N';
constexpr std::uint8_t kWatchReply = 'n';
constexpr std::uint8_t kChanged = 'c';

// Larger frames are refused: no HID listing or report comes near it.
constexpr std::size_t kMaxPayload = 1 << 20;

bool SendFrame(int fd, std::uint8_t type, const void* payload, std::size_t length);
// Blocks for one whole frame; false on end of stream, error or a bad length.
bool ReceiveFrame(int fd, std::uint8_t* type, std::vector<std::uint8_t>* payload);

std::vector<std::uint8_t> EncodeInterfaces(const std::vector<InterfaceInfo>& interfaces);
bool DecodeInterfaces(const std::vector<std::uint8_t>& payload, std::vector<InterfaceInfo>* out);

// A run of reports: each a u16 length and its bytes. Decoding refuses an
// empty run, an empty report and anything left over.
std::vector<std::uint8_t> EncodeReports(const std::vector<std::vector<std::uint8_t>>& reports);
bool DecodeReports(const std::vector<std::uint8_t>& payload, std::vector<std::vector<std::uint8_t>>* out);

// Open request: read and write flags, then the node.
std::vector<std::uint8_t> EncodeOpen(const std::string& node, bool read, bool write);
bool DecodeOpen(const std::vector<std::uint8_t>& payload, std::string* node, bool* read, bool* write);

}  // namespace platform::hid::wire
