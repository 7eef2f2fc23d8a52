// zelmora-audiorecord: listens to what the desktop plays and sends its
// spectrum to the ZELMORA main window for the keyboard's music light.
//
//   zelmora-audiorecord [--tone HZ | --wav FILE]
//
// It waits on the desktop bus for the main window's start command, or joins
// a main window already running; "ready" on standard output says its window
// can be found. SIGTERM or SIGINT ends it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "audiorecord/AudioRecordProgram.h"
#include "platform/cmdline.h"

namespace {

int g_stopPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

constexpr char kProgram[] = "zelmora-audiorecord";

// Asked for (why null): to standard output with status 0; else the complaint
// to standard error with 2.
int Usage(const char* why) {
  if (why) return platform::cmdline::Wrong(kProgram, why);
  std::fputs(
      "usage: zelmora-audiorecord [--tone HZ | --wav FILE]\n"
      "  without an option it listens to the desktop's default output\n"
      "  --tone HZ   a tone of HZ (1 to 23999) that swells and fades four times a second\n"
      "  --wav FILE  a WAV file, played in a loop\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the version and exit\n",
      stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<audiorecord::ISoundSource> source;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--tone" || arg == "--wav") && i + 1 >= argc) return Usage((arg + " needs a value").c_str());
    if (source && (arg == "--tone" || arg == "--wav")) return Usage("give one of --tone and --wav");
    if (arg == "--tone") {
      char* end = nullptr;
      const double hz = std::strtod(argv[++i], &end);
      if (!end || *end || !(hz >= 1 && hz < audiorecord::kSampleRate / 2)) {
        return Usage("--tone takes a frequency from 1 to 23999 Hz");
      }
      source = std::make_unique<audiorecord::CToneSource>(hz);
    } else if (arg == "--wav") {
      auto wav = std::make_unique<audiorecord::CWavSource>(argv[++i]);
      std::string error;
      if (!wav->Open(&error)) {
        std::fprintf(stderr, "zelmora-audiorecord: %s\n", error.c_str());
        return 1;
      }
      source = std::move(wav);
    } else if (arg == "--help" || arg == "-h") {
      return Usage(nullptr);
    } else if (arg == "--version") {
      std::puts("zelmora-audiorecord " ZEL_VERSION);
      return 0;
    } else {
      return platform::cmdline::Unknown(kProgram, arg);
    }
  }
  if (!source) source = audiorecord::MakeMonitorSource();

  if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  audiorecord::CAudioRecordProgram program(std::move(source));
  if (!program.Create()) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  return program.Run(g_stopPipe[0]);
}
