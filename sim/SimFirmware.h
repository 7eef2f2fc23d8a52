// The firmware of one simulated device: the memory the command protocol reads
// and writes, and the reply to every command report. Pure logic, no I/O: the
// device (SimDevice.h) feeds it requests and delivers its replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandReport.h"
#include "sim/SimKind.h"

namespace sim {

// What an image checker found in macro or recoil memory after a session.
struct ImageCheck {
  bool written = false;  // the host wrote this memory in the last session
  bool valid = false;
  std::string error;              // empty when valid
  std::vector<int> event_counts;  // per record, when valid
};

class SimFirmware {
 public:
  // kind is a device kind (a receiver kind is taken as the device behind it).
  explicit SimFirmware(Kind kind);

  Kind kind() const { return kind_; }

  // The reply to one output report (report id first, 64 bytes expected).
  // Requests are checked for report id, size, checksum, length and range;
  // a failed check answers with status 0xFF and is noted as a problem.
  CommandReport Handle(const std::uint8_t* report, std::size_t size);

  // Memory, readable and writable by tests and the simulator's commands.
  std::vector<std::uint8_t>& InfoBlock() { return info_; }
  std::vector<std::uint8_t>& ProfileMemory() { return profile_; }
  std::vector<std::uint8_t>& KeyTable() { return key_table_; }
  std::vector<std::uint8_t>& AltKeyTable() { return alt_key_table_; }
  std::vector<std::uint8_t>& KeyLedTable() { return key_leds_; }
  std::vector<std::uint8_t>& ColorPages() { return color_pages_; }
  std::vector<std::uint8_t>& LightFrame() { return light_frame_; }
  std::vector<std::uint8_t>& MacroMemory() { return macro_; }
  std::vector<std::uint8_t>& ShootMemory() { return shoot_; }
  std::vector<std::uint8_t>& PowerStatus() { return power_; }

  int KeyCount() const { return info_[5]; }
  std::uint8_t ActiveProfile() const { return profile_[0]; }
  void SetActiveProfile(std::uint8_t n) { profile_[0] = n; }
  bool LightOutputStarted() const { return light_output_; }
  int LightFrameCount() const { return light_frames_; }

  bool SessionOpen() const { return session_open_; }
  // Power lost (unplugged): a begun session and its unchecked images are forgotten.
  void LosePower() { session_open_ = macro_written_ = shoot_written_ = false; }
  const ImageCheck& MacroImage() const { return macro_check_; }
  const ImageCheck& ShootImage() const { return shoot_check_; }

  // Protocol misuse seen so far: writes outside a session, nested or
  // unmatched session commands, bad checksums, bad lengths or ranges.
  const std::vector<std::string>& Problems() const { return problems_; }
  void NoteProblem(const std::string& text) { problems_.push_back(text); }
  void ClearProblems() { problems_.clear(); }

 private:
  std::vector<std::uint8_t>* RegionFor(std::uint8_t command, std::size_t* limit);
  bool NeedsSession(std::uint8_t command) const;
  void EndSession();

  Kind kind_;
  std::vector<std::uint8_t> info_, profile_, key_table_, alt_key_table_, key_leds_, color_pages_, light_frame_, macro_,
      shoot_, power_;
  bool session_open_ = false;
  bool macro_written_ = false, shoot_written_ = false;
  bool light_output_ = false;
  int light_frames_ = 0;
  ImageCheck macro_check_, shoot_check_;
  std::vector<std::string> problems_;
};

// Checks a macro or recoil image: magic 0x55AA, total size within capacity,
// record count (fixed_count when >= 0), offsets back to back from the table.
ImageCheck CheckImage(const std::vector<std::uint8_t>& memory, std::size_t capacity, int fixed_count);

}  // namespace sim
