/* A library with every entry point but PropertyControl. */
#include "platform/audio/ConfLib.h"

int32_t ConfLibInit(void) { return 0; }
int32_t CreateDeviceList(void) { return 0; }
int32_t GetDeviceCount(int32_t flow, uint32_t* count) {
  (void)flow;
  *count = 0;
  return 0;
}
int32_t GetDeviceById(int32_t flow, int32_t index, ConfLibDeviceDesc* desc) {
  (void)flow;
  (void)index;
  (void)desc;
  return -1;
}
