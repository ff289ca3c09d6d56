// The content of the three weapon combo trees (sword, axe, scythe), fixed in the program: each
// tree is a table of rows in creation order. A row is a node: its parent row (a root has none),
// the flag a root is registered with, its name, the input and animation state it names (as
// indices into the name tables below), its value, and the byte of hxPlayerProgress that unlocks
// it. A root's rows follow it without a gap, up to the next root. Constant data; any thread.
#pragma once
#include <cstdint>

// The input ids the builder reads from GameGenreActionComboTreeNode.Input, in reading order.
enum hxComboInput : uint8_t {
  hxComboInput_Pause = 0,
  hxComboInput_LightAttackPressed = 1,
  hxComboInput_LightAttackHold = 2,
  hxComboInput_HeavyAttackPressed = 3,
  hxComboInput_HeavyAttackHold = 4,
  hxComboInput_HeavyAttackReleased = 5,
};
constexpr uint32_t hxComboInputCount = 6;
constexpr uint32_t hxComboAnimStateCount = 62;  // fields read from CharacterV2Component.AnimState

struct hxComboRow {
  uint8_t parent;       // 1-based row of the parent in the same table; 0 for a root
  bool addComboFlag;    // a root's flag for addCombo; false on other rows
  const char* name;     // names repeat: they are not keys
  hxComboInput input;
  uint8_t animState;    // index into hxComboAnimStateNames
  float value;          // passed through to the script; 0 on Pause rows
  uint8_t unlockByte;   // offset into hxPlayerProgress; 0 for a root, which is always made
};

constexpr uint32_t hxComboSwordRowCount = 54;
constexpr uint32_t hxComboAxeRowCount = 48;
constexpr uint32_t hxComboScytheRowCount = 64;
constexpr uint32_t hxComboRowCapacity = 64;  // rows of the largest table

extern const char* const hxComboInputNames[hxComboInputCount];
extern const char* const hxComboAnimStateNames[hxComboAnimStateCount];
extern const hxComboRow hxComboSwordRows[hxComboSwordRowCount];
extern const hxComboRow hxComboAxeRows[hxComboAxeRowCount];
extern const hxComboRow hxComboScytheRows[hxComboScytheRowCount];

struct hxComboTable {
  const hxComboRow* rows;
  uint32_t count;
};
constexpr uint32_t hxComboWeaponCount = 3;
// The weapons' tables in build order: sword, axe, scythe.
extern const hxComboTable hxComboTables[hxComboWeaponCount];
