// System information stand-in: page size, allocation granularity and processor count.
// Each value can be overridden by tests (0 restores the real value). And the process's id.
#pragma once
#include <cstdint>

struct hxOsSystemInfo {
  uint32_t pageSize;               // 4,096
  uint32_t allocationGranularity;  // 65,536
  uint32_t processorCount;
};

void hxOsGetSystemInfo(hxOsSystemInfo* info);
void hxOsOverrideSystemInfo(uint32_t pageSize, uint32_t allocationGranularity, uint32_t processorCount);
// This process's id, for names no other process (and no user) is likely to hold.
uint32_t hxOsGetCurrentProcessId();
