#include "shell/Startup.h"

int main() { return wWinMain(nullptr, nullptr, nullptr, 0); }
