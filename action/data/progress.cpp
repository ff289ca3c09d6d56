/*
 * Builds the default progress blocks, each by zeroing the whole block first and then setting the
 * fields whose defaults are not zero.
 */
#include "action/data/progress.h"

#include <cstring>

namespace {
// Combo nodes a new game owns, as offsets in the progress block.
constexpr uint8_t kStartingNodes[] = {
    30,  31,  32,  36,  38,  39,  48,  49,  52,  53,  57,  60,  63,  64,  66,  71,  72,  75,   // sword
    76,  77,  86,  88,  90,  91,  93,  99,  105, 108,                                         // axe
    109, 110, 111, 112, 127, 128, 129, 132, 133, 137, 138, 143, 145, 146, 149,               // scythe
};
}  // namespace

void hxPlayerProgress::setDefaults(hxPlayerProgress* block) {
  memset(block, 0, sizeof(*block));
  block->difficultiesOffered = hxDifficultiesOfferedAtFirst;
  block->costumesAvailable[Costume_KnightArmour] = 1;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
  // Starting combo nodes are set by raw byte offset into the block, which the layout asserts pin
  // to swordNodes at 30, axeNodes at 76 and scytheNodes at 109.
  for (uint8_t offset : kStartingNodes) bytes[offset] = 1;
}

void hxAreaRecord::setEmpty(hxAreaRecord* record) {
  memset(record, 0, sizeof(*record));
  record->grade = hxGradeNone;
  // memset can fill with hxGradeNone because each segment grade is a single byte.
  memset(record->segmentGrades, hxGradeNone, sizeof(record->segmentGrades));
}

void hxCrystalsAndRecords::setDefaults(hxCrystalsAndRecords* block) {
  memset(block, 0, sizeof(*block));
  for (hxAreaRecord& record : block->records) hxAreaRecord::setEmpty(&record);
}
