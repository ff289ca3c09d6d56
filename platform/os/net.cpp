/*
 * Reports success and version 2.2, starting nothing.
 */
#include "platform/os/net.h"

int32_t hxOsNetStartup(uint16_t, hxOsNetData* data) {
  if (data) *data = {hxOsNetVersion22, hxOsNetVersion22};
  return 0;
}

int32_t hxOsNetCleanup() { return 0; }
