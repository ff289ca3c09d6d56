// The three weapon combo trees written out row by row as the tests' own data, apart from
// action/script, so that its tables and its builder are checked against these rows and not
// against themselves. Per row: the parent row (0 for a root), a root's addCombo flag, the name,
// the input and animation-state names, the value, the unlocking progress byte (0 for a root) and
// the combo node that byte stands for (0 for a root).
#pragma once
#include <cstdint>

// One line of a weapon table, read together with its trailing row-number comment, because parent
// refers to that 1-based number and not to an array index. Every row in the three tables meets two
// rules. A non-root row's byte equals its weapon's nodeBase plus its node. Its parent is always an
// earlier row, so one pass in order meets every parent before its children. Roots carry 0 in
// parent, byte and node alike.
struct ComboRowText {
  // The 1-based number of the row this one follows from; the array index is parent - 1. Row 8 of
  // the sword table, with parent 7, hangs under the entry at index 6. Zero marks a root.
  uint32_t parent;
  // Set only on roots, and in each table only on the last two of its four roots; every other row
  // carries false.
  bool addCombo;
  // Not unique: a name recurs under different parents, and a Pause row often differs in name from
  // the row it follows.
  const char* name;
  // Every Pause row carries value 0 and keeps the animation state of the row it follows. Below a
  // non-root parent it also keeps that row's byte and node. The rows after a Pause have an o in
  // their state names: in the sword table, Attack_LL is followed by a Pause and then by
  // Attack_LLoL.
  const char* input;
  // Several rows may share one state, such as the sword's rows 51, 52 and 53, which all play
  // Attack_AH from different parents.
  const char* animState;
  // Zero on every Pause row and on the sword's held heavy row 20; all other values in the tables
  // lie between 0.85 and 2.1.
  float value;
  // Index of the progress byte that unlocks the row, nodeBase plus node; for the axe's row 2 that
  // is 76 + 1 = 77. One byte can unlock several rows. A HeavyAttackReleased row shares it with the
  // hold row it follows, and the scythe's rows 26 to 30 reuse bytes 113 to 117 of rows 5 to 9 on
  // another branch.
  uint32_t byte;
  // Node numbers have gaps. The sword's rows use 1 to 38 and 42 to 45, and the axe's use 1 to 26
  // and 29 to 32, so a few bytes inside each weapon's range are skipped by these rows.
  uint32_t node;
};

// Sword tree: 54 rows with roots at rows 1, 21, 47 and 54 and bytes from 31 to 75. Pause rows at
// 9, 13, 30, 40, 42 and 44 open the o branches. The aerial rows 51 to 53 reach the same AH_1 node
// from three depths of the light chain.
inline const ComboRowText kSwordComboRows[] = {
    {0, false, "L_01", "LightAttackPressed", "Attack_L", 1.0f, 0, 0},  // 1
    {1, false, "L_02", "LightAttackPressed", "Attack_LL", 1.025f, 31, 1},  // 2
    {2, false, "L_03", "LightAttackPressed", "Attack_LLL", 1.03f, 32, 2},  // 3
    {3, false, "L_04", "LightAttackPressed", "Attack_LLLL", 1.05f, 33, 3},  // 4
    {4, false, "L_05", "LightAttackPressed", "Attack_LLLLL", 1.075f, 34, 4},  // 5
    {3, false, "H_01", "HeavyAttackPressed", "Attack_LLLH", 1.4f, 35, 5},  // 6
    {2, false, "H_04", "HeavyAttackPressed", "Attack_LLH", 1.34f, 36, 6},  // 7
    {7, false, "H_05", "HeavyAttackPressed", "Attack_LLHH", 1.375f, 37, 7},  // 8
    {2, false, "L_02", "Pause", "Attack_LL", 0.0f, 31, 1},  // 9
    {9, false, "L_06", "LightAttackPressed", "Attack_LLoL", 1.175f, 38, 8},  // 10
    {10, false, "L_07", "LightAttackPressed", "Attack_LLoLL", 1.185f, 39, 9},  // 11
    {11, false, "L_08", "LightAttackPressed", "Attack_LLoLLL", 1.21f, 40, 10},  // 12
    {11, false, "L_07", "Pause", "Attack_LLoLL", 0.0f, 39, 9},  // 13
    {13, false, "L_06", "LightAttackPressed", "Attack_LLoLLoL", 1.175f, 41, 11},  // 14
    {14, false, "L_07", "LightAttackPressed", "Attack_LLoLLoLL", 1.185f, 42, 12},  // 15
    {15, false, "L_08", "LightAttackPressed", "Attack_LLoLLoLLL", 1.21f, 43, 13},  // 16
    {9, false, "H_03", "HeavyAttackPressed", "Attack_LLoH", 1.35f, 44, 14},  // 17
    {1, false, "H_06", "HeavyAttackPressed", "Attack_LH", 1.1f, 45, 15},  // 18
    {18, false, "H_07", "HeavyAttackPressed", "Attack_LHH", 1.2f, 46, 16},  // 19
    {18, false, "H_17", "HeavyAttackHold", "Attack_LHhold", 0.0f, 47, 17},  // 20
    {0, false, "H_08", "HeavyAttackPressed", "Attack_H", 1.2f, 0, 0},  // 21
    {21, false, "H_09", "HeavyAttackPressed", "Attack_HH", 1.3f, 49, 19},  // 22
    {22, false, "H_10", "HeavyAttackPressed", "Attack_HHH", 1.35f, 50, 20},  // 23
    {23, false, "H_11", "HeavyAttackPressed", "Attack_HHHH", 1.5f, 51, 21},  // 24
    {22, false, "L_09", "LightAttackPressed", "Attack_HHL", 1.05f, 52, 22},  // 25
    {25, false, "L_02", "LightAttackPressed", "Attack_HHLL", 1.05f, 53, 23},  // 26
    {26, false, "L_03", "LightAttackPressed", "Attack_HHLLL", 1.1f, 54, 24},  // 27
    {27, false, "L_04", "LightAttackPressed", "Attack_HHLLLL", 1.15f, 55, 25},  // 28
    {28, false, "L_05", "LightAttackPressed", "Attack_HHLLLLL", 1.1f, 56, 26},  // 29
    {22, false, "H_09", "Pause", "Attack_HH", 0.0f, 49, 19},  // 30
    {30, false, "H_12", "HeavyAttackPressed", "Attack_HHoH", 1.3f, 57, 27},  // 31
    {31, false, "H_13", "HeavyAttackPressed", "Attack_HHoHH", 1.31f, 58, 28},  // 32
    {32, false, "H_02", "HeavyAttackPressed", "Attack_HHoHHH", 1.32f, 59, 29},  // 33
    {30, false, "L_06", "LightAttackPressed", "Attack_HHoL", 1.265f, 60, 30},  // 34
    {34, false, "L_07", "LightAttackPressed", "Attack_HHoLL", 1.285f, 61, 31},  // 35
    {35, false, "L_08", "LightAttackPressed", "Attack_HHoLLL", 1.3f, 62, 32},  // 36
    {21, false, "L_02", "LightAttackPressed", "Attack_HL", 1.15f, 63, 33},  // 37
    {37, false, "H_12", "HeavyAttackPressed", "Attack_HLH", 1.3f, 64, 34},  // 38
    {38, false, "L_04", "LightAttackPressed", "Attack_HLHL", 1.25f, 65, 35},  // 39
    {21, false, "H_01", "Pause", "Attack_H", 0.0f, 48, 18},  // 40
    {40, false, "H_14", "HeavyAttackPressed", "Attack_HoH", 1.4f, 66, 36},  // 41
    {41, false, "H_14", "Pause", "Attack_HoH", 0.0f, 66, 36},  // 42
    {42, false, "H_03", "HeavyAttackPressed", "Attack_HoHoH", 1.475f, 67, 37},  // 43
    {43, false, "H_03", "Pause", "Attack_HoHoH", 0.0f, 67, 37},  // 44
    {21, false, "H_15", "HeavyAttackHold", "Attack_Hhold", 1.0f, 68, 38},  // 45
    {45, false, "H_14", "HeavyAttackReleased", "Attack_HholdRelease", 1.3f, 68, 38},  // 46
    {0, true, "AL_1", "LightAttackPressed", "Attack_AL", 1.1f, 0, 0},  // 47
    {47, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.15f, 72, 42},  // 48
    {48, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.175f, 73, 43},  // 49
    {49, false, "AL_4", "LightAttackPressed", "Attack_ALLLL", 1.2f, 74, 44},  // 50
    {49, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.75f, 75, 45},  // 51
    {48, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.75f, 75, 45},  // 52
    {47, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.75f, 75, 45},  // 53
    {0, true, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.75f, 0, 0},  // 54
};

// Axe tree: 48 rows with roots at 1, 17, 36 and 45 and bytes from 77 to 108. Rows need not follow
// node order: row 14 holds node 12 and row 16 node 11. The aerial rows 36 to 48 revisit bytes 105
// to 108 in several orders, so the same few bytes unlock light and heavy air paths in any
// sequence.
inline const ComboRowText kAxeComboRows[] = {
    {0, false, "L_01", "LightAttackPressed", "Attack_L", 1.15f, 0, 0},  // 1
    {1, false, "L_02", "LightAttackPressed", "Attack_LL", 1.175f, 77, 1},  // 2
    {2, false, "L_03", "LightAttackPressed", "Attack_LLL", 1.25f, 78, 2},  // 3
    {3, false, "L_04", "LightAttackPressed", "Attack_LLLL", 1.4f, 79, 3},  // 4
    {3, false, "L_07", "HeavyAttackPressed", "Attack_LLLH", 1.6f, 80, 4},  // 5
    {2, false, "L_02", "Pause", "Attack_LL", 0.0f, 77, 1},  // 6
    {6, false, "L_01", "LightAttackPressed", "Attack_LLoL", 1.25f, 81, 5},  // 7
    {7, false, "L_02", "LightAttackPressed", "Attack_LLoLL", 1.275f, 82, 6},  // 8
    {8, false, "L_03", "LightAttackPressed", "Attack_LLoLLL", 1.335f, 83, 7},  // 9
    {9, false, "L_04", "LightAttackPressed", "Attack_LLoLLLL", 1.4f, 84, 8},  // 10
    {9, false, "L_07", "HeavyAttackPressed", "Attack_LLoLLLH", 1.5f, 85, 9},  // 11
    {8, false, "L_02", "Pause", "Attack_LLoLL", 0.0f, 82, 6},  // 12
    {1, false, "L_05", "HeavyAttackPressed", "Attack_LH", 1.25f, 86, 10},  // 13
    {13, false, "L_03", "LightAttackPressed", "Attack_LHL", 1.35f, 88, 12},  // 14
    {14, false, "L_07", "HeavyAttackPressed", "Attack_LHLH", 1.5f, 89, 13},  // 15
    {13, false, "L_06", "HeavyAttackPressed", "Attack_LHH", 1.75f, 87, 11},  // 16
    {0, false, "H_01", "HeavyAttackPressed", "Attack_H", 1.58f, 0, 0},  // 17
    {17, false, "H_02", "HeavyAttackPressed", "Attack_HH", 1.75f, 91, 15},  // 18
    {18, false, "H_03", "HeavyAttackPressed", "Attack_HHH", 1.9f, 92, 16},  // 19
    {18, false, "L_02", "LightAttackPressed", "Attack_HHL", 1.15f, 93, 17},  // 20
    {20, false, "L_03", "LightAttackPressed", "Attack_HHLL", 1.175f, 94, 18},  // 21
    {21, false, "L_04", "LightAttackPressed", "Attack_HHLLL", 1.185f, 95, 19},  // 22
    {21, false, "L_07", "HeavyAttackPressed", "Attack_HHLLH", 1.4f, 96, 20},  // 23
    {18, false, "H_02", "Pause", "Attack_HH", 0.0f, 91, 15},  // 24
    {17, false, "H_08", "LightAttackPressed", "Attack_HL", 1.2f, 97, 21},  // 25
    {25, false, "H_09", "LightAttackHold", "Attack_HLhold", 1.0f, 98, 22},  // 26
    {17, false, "H_01", "Pause", "Attack_H", 0.0f, 90, 14},  // 27
    {27, false, "H_04", "HeavyAttackPressed", "Attack_HoH", 1.8f, 99, 23},  // 28
    {28, false, "H_04", "Pause", "Attack_HoH", 0.0f, 99, 23},  // 29
    {29, false, "H_04", "HeavyAttackPressed", "Attack_HoHoH", 1.95f, 100, 24},  // 30
    {30, false, "H_04", "Pause", "Attack_HoHoH", 0.0f, 100, 24},  // 31
    {31, false, "H_05", "HeavyAttackPressed", "Attack_HoHoHoH", 2.1f, 101, 25},  // 32
    {32, false, "H_05", "Pause", "Attack_HoHoHoH", 0.0f, 101, 25},  // 33
    {17, false, "H_06", "HeavyAttackHold", "Attack_Hhold", 1.0f, 102, 26},  // 34
    {34, false, "H_07", "HeavyAttackReleased", "Attack_HholdRelease", 1.6f, 102, 26},  // 35
    {0, true, "AL_1", "LightAttackPressed", "Attack_AL", 1.35f, 0, 0},  // 36
    {36, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.4f, 106, 30},  // 37
    {37, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.5f, 107, 31},  // 38
    {38, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.9f, 108, 32},  // 39
    {37, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.9f, 108, 32},  // 40
    {40, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.5f, 107, 31},  // 41
    {36, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.9f, 108, 32},  // 42
    {42, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.4f, 106, 30},  // 43
    {43, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.5f, 107, 31},  // 44
    {0, true, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.9f, 0, 0},  // 45
    {45, false, "AL_1", "LightAttackPressed", "Attack_AL", 1.35f, 105, 29},  // 46
    {46, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.4f, 106, 30},  // 47
    {47, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.5f, 107, 31},  // 48
};

// Scythe tree: 64 rows with roots at 1, 21, 46 and 60 and bytes from 110 to 149. Row 11 holds node
// 15 between nodes 9 and 10. Rows 33 to 44 form a long heavy chain in which each Pause repeats the
// byte of the press before it.
inline const ComboRowText kScytheComboRows[] = {
    {0, false, "L_01", "LightAttackPressed", "Attack_L", 1.0f, 0, 0},  // 1
    {1, false, "L_02", "LightAttackPressed", "Attack_LL", 0.975f, 110, 1},  // 2
    {2, false, "L_03", "LightAttackPressed", "Attack_LLL", 0.975f, 111, 2},  // 3
    {3, false, "L_04", "LightAttackPressed", "Attack_LLLL", 1.1f, 112, 3},  // 4
    {4, false, "L_05", "LightAttackPressed", "Attack_LLLLL", 1.05f, 113, 4},  // 5
    {5, false, "L_06", "LightAttackPressed", "Attack_LLLLLL", 1.05f, 114, 5},  // 6
    {6, false, "L_07", "LightAttackPressed", "Attack_LLLLLLL", 1.15f, 115, 6},  // 7
    {6, false, "L_17", "HeavyAttackPressed", "Attack_LLLLLLH", 1.35f, 116, 7},  // 8
    {8, false, "L_18", "HeavyAttackHold", "Attack_LLLLLLHhold", 1.0f, 117, 8},  // 9
    {3, false, "L_16", "HeavyAttackPressed", "Attack_LLLH", 1.4f, 118, 9},  // 10
    {3, false, "L_15", "LightAttackHold", "Attack_LLLhold", 1.3f, 124, 15},  // 11
    {2, false, "L_02", "Pause", "Attack_LL", 0.0f, 110, 1},  // 12
    {12, false, "L_10", "LightAttackPressed", "Attack_LLoL", 1.15f, 119, 10},  // 13
    {13, false, "L_11", "LightAttackPressed", "Attack_LLoLL", 1.2f, 120, 11},  // 14
    {14, false, "L_12", "LightAttackPressed", "Attack_LLoLLL", 1.3f, 121, 12},  // 15
    {15, false, "L_13", "HeavyAttackPressed", "Attack_LLoLLLH", 1.35f, 122, 13},  // 16
    {14, false, "L_11", "Pause", "Attack_LLoLL", 0.0f, 120, 11},  // 17
    {2, false, "L_14", "LightAttackHold", "Attack_LLhold", 1.3f, 123, 14},  // 18
    {1, false, "L_08", "HeavyAttackPressed", "Attack_LH", 1.05f, 125, 16},  // 19
    {19, false, "L_09", "HeavyAttackHold", "Attack_LHhold", 1.0f, 126, 17},  // 20
    {0, false, "H_01", "HeavyAttackPressed", "Attack_H", 1.15f, 0, 0},  // 21
    {21, false, "H_02", "HeavyAttackPressed", "Attack_HH", 1.2f, 128, 19},  // 22
    {22, false, "H_03", "HeavyAttackPressed", "Attack_HHH", 1.25f, 129, 20},  // 23
    {23, false, "H_04", "HeavyAttackPressed", "Attack_HHHH", 1.3f, 130, 21},  // 24
    {24, false, "H_05", "HeavyAttackPressed", "Attack_HHHHH", 1.45f, 131, 22},  // 25
    {22, false, "L_05", "LightAttackPressed", "Attack_LLLLL", 1.1f, 113, 4},  // 26
    {26, false, "L_06", "LightAttackPressed", "Attack_LLLLLL", 1.1f, 114, 5},  // 27
    {27, false, "L_07", "LightAttackPressed", "Attack_LLLLLLL", 1.25f, 115, 6},  // 28
    {27, false, "L_17", "HeavyAttackPressed", "Attack_LLLLLLH", 1.55f, 116, 7},  // 29
    {29, false, "L_18", "HeavyAttackHold", "Attack_LLLLLLHhold", 1.0f, 117, 8},  // 30
    {22, false, "H_02", "Pause", "Attack_HH", 0.0f, 128, 19},  // 31
    {31, false, "H_09", "HeavyAttackPressed", "Attack_HHoH", 1.35f, 143, 34},  // 32
    {21, false, "H_02", "Pause", "Attack_H", 0.0f, 127, 18},  // 33
    {33, false, "H_06", "HeavyAttackPressed", "Attack_HoH", 1.05f, 137, 28},  // 34
    {34, false, "H_06", "Pause", "Attack_HoH", 0.0f, 137, 28},  // 35
    {35, false, "H_07", "HeavyAttackPressed", "Attack_HoHoH", 1.05f, 138, 29},  // 36
    {36, false, "H_07", "Pause", "Attack_HoHoH", 0.0f, 138, 29},  // 37
    {37, false, "H_07", "HeavyAttackPressed", "Attack_HoHoHoH", 1.05f, 139, 30},  // 38
    {38, false, "H_07", "Pause", "Attack_HoHoHoH", 0.0f, 139, 30},  // 39
    {39, false, "H_07", "HeavyAttackPressed", "Attack_HoHoHoHoH", 1.05f, 140, 31},  // 40
    {40, false, "H_07", "Pause", "Attack_HoHoHoHoH", 0.0f, 140, 31},  // 41
    {41, false, "H_07", "HeavyAttackPressed", "Attack_HoHoHoHoHoH", 1.05f, 141, 32},  // 42
    {42, false, "H_07", "Pause", "Attack_HoHoHoHoHoH", 0.0f, 141, 32},  // 43
    {43, false, "H_08", "HeavyAttackPressed", "Attack_HoHoHoHoHoHoH", 1.175f, 142, 33},  // 44
    {21, false, "H_10", "HeavyAttackHold", "Attack_Hhold", 0.85f, 144, 35},  // 45
    {0, true, "AL_1", "LightAttackPressed", "Attack_AL", 1.05f, 0, 0},  // 46
    {46, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.125f, 146, 37},  // 47
    {47, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.15f, 147, 38},  // 48
    {48, false, "AL_4", "LightAttackPressed", "Attack_ALLLL", 1.25f, 148, 39},  // 49
    {49, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.65f, 149, 40},  // 50
    {48, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.65f, 149, 40},  // 51
    {51, false, "AL_4", "LightAttackPressed", "Attack_ALLLL", 1.25f, 148, 39},  // 52
    {47, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.65f, 149, 40},  // 53
    {53, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.15f, 147, 38},  // 54
    {54, false, "AL_4", "LightAttackPressed", "Attack_ALLLL", 1.25f, 148, 39},  // 55
    {46, false, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.65f, 149, 40},  // 56
    {56, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.125f, 146, 37},  // 57
    {57, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.15f, 147, 38},  // 58
    {58, false, "AL_4", "LightAttackPressed", "Attack_ALLLL", 1.25f, 148, 39},  // 59
    {0, true, "AH_1", "HeavyAttackPressed", "Attack_AH", 1.65f, 0, 0},  // 60
    {60, false, "AL_1", "LightAttackPressed", "Attack_AL", 1.05f, 145, 36},  // 61
    {61, false, "AL_2", "LightAttackPressed", "Attack_ALL", 1.125f, 146, 37},  // 62
    {62, false, "AL_3", "LightAttackPressed", "Attack_ALLL", 1.15f, 147, 38},  // 63
    {63, false, "AL_4", "LightAttackPressed", "Attack_ALLLL", 1.25f, 148, 39},  // 64
};

// One weapon's table with its length and the start of its byte range. The three ranges stay apart:
// the sword's highest node, 45, gives 30 + 45 = 75, below the axe's base of 76. The axe's 76 + 32
// = 108 stays below the scythe's base of 109.
struct ComboWeaponText {
  const char* name;
  // Points at one of the tables above; the array carries no end marker, so count alone bounds a
  // walk over it.
  const ComboRowText* rows;
  // 54, 48 and 64 in the entries, each equal to the last row number in its table.
  uint32_t count;
  uint32_t nodeBase;  // a row's byte is nodeBase + its node
};

// In build order.
inline const ComboWeaponText kComboWeaponsText[3] = {
    {"sword", kSwordComboRows, 54, 30},
    {"axe", kAxeComboRows, 48, 76},
    {"scythe", kScytheComboRows, 64, 109},
};
