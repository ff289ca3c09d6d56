// Blackboard layouts from their file image. A layout that is read makes a blackboard (when its
// data area is of a sensible size) whose every key is written and read back.
#include "engine/script/behavior_tree.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxAiBehaviorTreeBlackboardLayout* layout = hxReadBlackboardLayout(fuzzHeap(), data, size, "fuzz.bbl");
  if (!layout) return 0;
  if (layout->dataSize <= (1u << 20)) {
    if (hxAiBehaviorTreeBlackboard* board = hxAiBehaviorTreeBlackboard::create(fuzzHeap(), layout)) {
      for (uint32_t i = 0; i < layout->keyCount; ++i) {
        const uint32_t key = layout->keyTable[i];
        hxAiBehaviorTreeBlackboard::setValueVector3(board, key, {1, 2, 3});
        hxAiBehaviorTreeBlackboard::getValueVector3(board, key);
        hxAiBehaviorTreeBlackboard::setValueU32(board, key, i);
        hxAiBehaviorTreeBlackboard::getValueU32(board, key);
      }
      hxAiBehaviorTreeBlackboard::destroy(fuzzHeap(), board);
    }
  }
  hxFreeBlackboardLayout(layout);
  return 0;
}
