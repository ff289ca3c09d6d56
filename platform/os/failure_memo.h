// hxOsFailureMemo: the failures a writer has said since its last write went through, so that a
// write that keeps failing is said once per cause: the same words again (the same file, the same
// reason) add nothing to the log, until a write goes through (forget). One record per writer (the
// statistics file, the save files), kept by its owner and used by one thread at a time; plain
// data, zero-initialised. It holds the last kCauses different words; an older cause, or words
// longer than a slot, count as new again: a failure is at worst said twice, never lost.
#pragma once
#include <cstdint>

struct hxOsFailureMemo {
  static constexpr uint32_t kCauses = 4;
  static constexpr uint32_t kWords = 1024;  // characters a cause may take, terminator included

  char said[kCauses][kWords];
  uint32_t count;  // causes held
  uint32_t next;   // the slot the next new cause takes once every slot is held

  // True when words are not among the causes held; they are then held.
  bool isNew(const char* words);
  // A write went through: the next failure is news whatever its words.
  void forget() { count = 0; }
};
