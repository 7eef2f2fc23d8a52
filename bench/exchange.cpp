// Command exchanges against zelmora-devsim with full-speed frame timing
// (--frame-us 1000): a key-table write and a light-block write of the
// keyboard, each inside its session, through the program's command channel.
// Prints the median time of each and its ratio to the frame model's floor:
// a request goes out at the next OUT frame and its reply comes in the
// following IN frame, so every exchange takes at least two frames, and the
// session's end adds its designed pause.
//
//   bench_exchange [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "bench/harness.h"
#include "core/CommandReport.h"
#include "core/DeviceCommandChannel.h"
#include "core/DevicePath.h"
#include "core/DeviceTables.h"
#include "platform/hid/backend.h"
#include "platform/hid/hid.h"

namespace {

constexpr int kFrameUs = 1000;
// The session's end waits this long before its command, by design.
constexpr double kEndSessionPauseMs = 10;

// The keyboard's command interface among the simulator's paths.
std::wstring KeyboardCommandPath() {
  std::vector<std::wstring> paths;
  platform::hid::EnumeratePaths(&paths);
  for (const DeviceIdentity& row : SupportedDeviceTable()) {
    if (row.deviceKind != kDeviceKeyboard || row.subKind != kSubKindCommand) continue;
    for (const std::wstring& p : paths) {
      if (ParseVid(p.c_str()) == row.vendorId && ParsePid(p.c_str()) == row.productId &&
          ParseInterfaceNumber(p.c_str()) == row.interfaceNumber &&
          ParseCollectionNumber(p.c_str()) == row.collectionNumber)
        return p;
    }
  }
  return L"";
}

// Times one session of `exchanges` commands around the body; false when a
// command failed.
template <typename Body>
bool Time(CDeviceCommandChannel& channel, Body body, std::vector<double>* ms) {
  const double t0 = bench::NowMs();
  const bool ok = channel.BeginSession() == zelproto::kResultOk && body() == zelproto::kResultOk &&
                  channel.EndSession() == zelproto::kResultOk;
  ms->push_back(bench::NowMs() - t0);
  return ok;
}

void Report(const char* name, const std::vector<double>& ms, int exchanges) {
  const double median = bench::Median(ms);
  const double floor = exchanges * 2.0 * kFrameUs / 1000 + kEndSessionPauseMs;
  std::printf("%s_ms %.2f\n", name, median);
  std::printf("%s_exchanges %d\n", name, exchanges);
  std::printf("%s_floor_ms %.2f\n", name, floor);
  std::printf("%s_ratio_to_floor %.3f\n", name, median / floor);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 50;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_exchange [--rounds N]\n", stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_exchange", arg, {"--rounds"});
    }
  }
  bench::Scratch scratch;
  bench::Devsim devsim(scratch, {"keyboard"}, {"--frame-us", std::to_string(kFrameUs)});
  if (!devsim.ok()) {
    std::fprintf(stderr, "bench_exchange: zelmora-devsim did not start\n");
    return 1;
  }
  setenv("ZELMORA_HID_SOCKET", devsim.socket().c_str(), 1);
  // The simulator's ids, whatever the machine's /etc/zelmora names.
  setenv("ZELMORA_SYSCONF_DIR", scratch.file("etc").c_str(), 1);
  platform::hid::RestoreDefaultBackends();
  const std::wstring path = KeyboardCommandPath();
  CDeviceCommandChannel channel;
  channel.SetConnectionType(1);
  if (path.empty() || !channel.AttachWired(path.c_str())) {
    std::fprintf(stderr, "bench_exchange: the keyboard's command interface did not open\n");
    return 1;
  }
  DeviceInfoBlock info;
  if (channel.ReadDeviceInfo(&info) != zelproto::kResultOk || !channel.SetDataSize(info.KeyCount() * 3)) {
    std::fprintf(stderr, "bench_exchange: no device information\n");
    return 1;
  }
  const int chunk = channel.GetChunkSize();
  const int keyChunks = (channel.GetDataSize() + chunk - 1) / chunk;
  std::vector<BYTE> keys(512, 0);
  for (int i = 0; i + 2 < channel.GetDataSize(); i += 3) keys[i] = 0x20;
  BYTE light[34] = {0, 1, 4, 2};

  std::vector<double> keyMs, lightMs;
  for (int r = 0; r < rounds; ++r) {
    if (!Time(
            channel, [&] { return channel.WriteKeyTable(keys.data(), 0); }, &keyMs) ||
        !Time(
            channel, [&] { return channel.WriteProfileBlock(light, sizeof light, 0); }, &lightMs)) {
      std::fprintf(stderr, "bench_exchange: a command failed\n");
      return 1;
    }
  }
  channel.Detach();
  // Begin and end of the session are exchanges too.
  Report("key_table_write", keyMs, keyChunks + 2);
  Report("light_block_write", lightMs, 1 + 2);
  return 0;
}
