// The link tests' write: byte 1 of profile block 0 set to value, in its own
// session.
#pragma once

#include <cstdint>

#include "core/CommandWorker.h"
#include "core/DeviceCommandChannel.h"

inline CCommandWorker::Exchanges WriteBlockByte(std::uint8_t value) {
  return [value](CDeviceCommandChannel& ch) {
    CConfigSession session(ch);
    if (session.Result() != zelproto::kResultOk) return session.Result();
    const std::uint8_t block[2] = {0, value};
    return ch.WriteProfileBlock(block, 2, 0);
  };
}
