// zel_fuzz_descriptors CORPUS.json DIR MODE: writes every "hex" report
// descriptor of the corpus file into DIR, one file each. MODE "raw" writes the
// bytes as they are; "reports" writes the input form of the report target (a
// 16-bit length, the descriptor, then two reports of ascending bytes).
#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: zel_fuzz_descriptors CORPUS.json DIR raw|reports\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  Json::Value corpus;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &corpus, &errors) || !corpus.isArray()) {
    std::fprintf(stderr, "zel_fuzz_descriptors: %s is not a list of descriptors\n", argv[1]);
    return 1;
  }
  const bool reports = std::string(argv[3]) == "reports";
  for (Json::ArrayIndex i = 0; i < corpus.size(); ++i) {
    const std::string hex = corpus[i]["hex"].isString() ? corpus[i]["hex"].asString() : "";
    std::vector<unsigned char> bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) bytes.push_back(std::stoi(hex.substr(at, 2), nullptr, 16));
    if (bytes.empty()) continue;
    std::string out;
    if (reports) {
      out.push_back(static_cast<char>(bytes.size() & 0xFF));
      out.push_back(static_cast<char>(bytes.size() >> 8));
    }
    out.append(bytes.begin(), bytes.end());
    if (reports) {
      for (int b = 0; b < 128; ++b) out.push_back(static_cast<char>(b));
    }
    std::ofstream(std::string(argv[2]) + "/real-" + std::to_string(i), std::ios::binary) << out;
  }
  return 0;
}
