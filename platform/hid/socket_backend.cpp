#include "platform/hid/backend.h"

namespace platform::hid {

// The simulator's socket backend replaces this file.
std::shared_ptr<Backend> CreateSocketBackend(const std::string& socket_path) { return nullptr; }

}  // namespace platform::hid
