// Factory contents of the simulated devices' memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/SimKind.h"

namespace sim {

// Hardware key table (3 bytes per key: type, code1, code2) as shipped.
std::vector<std::uint8_t> FactoryKeyTable(Kind kind);
// The 34-byte information block: key count, macro memory, sensor and DPI data.
std::vector<std::uint8_t> FactoryInfoBlock(Kind kind);
// Profile and light block memory (active profile or slot at address 0).
std::vector<std::uint8_t> FactoryProfileMemory(Kind kind);
// Recoil memory: the mouse holds the image of the four default patterns.
std::vector<std::uint8_t> FactoryShootMemory(Kind kind, std::size_t capacity);
// Per-key colour memory (0x0A, 0x0B): eight custom slots of 512 bytes.
std::vector<std::uint8_t> FactoryColorPages(Kind kind);
// The 6-byte power status: charge %, charge state, 0, link, level, phone type.
std::vector<std::uint8_t> FactoryPowerStatus(Kind kind);

}  // namespace sim
