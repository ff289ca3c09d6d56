// The three weapon combo trees as data: each row names its parent row (0 for a root), the root's
// addCombo flag, the node's name, input, animation state and value, and the progress byte that
// unlocks it (0 for a root). Rows are in creation order, which scripts see as the order of a
// node's next nodes.
#include "action/script/combo_tables.h"

// Each row's input field holds one of the hxComboInput_ values, and this array gives the six text
// names. Rows whose input is hxComboInput_Pause repeat their parent's animation state and unlock
// byte with a value of 0.0f. Sword row 9 is {2, Pause, 1, 0.0f, 31}, a copy of row 2 (Attack_LL,
// state 1, byte 31). It ends a branch, so later presses under it lead to the "o" rows such as row
// 10 Attack_LLoL.
const char* const hxComboInputNames[hxComboInputCount] = {
    "Pause",
    "LightAttackPressed",
    "LightAttackHold",
    "HeavyAttackPressed",
    "HeavyAttackHold",
    "HeavyAttackReleased",
};

// A row's fifth field indexes this array, as the trailing row comments show: state 0 is Attack_L,
// 44 is Attack_AH and 61 is Attack_HoHoHoHoHoHoH. The array has 62 names. Indices 0 to 44 are used
// across the three weapons, and 45 onward were appended for axe and scythe moves. Inserting a name
// anywhere but the end would shift every later index that the row tables rely on. Several rows may
// share one state, e.g. sword rows 51 to 54 all use 44.
const char* const hxComboAnimStateNames[hxComboAnimStateCount] = {
    "Attack_L",
    "Attack_LL",
    "Attack_LLL",
    "Attack_LLLL",
    "Attack_LLLLL",
    "Attack_LLLH",
    "Attack_LLH",
    "Attack_LLHH",
    "Attack_LLoL",
    "Attack_LLoLL",
    "Attack_LLoLLL",
    "Attack_LLoLLoL",
    "Attack_LLoLLoLL",
    "Attack_LLoLLoLLL",
    "Attack_LLoH",
    "Attack_LH",
    "Attack_LHH",
    "Attack_LHhold",
    "Attack_H",
    "Attack_HH",
    "Attack_HHH",
    "Attack_HHHH",
    "Attack_HHL",
    "Attack_HHLL",
    "Attack_HHLLL",
    "Attack_HHLLLL",
    "Attack_HHLLLLL",
    "Attack_HHoH",
    "Attack_HHoHH",
    "Attack_HHoHHH",
    "Attack_HHoL",
    "Attack_HHoLL",
    "Attack_HHoLLL",
    "Attack_HL",
    "Attack_HLH",
    "Attack_HLHL",
    "Attack_HoH",
    "Attack_HoHoH",
    "Attack_Hhold",
    "Attack_HholdRelease",
    "Attack_AL",
    "Attack_ALL",
    "Attack_ALLL",
    "Attack_ALLLL",
    "Attack_AH",
    "Attack_LLoLLLL",
    "Attack_LLoLLLH",
    "Attack_LHL",
    "Attack_LHLH",
    "Attack_HHLLH",
    "Attack_HLhold",
    "Attack_HoHoHoH",
    "Attack_LLLLLL",
    "Attack_LLLLLLL",
    "Attack_LLLLLLH",
    "Attack_LLLLLLHhold",
    "Attack_LLLhold",
    "Attack_LLhold",
    "Attack_HHHHH",
    "Attack_HoHoHoHoH",
    "Attack_HoHoHoHoHoH",
    "Attack_HoHoHoHoHoHoH",
};

// The sword has 54 rows and four roots: row 1 (L), row 21 (H), row 47 (AL) and row 54 (AH). Only
// the two A roots set addCombo. Every parent number is lower than its own row's, so each parent is
// created before its children. The node name is not unique and need not match the animation: row
// 26 is "L_02" playing state 23, Attack_HHLL. Unlock bytes lie between 31 and 75. Rows that carry
// the same byte share it, such as the hold and release pair 45 and 46 (both 68) or the three AH
// finishers 51 to 53 (all 75).
const hxComboRow hxComboSwordRows[hxComboSwordRowCount] = {
    {0, false, "L_01", hxComboInput_LightAttackPressed, 0, 1.0f, 0},  // 1 Attack_L
    {1, false, "L_02", hxComboInput_LightAttackPressed, 1, 1.025f, 31},  // 2 Attack_LL
    {2, false, "L_03", hxComboInput_LightAttackPressed, 2, 1.03f, 32},  // 3 Attack_LLL
    {3, false, "L_04", hxComboInput_LightAttackPressed, 3, 1.05f, 33},  // 4 Attack_LLLL
    {4, false, "L_05", hxComboInput_LightAttackPressed, 4, 1.075f, 34},  // 5 Attack_LLLLL
    {3, false, "H_01", hxComboInput_HeavyAttackPressed, 5, 1.4f, 35},  // 6 Attack_LLLH
    {2, false, "H_04", hxComboInput_HeavyAttackPressed, 6, 1.34f, 36},  // 7 Attack_LLH
    {7, false, "H_05", hxComboInput_HeavyAttackPressed, 7, 1.375f, 37},  // 8 Attack_LLHH
    {2, false, "L_02", hxComboInput_Pause, 1, 0.0f, 31},  // 9 Attack_LL
    {9, false, "L_06", hxComboInput_LightAttackPressed, 8, 1.175f, 38},  // 10 Attack_LLoL
    {10, false, "L_07", hxComboInput_LightAttackPressed, 9, 1.185f, 39},  // 11 Attack_LLoLL
    {11, false, "L_08", hxComboInput_LightAttackPressed, 10, 1.21f, 40},  // 12 Attack_LLoLLL
    {11, false, "L_07", hxComboInput_Pause, 9, 0.0f, 39},  // 13 Attack_LLoLL
    {13, false, "L_06", hxComboInput_LightAttackPressed, 11, 1.175f, 41},  // 14 Attack_LLoLLoL
    {14, false, "L_07", hxComboInput_LightAttackPressed, 12, 1.185f, 42},  // 15 Attack_LLoLLoLL
    {15, false, "L_08", hxComboInput_LightAttackPressed, 13, 1.21f, 43},  // 16 Attack_LLoLLoLLL
    {9, false, "H_03", hxComboInput_HeavyAttackPressed, 14, 1.35f, 44},  // 17 Attack_LLoH
    {1, false, "H_06", hxComboInput_HeavyAttackPressed, 15, 1.1f, 45},  // 18 Attack_LH
    {18, false, "H_07", hxComboInput_HeavyAttackPressed, 16, 1.2f, 46},  // 19 Attack_LHH
    {18, false, "H_17", hxComboInput_HeavyAttackHold, 17, 0.0f, 47},  // 20 Attack_LHhold
    {0, false, "H_08", hxComboInput_HeavyAttackPressed, 18, 1.2f, 0},  // 21 Attack_H
    {21, false, "H_09", hxComboInput_HeavyAttackPressed, 19, 1.3f, 49},  // 22 Attack_HH
    {22, false, "H_10", hxComboInput_HeavyAttackPressed, 20, 1.35f, 50},  // 23 Attack_HHH
    {23, false, "H_11", hxComboInput_HeavyAttackPressed, 21, 1.5f, 51},  // 24 Attack_HHHH
    {22, false, "L_09", hxComboInput_LightAttackPressed, 22, 1.05f, 52},  // 25 Attack_HHL
    {25, false, "L_02", hxComboInput_LightAttackPressed, 23, 1.05f, 53},  // 26 Attack_HHLL
    {26, false, "L_03", hxComboInput_LightAttackPressed, 24, 1.1f, 54},  // 27 Attack_HHLLL
    {27, false, "L_04", hxComboInput_LightAttackPressed, 25, 1.15f, 55},  // 28 Attack_HHLLLL
    {28, false, "L_05", hxComboInput_LightAttackPressed, 26, 1.1f, 56},  // 29 Attack_HHLLLLL
    {22, false, "H_09", hxComboInput_Pause, 19, 0.0f, 49},  // 30 Attack_HH
    {30, false, "H_12", hxComboInput_HeavyAttackPressed, 27, 1.3f, 57},  // 31 Attack_HHoH
    {31, false, "H_13", hxComboInput_HeavyAttackPressed, 28, 1.31f, 58},  // 32 Attack_HHoHH
    {32, false, "H_02", hxComboInput_HeavyAttackPressed, 29, 1.32f, 59},  // 33 Attack_HHoHHH
    {30, false, "L_06", hxComboInput_LightAttackPressed, 30, 1.265f, 60},  // 34 Attack_HHoL
    {34, false, "L_07", hxComboInput_LightAttackPressed, 31, 1.285f, 61},  // 35 Attack_HHoLL
    {35, false, "L_08", hxComboInput_LightAttackPressed, 32, 1.3f, 62},  // 36 Attack_HHoLLL
    {21, false, "L_02", hxComboInput_LightAttackPressed, 33, 1.15f, 63},  // 37 Attack_HL
    {37, false, "H_12", hxComboInput_HeavyAttackPressed, 34, 1.3f, 64},  // 38 Attack_HLH
    {38, false, "L_04", hxComboInput_LightAttackPressed, 35, 1.25f, 65},  // 39 Attack_HLHL
    {21, false, "H_01", hxComboInput_Pause, 18, 0.0f, 48},  // 40 Attack_H
    {40, false, "H_14", hxComboInput_HeavyAttackPressed, 36, 1.4f, 66},  // 41 Attack_HoH
    {41, false, "H_14", hxComboInput_Pause, 36, 0.0f, 66},  // 42 Attack_HoH
    {42, false, "H_03", hxComboInput_HeavyAttackPressed, 37, 1.475f, 67},  // 43 Attack_HoHoH
    {43, false, "H_03", hxComboInput_Pause, 37, 0.0f, 67},  // 44 Attack_HoHoH
    {21, false, "H_15", hxComboInput_HeavyAttackHold, 38, 1.0f, 68},  // 45 Attack_Hhold
    {45, false, "H_14", hxComboInput_HeavyAttackReleased, 39, 1.3f, 68},  // 46 Attack_HholdRelease
    {0, true, "AL_1", hxComboInput_LightAttackPressed, 40, 1.1f, 0},  // 47 Attack_AL
    {47, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.15f, 72},  // 48 Attack_ALL
    {48, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.175f, 73},  // 49 Attack_ALLL
    {49, false, "AL_4", hxComboInput_LightAttackPressed, 43, 1.2f, 74},  // 50 Attack_ALLLL
    {49, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.75f, 75},  // 51 Attack_AH
    {48, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.75f, 75},  // 52 Attack_AH
    {47, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.75f, 75},  // 53 Attack_AH
    {0, true, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.75f, 0},  // 54 Attack_AH
};

// The axe has 48 rows, with roots 1, 17, 36 and 45 (the last two with addCombo set) and unlock
// bytes from 77 to 108. The byte ranges of the three weapons do not overlap. Its aerial tree
// repeats moves under several parents. AL_3 with byte 107 appears as rows 38, 41, 44 and 48, and
// AH_1 with byte 108 appears as rows 39, 40 and 42, so one byte opens every copy of a move at
// once. Rows 10 and 11 use states 45 and 46, the names appended after the shared block.
const hxComboRow hxComboAxeRows[hxComboAxeRowCount] = {
    {0, false, "L_01", hxComboInput_LightAttackPressed, 0, 1.15f, 0},  // 1 Attack_L
    {1, false, "L_02", hxComboInput_LightAttackPressed, 1, 1.175f, 77},  // 2 Attack_LL
    {2, false, "L_03", hxComboInput_LightAttackPressed, 2, 1.25f, 78},  // 3 Attack_LLL
    {3, false, "L_04", hxComboInput_LightAttackPressed, 3, 1.4f, 79},  // 4 Attack_LLLL
    {3, false, "L_07", hxComboInput_HeavyAttackPressed, 5, 1.6f, 80},  // 5 Attack_LLLH
    {2, false, "L_02", hxComboInput_Pause, 1, 0.0f, 77},  // 6 Attack_LL
    {6, false, "L_01", hxComboInput_LightAttackPressed, 8, 1.25f, 81},  // 7 Attack_LLoL
    {7, false, "L_02", hxComboInput_LightAttackPressed, 9, 1.275f, 82},  // 8 Attack_LLoLL
    {8, false, "L_03", hxComboInput_LightAttackPressed, 10, 1.335f, 83},  // 9 Attack_LLoLLL
    {9, false, "L_04", hxComboInput_LightAttackPressed, 45, 1.4f, 84},  // 10 Attack_LLoLLLL
    {9, false, "L_07", hxComboInput_HeavyAttackPressed, 46, 1.5f, 85},  // 11 Attack_LLoLLLH
    {8, false, "L_02", hxComboInput_Pause, 9, 0.0f, 82},  // 12 Attack_LLoLL
    {1, false, "L_05", hxComboInput_HeavyAttackPressed, 15, 1.25f, 86},  // 13 Attack_LH
    {13, false, "L_03", hxComboInput_LightAttackPressed, 47, 1.35f, 88},  // 14 Attack_LHL
    {14, false, "L_07", hxComboInput_HeavyAttackPressed, 48, 1.5f, 89},  // 15 Attack_LHLH
    {13, false, "L_06", hxComboInput_HeavyAttackPressed, 16, 1.75f, 87},  // 16 Attack_LHH
    {0, false, "H_01", hxComboInput_HeavyAttackPressed, 18, 1.58f, 0},  // 17 Attack_H
    {17, false, "H_02", hxComboInput_HeavyAttackPressed, 19, 1.75f, 91},  // 18 Attack_HH
    {18, false, "H_03", hxComboInput_HeavyAttackPressed, 20, 1.9f, 92},  // 19 Attack_HHH
    {18, false, "L_02", hxComboInput_LightAttackPressed, 22, 1.15f, 93},  // 20 Attack_HHL
    {20, false, "L_03", hxComboInput_LightAttackPressed, 23, 1.175f, 94},  // 21 Attack_HHLL
    {21, false, "L_04", hxComboInput_LightAttackPressed, 24, 1.185f, 95},  // 22 Attack_HHLLL
    {21, false, "L_07", hxComboInput_HeavyAttackPressed, 49, 1.4f, 96},  // 23 Attack_HHLLH
    {18, false, "H_02", hxComboInput_Pause, 19, 0.0f, 91},  // 24 Attack_HH
    {17, false, "H_08", hxComboInput_LightAttackPressed, 33, 1.2f, 97},  // 25 Attack_HL
    {25, false, "H_09", hxComboInput_LightAttackHold, 50, 1.0f, 98},  // 26 Attack_HLhold
    {17, false, "H_01", hxComboInput_Pause, 18, 0.0f, 90},  // 27 Attack_H
    {27, false, "H_04", hxComboInput_HeavyAttackPressed, 36, 1.8f, 99},  // 28 Attack_HoH
    {28, false, "H_04", hxComboInput_Pause, 36, 0.0f, 99},  // 29 Attack_HoH
    {29, false, "H_04", hxComboInput_HeavyAttackPressed, 37, 1.95f, 100},  // 30 Attack_HoHoH
    {30, false, "H_04", hxComboInput_Pause, 37, 0.0f, 100},  // 31 Attack_HoHoH
    {31, false, "H_05", hxComboInput_HeavyAttackPressed, 51, 2.1f, 101},  // 32 Attack_HoHoHoH
    {32, false, "H_05", hxComboInput_Pause, 51, 0.0f, 101},  // 33 Attack_HoHoHoH
    {17, false, "H_06", hxComboInput_HeavyAttackHold, 38, 1.0f, 102},  // 34 Attack_Hhold
    {34, false, "H_07", hxComboInput_HeavyAttackReleased, 39, 1.6f, 102},  // 35 Attack_HholdRelease
    {0, true, "AL_1", hxComboInput_LightAttackPressed, 40, 1.35f, 0},  // 36 Attack_AL
    {36, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.4f, 106},  // 37 Attack_ALL
    {37, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.5f, 107},  // 38 Attack_ALLL
    {38, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.9f, 108},  // 39 Attack_AH
    {37, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.9f, 108},  // 40 Attack_AH
    {40, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.5f, 107},  // 41 Attack_ALLL
    {36, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.9f, 108},  // 42 Attack_AH
    {42, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.4f, 106},  // 43 Attack_ALL
    {43, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.5f, 107},  // 44 Attack_ALLL
    {0, true, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.9f, 0},  // 45 Attack_AH
    {45, false, "AL_1", hxComboInput_LightAttackPressed, 40, 1.35f, 105},  // 46 Attack_AL
    {46, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.4f, 106},  // 47 Attack_ALL
    {47, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.5f, 107},  // 48 Attack_ALLL
};

// The scythe has 64 rows, with roots 1, 21, 46 and 60 (the last two with addCombo set) and unlock
// bytes from 110 to 149. Some rows reuse light-chain states and bytes under the heavy branch. Row
// 26 hangs under row 22 (Attack_HH) yet plays state 4 with byte 113, the same as row 5
// Attack_LLLLL. It then continues through rows 27 to 30 with the same bytes as rows 6 to 9. Only
// the values differ (e.g. 1.1f here against 1.05f at row 5). The long HoH chain alternates a press
// row and a Pause row down to row 44.
const hxComboRow hxComboScytheRows[hxComboScytheRowCount] = {
    {0, false, "L_01", hxComboInput_LightAttackPressed, 0, 1.0f, 0},  // 1 Attack_L
    {1, false, "L_02", hxComboInput_LightAttackPressed, 1, 0.975f, 110},  // 2 Attack_LL
    {2, false, "L_03", hxComboInput_LightAttackPressed, 2, 0.975f, 111},  // 3 Attack_LLL
    {3, false, "L_04", hxComboInput_LightAttackPressed, 3, 1.1f, 112},  // 4 Attack_LLLL
    {4, false, "L_05", hxComboInput_LightAttackPressed, 4, 1.05f, 113},  // 5 Attack_LLLLL
    {5, false, "L_06", hxComboInput_LightAttackPressed, 52, 1.05f, 114},  // 6 Attack_LLLLLL
    {6, false, "L_07", hxComboInput_LightAttackPressed, 53, 1.15f, 115},  // 7 Attack_LLLLLLL
    {6, false, "L_17", hxComboInput_HeavyAttackPressed, 54, 1.35f, 116},  // 8 Attack_LLLLLLH
    {8, false, "L_18", hxComboInput_HeavyAttackHold, 55, 1.0f, 117},  // 9 Attack_LLLLLLHhold
    {3, false, "L_16", hxComboInput_HeavyAttackPressed, 5, 1.4f, 118},  // 10 Attack_LLLH
    {3, false, "L_15", hxComboInput_LightAttackHold, 56, 1.3f, 124},  // 11 Attack_LLLhold
    {2, false, "L_02", hxComboInput_Pause, 1, 0.0f, 110},  // 12 Attack_LL
    {12, false, "L_10", hxComboInput_LightAttackPressed, 8, 1.15f, 119},  // 13 Attack_LLoL
    {13, false, "L_11", hxComboInput_LightAttackPressed, 9, 1.2f, 120},  // 14 Attack_LLoLL
    {14, false, "L_12", hxComboInput_LightAttackPressed, 10, 1.3f, 121},  // 15 Attack_LLoLLL
    {15, false, "L_13", hxComboInput_HeavyAttackPressed, 46, 1.35f, 122},  // 16 Attack_LLoLLLH
    {14, false, "L_11", hxComboInput_Pause, 9, 0.0f, 120},  // 17 Attack_LLoLL
    {2, false, "L_14", hxComboInput_LightAttackHold, 57, 1.3f, 123},  // 18 Attack_LLhold
    {1, false, "L_08", hxComboInput_HeavyAttackPressed, 15, 1.05f, 125},  // 19 Attack_LH
    {19, false, "L_09", hxComboInput_HeavyAttackHold, 17, 1.0f, 126},  // 20 Attack_LHhold
    {0, false, "H_01", hxComboInput_HeavyAttackPressed, 18, 1.15f, 0},  // 21 Attack_H
    {21, false, "H_02", hxComboInput_HeavyAttackPressed, 19, 1.2f, 128},  // 22 Attack_HH
    {22, false, "H_03", hxComboInput_HeavyAttackPressed, 20, 1.25f, 129},  // 23 Attack_HHH
    {23, false, "H_04", hxComboInput_HeavyAttackPressed, 21, 1.3f, 130},  // 24 Attack_HHHH
    {24, false, "H_05", hxComboInput_HeavyAttackPressed, 58, 1.45f, 131},  // 25 Attack_HHHHH
    {22, false, "L_05", hxComboInput_LightAttackPressed, 4, 1.1f, 113},  // 26 Attack_LLLLL
    {26, false, "L_06", hxComboInput_LightAttackPressed, 52, 1.1f, 114},  // 27 Attack_LLLLLL
    {27, false, "L_07", hxComboInput_LightAttackPressed, 53, 1.25f, 115},  // 28 Attack_LLLLLLL
    {27, false, "L_17", hxComboInput_HeavyAttackPressed, 54, 1.55f, 116},  // 29 Attack_LLLLLLH
    {29, false, "L_18", hxComboInput_HeavyAttackHold, 55, 1.0f, 117},  // 30 Attack_LLLLLLHhold
    {22, false, "H_02", hxComboInput_Pause, 19, 0.0f, 128},  // 31 Attack_HH
    {31, false, "H_09", hxComboInput_HeavyAttackPressed, 27, 1.35f, 143},  // 32 Attack_HHoH
    {21, false, "H_02", hxComboInput_Pause, 18, 0.0f, 127},  // 33 Attack_H
    {33, false, "H_06", hxComboInput_HeavyAttackPressed, 36, 1.05f, 137},  // 34 Attack_HoH
    {34, false, "H_06", hxComboInput_Pause, 36, 0.0f, 137},  // 35 Attack_HoH
    {35, false, "H_07", hxComboInput_HeavyAttackPressed, 37, 1.05f, 138},  // 36 Attack_HoHoH
    {36, false, "H_07", hxComboInput_Pause, 37, 0.0f, 138},  // 37 Attack_HoHoH
    {37, false, "H_07", hxComboInput_HeavyAttackPressed, 51, 1.05f, 139},  // 38 Attack_HoHoHoH
    {38, false, "H_07", hxComboInput_Pause, 51, 0.0f, 139},  // 39 Attack_HoHoHoH
    {39, false, "H_07", hxComboInput_HeavyAttackPressed, 59, 1.05f, 140},  // 40 Attack_HoHoHoHoH
    {40, false, "H_07", hxComboInput_Pause, 59, 0.0f, 140},  // 41 Attack_HoHoHoHoH
    {41, false, "H_07", hxComboInput_HeavyAttackPressed, 60, 1.05f, 141},  // 42 Attack_HoHoHoHoHoH
    {42, false, "H_07", hxComboInput_Pause, 60, 0.0f, 141},  // 43 Attack_HoHoHoHoHoH
    {43, false, "H_08", hxComboInput_HeavyAttackPressed, 61, 1.175f, 142},  // 44 Attack_HoHoHoHoHoHoH
    {21, false, "H_10", hxComboInput_HeavyAttackHold, 38, 0.85f, 144},  // 45 Attack_Hhold
    {0, true, "AL_1", hxComboInput_LightAttackPressed, 40, 1.05f, 0},  // 46 Attack_AL
    {46, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.125f, 146},  // 47 Attack_ALL
    {47, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.15f, 147},  // 48 Attack_ALLL
    {48, false, "AL_4", hxComboInput_LightAttackPressed, 43, 1.25f, 148},  // 49 Attack_ALLLL
    {49, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.65f, 149},  // 50 Attack_AH
    {48, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.65f, 149},  // 51 Attack_AH
    {51, false, "AL_4", hxComboInput_LightAttackPressed, 43, 1.25f, 148},  // 52 Attack_ALLLL
    {47, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.65f, 149},  // 53 Attack_AH
    {53, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.15f, 147},  // 54 Attack_ALLL
    {54, false, "AL_4", hxComboInput_LightAttackPressed, 43, 1.25f, 148},  // 55 Attack_ALLLL
    {46, false, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.65f, 149},  // 56 Attack_AH
    {56, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.125f, 146},  // 57 Attack_ALL
    {57, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.15f, 147},  // 58 Attack_ALLL
    {58, false, "AL_4", hxComboInput_LightAttackPressed, 43, 1.25f, 148},  // 59 Attack_ALLLL
    {0, true, "AH_1", hxComboInput_HeavyAttackPressed, 44, 1.65f, 0},  // 60 Attack_AH
    {60, false, "AL_1", hxComboInput_LightAttackPressed, 40, 1.05f, 145},  // 61 Attack_AL
    {61, false, "AL_2", hxComboInput_LightAttackPressed, 41, 1.125f, 146},  // 62 Attack_ALL
    {62, false, "AL_3", hxComboInput_LightAttackPressed, 42, 1.15f, 147},  // 63 Attack_ALLL
    {63, false, "AL_4", hxComboInput_LightAttackPressed, 43, 1.25f, 148},  // 64 Attack_ALLLL
};

// The position in this array is the weapon index: 0 for sword, 1 for axe and 2 for scythe. Each
// entry pairs a row array with its count constant, and each array was declared with that same
// constant. An initializer list longer than the count fails to compile. A shorter one leaves the
// trailing rows zero-filled, and those would read as roots with parent 0, a null name and unlock
// byte 0.
const hxComboTable hxComboTables[hxComboWeaponCount] = {
    {hxComboSwordRows, hxComboSwordRowCount},
    {hxComboAxeRows, hxComboAxeRowCount},
    {hxComboScytheRows, hxComboScytheRowCount},
};
