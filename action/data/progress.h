// The player's saved progress as the game holds it in memory and as game.sav stores it: the
// progress block, the per-area records, and the crystals-and-records block that the combat
// state copies whole. Plain little-endian records, byte for byte the payload's layout, so a
// payload is copied in and out with memcpy. Screens read them without any game header: this
// header includes nothing of the game. Whoever owns a block owns its memory; no locks.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t hxAreaSlotCount = 10;     // combat areas over the three chapters
constexpr uint32_t hxDifficultyCount = 5;
constexpr uint32_t hxAreaRecordCount = hxDifficultyCount * hxAreaSlotCount;  // index = difficulty * 10 + slot
constexpr uint32_t hxSegmentGradeCount = 16;
constexpr int32_t hxGradeNone = 6;           // grades 0..5, 0 the best
constexpr uint32_t hxSkillCount = 6;
constexpr uint32_t hxShopItemCount = 8;
constexpr uint32_t hxCostumeCount = 4;
constexpr uint32_t hxSwordNodeCount = 46;
constexpr uint32_t hxAxeNodeCount = 33;
constexpr uint32_t hxScytheNodeCount = 41;
constexpr int32_t hxMaxSouls = 999999999;
constexpr uint8_t hxDifficultiesOfferedAtFirst = 2;  // a new game's byte 13; level ends raise it to 3 and 4
// How many of each shop item the player may own (the shop's rule, and the range a save's item
// counts must lie in); separate from the price's doubling limit.
inline constexpr uint32_t hxUpgradeItemMaxCount[hxShopItemCount] = {8, 4, 2, 8, 4, 2, 2, 2};

enum hxDifficulty : int32_t {
  Difficulty_Easy = 0,
  Difficulty_Normal = 1,
  Difficulty_Hard = 2,
  Difficulty_Extreme = 3,
  Difficulty_Perfect = 4,
};

enum hxCostume : uint32_t {
  Costume_KnightArmour = 0,
  Costume_VillagerCostume = 1,
  Costume_WitchCostume = 2,
  Costume_DemonArmour = 3,
};

enum hxSkill : uint32_t {
  Skill_EnemyStep = 0,
  Skill_Dash = 1,
  Skill_AirDodge = 2,
  Skill_AirDodge2 = 3,
  Skill_CombatFocus = 4,
  Skill_DoubleJump = 5,
};

// What the player has earned and bought; a byte counts as set when it is non-zero.
struct hxPlayerProgress {
  int32_t souls;                 // 0..999999999
  uint8_t canUseMagic;           // the ancient witch heart gives MP
  uint8_t canUseAxe;
  uint8_t canUseScythe;
  uint8_t newCostume;            // a level end made a costume available; the shop shows it
  uint8_t allBestGrade;          // every area of a difficulty at grade 0: fast-forward
  uint8_t allGradeOne;           // every area of a difficulty at grade 1 or better: slow motion
  uint8_t extraHpSlots;          // from hero crystals
  uint8_t extraMpSlots;          // from witch crystals
  uint8_t costume;               // hxCostume
  uint8_t difficultiesOffered;   // by a new game
  uint8_t areasReached;          // raised by level ends to the next area's slot + 1; never lowered
  uint8_t kept;                  // loaded and saved as it is; nothing reads it
  uint8_t skills[hxSkillCount];  // by hxSkill
  uint8_t itemCounts[hxShopItemCount];  // items 6 and 7 add HP and MP slots
  uint8_t swordNodes[hxSwordNodeCount];    // combo-node unlocks
  uint8_t axeNodes[hxAxeNodeCount];
  uint8_t scytheNodes[hxScytheNodeCount];
  uint8_t costumesAvailable[hxCostumeCount];
  uint8_t padding[2];

  // A fresh game's block: two difficulties, the first costume, the starting combo nodes.
  static void setDefaults(hxPlayerProgress* block);
};

// The best run of one area on one difficulty.
struct hxAreaRecord {
  float longestCombo;
  float damageTaken;  // lower is better
  float timeTaken;
  uint32_t deaths;
  int32_t noItem;     // 1 when the run used no item
  int32_t grade;      // 0..5, hxGradeNone for none
  uint8_t segmentGrades[hxSegmentGradeCount];  // the level's areas in order, 0..5 or 6

  // Zero values, grade and every segment grade hxGradeNone.
  static void setEmpty(hxAreaRecord* record);
};

// Crystals per area slot (0 or 1 each) and the best records.
struct hxCrystalsAndRecords {
  int32_t heroCrystals[hxAreaSlotCount];
  int32_t witchCrystals[hxAreaSlotCount];
  hxAreaRecord records[hxAreaRecordCount];

  // No crystal, every record empty.
  static void setDefaults(hxCrystalsAndRecords* block);
};

static_assert(sizeof(hxPlayerProgress) == 156);
static_assert(offsetof(hxPlayerProgress, souls) == 0);
static_assert(offsetof(hxPlayerProgress, canUseMagic) == 4);
static_assert(offsetof(hxPlayerProgress, canUseAxe) == 5);
static_assert(offsetof(hxPlayerProgress, canUseScythe) == 6);
static_assert(offsetof(hxPlayerProgress, newCostume) == 7);
static_assert(offsetof(hxPlayerProgress, allBestGrade) == 8);
static_assert(offsetof(hxPlayerProgress, allGradeOne) == 9);
static_assert(offsetof(hxPlayerProgress, extraHpSlots) == 10);
static_assert(offsetof(hxPlayerProgress, extraMpSlots) == 11);
static_assert(offsetof(hxPlayerProgress, costume) == 12);
static_assert(offsetof(hxPlayerProgress, difficultiesOffered) == 13);
static_assert(offsetof(hxPlayerProgress, areasReached) == 14);
static_assert(offsetof(hxPlayerProgress, kept) == 15);
static_assert(offsetof(hxPlayerProgress, skills) == 16);
static_assert(offsetof(hxPlayerProgress, itemCounts) == 22);
static_assert(offsetof(hxPlayerProgress, swordNodes) == 30);
static_assert(offsetof(hxPlayerProgress, axeNodes) == 76);
static_assert(offsetof(hxPlayerProgress, scytheNodes) == 109);
static_assert(offsetof(hxPlayerProgress, costumesAvailable) == 150);
static_assert(offsetof(hxPlayerProgress, padding) == 154);

static_assert(sizeof(hxAreaRecord) == 40);
static_assert(offsetof(hxAreaRecord, longestCombo) == 0);
static_assert(offsetof(hxAreaRecord, damageTaken) == 4);
static_assert(offsetof(hxAreaRecord, timeTaken) == 8);
static_assert(offsetof(hxAreaRecord, deaths) == 12);
static_assert(offsetof(hxAreaRecord, noItem) == 16);
static_assert(offsetof(hxAreaRecord, grade) == 20);
static_assert(offsetof(hxAreaRecord, segmentGrades) == 24);

static_assert(sizeof(hxCrystalsAndRecords) == 2080);
static_assert(offsetof(hxCrystalsAndRecords, heroCrystals) == 0);
static_assert(offsetof(hxCrystalsAndRecords, witchCrystals) == 40);
static_assert(offsetof(hxCrystalsAndRecords, records) == 80);
