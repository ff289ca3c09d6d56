// The combat state's scoring rules as plain functions on plain values: area and level scores and
// grades, the souls an area and a level pay, the best-record comparison and the unlocks a level
// end grants from the records. The combat state feeds them its totals and segments; tests call
// them directly. No state, no allocation; any thread.
#pragma once
#include <cstdint>

#include "action/data/progress.h"

struct Vector3;
struct hxScriptObject;

constexpr uint32_t hxCombatGradeCount = 6;
constexpr uint32_t hxCombatSoulCap = uint32_t(hxMaxSouls);

// The first grade 0..5 whose threshold the score meets; 5 when none does (a NaN score).
int32_t hxCombatGradeOf(float score);
// 2 − clamp(duration ÷ parTime, 1, 2): 1 at or under par, 0 at twice the par or more. 0 ÷ 0
// counts as a ratio of 2 (no time score).
float hxCombatTimeFactor(float duration, float parTime);
// min(maxCombo ÷ target, 1); 0 ÷ 0 counts as 0 (no combo score).
float hxCombatComboFactor(float maxCombo, float target);
// The target a difficulty plays an area's combo target at: 1.0 on the perfect difficulty.
float hxCombatComboTarget(int32_t difficulty, float comboTarget);
// An area's score: time 0.35, combo 0.15, damage 0.5 (none from 50 damage on).
float hxCombatAreaScore(float duration, float parTime, float maxCombo, float target, float damage);

// The four amounts an ended area pays; grade none (6) or out of range pays no grade bonus.
struct hxCombatAreaSouls {
  int32_t gradeBonus, timeSouls, damageSouls, comboSouls;
  int32_t total() const { return gradeBonus + timeSouls + damageSouls + comboSouls; }
};
hxCombatAreaSouls hxCombatAreaSoulsOf(int32_t grade, float duration, float parTime, float maxCombo, float target,
                                      float damage);

// max(0, timeFactor × 0.1 + meanScore × 0.9 − deaths × 0.025).
float hxCombatLevelScore(float duration, float parTime, float meanScore, uint32_t deaths);
// The level's grade: grade 0 needs no item used, no death and every area at grade 0.
int32_t hxCombatLevelGrade(float levelScore, uint32_t noItemUsed, uint32_t deaths, bool anyBelowTop);

// The level's inputs to the chapter souls.
struct hxCombatChapterInput {
  int32_t difficulty;
  float duration, parTime;
  float maxCombo, damage;
  uint32_t deaths, noItemUsed, bossDefeated;
  int32_t grade;      // the level's
  float meanGrade;    // of its areas; 0 without any
};
struct hxCombatChapterSouls {
  int32_t comboSouls, timeSouls, damageSouls, gradeSouls, deathSouls, itemSouls, levelGradeSouls, noDeathSouls,
      bossSouls;
  int32_t total() const {
    return comboSouls + timeSouls + damageSouls + gradeSouls + deathSouls + itemSouls + levelGradeSouls +
           noDeathSouls + bossSouls;
  }
};
hxCombatChapterSouls hxCombatChapterSoulsOf(const hxCombatChapterInput& in);

// souls + amount, clamped to 0..hxCombatSoulCap.
uint32_t hxCombatAddSouls(uint32_t souls, int64_t amount);

// Whether candidate replaces stored: a lower grade, then fewer deaths, then the no-item flag
// gained, then less damage or else a lower sum of the level's segment grades (candidateGradeSum,
// as they are) than the stored entries' (6 counted as 0).
bool hxCombatRecordReplaces(const hxAreaRecord& candidate, int32_t candidateGradeSum, const hxAreaRecord& stored);

// What a level end unlocks, read from every record: the seven new-unlock flags of this level
// end (difficulty 3 and 4, costumes 1–3, fast-forward, slow motion) and two achievements.
struct hxCombatUnlocks {
  int32_t flags[7];
  bool allLevelS;
  bool clearAllDifficulty;
};
// Writes the progress bytes the unlocks set (13, 151–153, 7, 8, 9) and answers the flags.
hxCombatUnlocks hxCombatApplyUnlocks(const hxCrystalsAndRecords& records, hxPlayerProgress* progress);

// ---- calls into the characters' scripts (defined with the GameStateCombat class)
// Protected calls from the combat state into a character's script: object's method with no
// argument and one number result into *out; false (logged, *out untouched) for no object, a
// failed call or a result that is not a number.
bool hxCombatCallNumberMethod(const hxScriptObject* object, const char* method, float* out);
// The drop's "attactToEntity"(handle, position, direction), the vectors as script Vector3s;
// false (logged) for no object, no pool entry or a failed call.
bool hxCombatCallAttach(const hxScriptObject* drop, uint32_t handle, const Vector3& position, const Vector3& direction);
