/*
 * Remembers failure words in fixed slots, each cause held once.
 */
#include "platform/os/failure_memo.h"

#include <cstring>

bool hxOsFailureMemo::isNew(const char* words) {
  const size_t length = std::strlen(words);
  // Too long for a slot: reported, never held.
  if (length >= kWords) return true;
  for (uint32_t i = 0; i < count; ++i)
    if (std::strcmp(said[i], words) == 0) return false;
  uint32_t slot = count;
  if (count < kCauses) {
    ++count;
  } else {
    // Every slot held: next cycles, 3 then 0.
    slot = next;
    next = (next + 1) % kCauses;
  }
  std::memcpy(said[slot], words, length + 1);
  return true;
}
