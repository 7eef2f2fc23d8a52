// What every program of the build answers to a command line it cannot take:
// the word that is wrong, then where to read more, on standard error and
// with status 2; the usage itself is for --help.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

namespace platform::cmdline {

inline int Wrong(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, why.c_str(), program);
  return 2;
}

// A word no parser of the program takes: "unknown option '-x'", or
// "unexpected argument 'x'" for a word that is no option.
inline int Unknown(const char* program, const std::string& arg) {
  const bool option = arg.size() > 1 && arg[0] == '-';
  return Wrong(program, (option ? "unknown option '" : "unexpected argument '") + arg + "'");
}

// A word a parser did not take: one of its options that take a value
// (withValue) given last, without one, or an option it does not know.
inline int Refuse(const char* program, const std::string& arg, std::initializer_list<const char*> withValue = {}) {
  for (const char* option : withValue) {
    if (arg == option) return Wrong(program, arg + " needs a value");
  }
  return Unknown(program, arg);
}

}  // namespace platform::cmdline
