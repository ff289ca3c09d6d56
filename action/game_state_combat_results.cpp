// The combat state's results: the scoring rules as plain functions, then the state's area and
// level ends, their soul awards, records, unlocks and reports.
#include "action/game_state_combat_results.h"

#include <cmath>

#include "action/data/game_data.h"
#include "action/data/entity_names.h"
#include "action/data/input_actions.h"
#include "action/data/level_table.h"
#include "action/data/steam_stats.h"
#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "action/ui/screen_common.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/steam_player_stat.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"

namespace {

// Minimum score for each grade, best first: grade 0 needs 0.9, grade 5 takes anything from 0.
constexpr float kGradeThresholds[hxCombatGradeCount] = {0.9f, 0.8f, 0.65f, 0.5f, 0.15f, 0.0f};
// Souls per area by area grade, and the chapter's fixed award by level grade.
constexpr int32_t kAreaGradeBonus[hxCombatGradeCount] = {410, 300, 245, 165, 120, 40};
constexpr int32_t kLevelGradeSouls[hxCombatGradeCount] = {15000, 10000, 8000, 6000, 4000, 2000};

// Truncation toward zero as the x86 conversion does it: NaN and out-of-range values give
// INT32_MIN.
int32_t trunc32(float value) {
  // -2147483904 is the next float below INT32_MIN, so every value strictly between the bounds
  // truncates into range.
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// clamp(ratio, 1, 2) in the order min then max; 0 ÷ 0 is 2.
float clampedRatio(float duration, float parTime) {
  if (duration == 0.0f && parTime == 0.0f) return 2.0f;
  // A par time of 0 with a positive duration divides to infinity and clamps to 2.
  const float r = std::fmin(2.0f, duration / parTime);
  return std::fmax(1.0f, r);
}

bool validGrade(int32_t grade) { return grade >= 0 && grade < int32_t(hxCombatGradeCount); }

}  // namespace

// Returns the first grade whose threshold is met: 0.7 gives grade 2; a negative or NaN score
// matches none and gets 5.
int32_t hxCombatGradeOf(float score) {
  for (uint32_t g = 0; g < hxCombatGradeCount; ++g)
    if (score >= kGradeThresholds[g]) return int32_t(g);
  return 5;
}

// Gives 1 at or under par and 0 at twice par or beyond, linear in between: 90 s on a 60 s par
// gives 0.5.
float hxCombatTimeFactor(float duration, float parTime) { return 2.0f - clampedRatio(duration, parTime); }

// The ratio is capped at 1; 0 over 0 gives 0, while a positive combo with target 0 divides to
// infinity and caps at 1.
float hxCombatComboFactor(float maxCombo, float target) {
  if (maxCombo == 0.0f && target == 0.0f) return 0.0f;
  return std::fmin(maxCombo / target, 1.0f);
}

// On Perfect, a combo of one meets the target.
float hxCombatComboTarget(int32_t difficulty, float comboTarget) {
  return difficulty == Difficulty_Perfect ? 1.0f : comboTarget;
}

// Weights are time 0.35, combo 0.15 and damage 0.5, and damage scores nothing from 50 on. On par
// with half the combo target and 10 damage, the score is 0.35 + 0.075 + 0.4 = 0.825, which is
// grade 1.
float hxCombatAreaScore(float duration, float parTime, float maxCombo, float target, float damage) {
  return hxCombatTimeFactor(duration, parTime) * 0.35f + hxCombatComboFactor(maxCombo, target) * 0.15f +
         (1.0f - std::fmin(damage / 50.0f, 1.0f)) * 0.5f;
}

hxCombatAreaSouls hxCombatAreaSoulsOf(int32_t grade, float duration, float parTime, float maxCombo, float target,
                                      float damage) {
  hxCombatAreaSouls s{};
  if (!validGrade(grade)) return s;  // an area that has not ended pays nothing
  s.gradeBonus = kAreaGradeBonus[grade];
  // Each part pays up to 30. For the example above: grade bonus 300, time 30, damage trunc(65 * 30
  // / 75) = 26, combo 15.
  s.timeSouls = trunc32(hxCombatTimeFactor(duration, parTime) * 30.0f);
  s.damageSouls = trunc32(std::fmax(75.0f - damage, 0.0f) * 30.0f / 75.0f);
  s.comboSouls = trunc32(hxCombatComboFactor(maxCombo, target) * 30.0f);
  return s;
}

// Mixes 10% time factor with 90% mean area score, subtracts 0.025 per death and floors at 0.
float hxCombatLevelScore(float duration, float parTime, float meanScore, uint32_t deaths) {
  const float score =
      hxCombatTimeFactor(duration, parTime) * 0.1f + meanScore * 0.9f - float(deaths) * 0.025f;
  return std::fmax(0.0f, score);
}

int32_t hxCombatLevelGrade(float levelScore, uint32_t noItemUsed, uint32_t deaths, bool anyBelowTop) {
  const int32_t g = hxCombatGradeOf(levelScore);
  // Grade 0 is kept only with no item used, no deaths and every area at grade 0; otherwise it
  // drops to 1.
  if (g == 0 && (noItemUsed == 0 || deaths != 0 || anyBelowTop)) return 1;
  return g;
}

hxCombatChapterSouls hxCombatChapterSoulsOf(const hxCombatChapterInput& in) {
  hxCombatChapterSouls s{};
  float combo = in.maxCombo;
  // On Perfect any combo counts as 25, which at 40 souls a hit already passes the 500 cap.
  if (in.difficulty == Difficulty_Perfect) combo = in.maxCombo > 0.0f ? 25.0f : 0.0f;
  const int32_t comboSouls = trunc32(combo * 40.0f);
  s.comboSouls = comboSouls < 500 ? comboSouls : 500;
  s.timeSouls = trunc32(hxCombatTimeFactor(in.duration, in.parTime) * 500.0f);
  // Damage is truncated before the multiply, so 40.5 damage pays trunc(59.5) * 5 = 295; 100 or
  // more pays nothing.
  s.damageSouls = trunc32(std::fmax(100.0f - in.damage, 0.0f)) * 5;
  // A mean area grade of 0 pays 500, and grade 5 pays nothing.
  s.gradeSouls = trunc32((1.0f - in.meanGrade / 5.0f) * 500.0f);
  // A clean run pays 500, each death takes 100 off, and five or more deaths pay nothing.
  s.deathSouls = in.deaths < 5 ? int32_t(5 - in.deaths) * 100 : 0;
  // Paid as a multiple of the flag's value: 1 pays 2000 here and 5000 for the boss.
  s.itemSouls = int32_t(in.noItemUsed * 2000u);
  s.levelGradeSouls = validGrade(in.grade) ? kLevelGradeSouls[in.grade] : 0;
  s.noDeathSouls = in.deaths == 0 ? 3000 : 0;
  s.bossSouls = int32_t(in.bossDefeated * 5000u);
  return s;
}

uint32_t hxCombatAddSouls(uint32_t souls, int64_t amount) {
  // Summed in 64 bits so a negative amount or a large total cannot wrap; the result is clamped to
  // [0, hxCombatSoulCap].
  const int64_t sum = int64_t(souls) + amount;
  if (sum < 0) return 0;
  return sum > int64_t(hxCombatSoulCap) ? hxCombatSoulCap : uint32_t(sum);
}

bool hxCombatRecordReplaces(const hxAreaRecord& candidate, int32_t candidateGradeSum, const hxAreaRecord& stored) {
  // Tests run in order. A lower grade wins, compared unsigned; then fewer deaths; then a no-item
  // run; then lower damage. When damage is not lower, a smaller segment grade sum decides, with
  // stored hxGradeNone slots counting 0.
  if (uint32_t(candidate.grade) != uint32_t(stored.grade)) return uint32_t(candidate.grade) < uint32_t(stored.grade);
  if (candidate.deaths != stored.deaths) return candidate.deaths < stored.deaths;
  if ((candidate.noItem != 0) != (stored.noItem != 0)) return candidate.noItem != 0;
  if (candidate.damageTaken < stored.damageTaken) return true;
  int32_t storedSum = 0;
  for (uint8_t g : stored.segmentGrades) storedSum += g == hxGradeNone ? 0 : g;
  return candidateGradeSum < storedSum;
}

hxCombatUnlocks hxCombatApplyUnlocks(const hxCrystalsAndRecords& records, hxPlayerProgress* progress) {
  hxCombatUnlocks u{};
  const auto recordOf = [&](uint32_t d, uint32_t slot) -> const hxAreaRecord& {
    // Records are laid out by difficulty, hxAreaSlotCount to each.
    return records.records[d * hxAreaSlotCount + slot];
  };
  // A difficulty counts as cleared when every one of its slots holds a grade.
  const auto cleared = [&](uint32_t d) {
    for (uint32_t s = 0; s < hxAreaSlotCount; ++s)
      if (recordOf(d, s).grade == hxGradeNone) return false;
    return true;
  };
  int32_t highest = -1;
  // Scans down from the top difficulty and stops at the first cleared one, so highest is the
  // hardest cleared, or -1.
  for (int32_t d = int32_t(hxDifficultyCount) - 1; d >= 0 && highest < 0; --d)
    if (cleared(uint32_t(d))) highest = d;
  hxPlayerProgress& p = *progress;
  // Each costume is granted once; its flag and newCostume are set only on the first grant.
  const auto grantCostume = [&](uint32_t costume, uint32_t flag) {
    if (p.costumesAvailable[costume] != 0) return;
    p.costumesAvailable[costume] = 1;
    u.flags[flag] = 1;
    p.newCostume = 1;
  };
  // Clearing any difficulty offers a third difficulty and the villager costume. Extreme or above
  // adds a fourth and the witch costume, and Perfect adds the demon armour. These tests rely on
  // the Difficulty values' order.
  if (highest >= 0) {
    if (p.difficultiesOffered <= 2) {
      p.difficultiesOffered = 3;
      u.flags[0] = 1;
    }
    grantCostume(Costume_VillagerCostume, 2);
  }
  if (highest >= Difficulty_Extreme) {
    if (p.difficultiesOffered <= 3) {
      p.difficultiesOffered = 4;
      u.flags[1] = 1;
    }
    grantCostume(Costume_WitchCostume, 3);
  }
  if (highest == Difficulty_Perfect) grantCostume(Costume_DemonArmour, 4);
  // Each flag and its progress bit are set once, the first time some difficulty has every slot at
  // grade 0, or at 0 or 1.
  for (uint32_t d = 0; d < hxDifficultyCount; ++d) {
    bool allTop = true, allHigh = true;
    for (uint32_t s = 0; s < hxAreaSlotCount; ++s) {
      const int32_t g = recordOf(d, s).grade;
      allTop = allTop && g == 0;
      allHigh = allHigh && g >= 0 && g <= 1;  // an empty record (6) fails both
    }
    if (allTop && p.allBestGrade == 0) {
      p.allBestGrade = 1;
      u.flags[5] = 1;
    }
    if (allHigh && p.allGradeOne == 0) {
      p.allGradeOne = 1;
      u.flags[6] = 1;
    }
    // Unlike the flags, this is reported on every call where any difficulty is all grade 0.
    if (allTop) u.allLevelS = true;
  }
  // Tests only whether Perfect has every slot graded.
  u.clearAllDifficulty = cleared(Difficulty_Perfect);
  return u;
}

// ---- the combat state's results

namespace {

// The companion's maximum HP: its attribute tagged 'H', 'P', 0, 0.
constexpr uint32_t kTagCompanionHp = 0x48500000u;

// Until areaEnd sets it the end time is -1, so this is meaningful only for an ended area.
float worldDuration(const hxAreaSegment& segment) { return segment.endTime - segment.startTime; }

hxDistributionSteamPlayerStat* statsOf(const hxGameStateCombat* state) {
  return state->engineSystems ? state->engineSystems->distributionManager : nullptr;
}

// Refills the companion's script HP to the value of its HP attribute; does nothing without a
// script or the attribute.
void healCompanion(hxGameStateCombat* state) {
  hxGameEntity* companion = state->world ? state->world->getDynamicEntity(hxCompanionEntityName) : nullptr;
  hxGameEntityComponent* component = companion ? companion->getComponent(hxFourCC("scpt")) : nullptr;
  hxScriptObject* script = component ? hxScriptComponentInstance(component) : nullptr;
  const hxGameEntityAttribute* hp = companion ? companion->getAttribute(kTagCompanionHp) : nullptr;
  if (script && hp) script->setFloat("HP", hp->data.floats[0]);
}

// The level's segment grades, the first 16, into grades; their count.
int32_t segmentGrades(const hxGameStateCombat* state, int32_t grades[hxSegmentGradeCount]) {
  int32_t n = 0;
  for (const hxAreaSegment& s : state->segments) {
    if (n == int32_t(hxSegmentGradeCount)) break;
    grades[n++] = s.grade;
  }
  return n;
}

void keepBestRecord(hxGameStateCombat* state, int32_t slot, float duration) {
  // A difficulty outside the records table writes nothing.
  if (!state->records || state->difficulty < 0 || state->difficulty >= int32_t(hxDifficultyCount)) return;
  hxAreaRecord& stored = state->records->records[uint32_t(state->difficulty) * hxAreaSlotCount + uint32_t(slot)];
  hxAreaRecord candidate;
  hxAreaRecord::setEmpty(&candidate);
  candidate.longestCombo = state->totals.maxCombo;
  candidate.damageTaken = state->totals.damage;
  candidate.timeTaken = duration;
  candidate.deaths = state->totals.deaths;
  candidate.noItem = int32_t(state->totals.noItemUsed);
  candidate.grade = state->totals.grade;
  // The sum covers every segment while only the first hxSegmentGradeCount grades are stored, so a
  // long level's sum can exceed what its stored grades add up to later.
  int32_t sum = 0;
  uint32_t i = 0;
  for (const hxAreaSegment& s : state->segments) {
    sum += s.grade;
    if (i < hxSegmentGradeCount) candidate.segmentGrades[i++] = uint8_t(s.grade);
  }
  // The stored record is replaced whole, never merged field by field.
  if (hxCombatRecordReplaces(candidate, sum, stored)) stored = candidate;
}

void report(hxGameStateCombat* state, int32_t slot, float duration) {
  hxDistributionSteamPlayerStat* stats = statsOf(state);
  if (!stats) return;
  // Per-area clear achievements are consecutive from Achievement_clearCh_1_1, offset by the slot.
  if (slot >= 0) hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_clearCh_1_1 + uint32_t(slot));
  if (state->totals.deaths == 0)
    hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_clearChWithoutContinue);
  if (state->totals.damage == 0.0f)
    hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_clearChWithoutDamage);
  // Fastest-time scores go up only on Extreme and when not wearing the demon armour, as the
  // truncated duration.
  if (slot >= 0 && state->difficulty == Difficulty_Extreme && state->progress &&
      state->progress->costume != Costume_DemonArmour)
    hxDistributionSteamPlayerStat::uploadLeaderboardScore(stats, Leaderboard_fastestTimeCh_1_1 + uint32_t(slot),
                                                         trunc32(duration));
}

void raiseAreasReached(hxGameStateCombat* state) {
  if (!state->progress || !state->context) return;
  // Walks the following level indices up to 15 to the first with an area slot. It raises
  // areasReached to that slot + 1 if lower, then stops; finding none leaves it unchanged.
  for (int32_t index = state->context->levelIndex + 1; index >= 1 && index <= 15; ++index) {
    const int32_t s = hxGetLevelAreaSlot(index);
    if (s < 0) continue;
    if (state->progress->areasReached < s + 1) state->progress->areasReached = uint8_t(s + 1);
    return;
  }
}

}  // namespace

void hxGameStateCombat::chapterStart(float startTime, float parTime) {
  totals = {0.0f, startTime, -1.0f, 0.0f, 0, 1, 0, parTime, hxGradeNone};
  checkpointTotals = totals;  // a restore before any checkpoint goes back here
  // currentSegment is cleared with the list because it points into it.
  segments.clear();
  currentSegment = nullptr;
}

void hxGameStateCombat::areaStart(float startTime, float parTime, float comboTarget) {
  currentSegment = nullptr;
  // After a failed push currentSegment stays null, so this area's damage, combos and end record
  // nothing.
  if (!segments.pushBack({0.0f, startTime, -1.0f, 0.0f, parTime, comboTarget, 0.0f, hxGradeNone})) {
    hxLogStub("combat: an area cannot be recorded; the segment list cannot grow\n");
  } else {
    currentSegment = &segments[segments.size - 1];
  }
  // On a follow path the music is not restarted for each area.
  if (!hasFollowPath()) hxGameStateAction::startBGM(this);
}

void hxGameStateCombat::areaEnd(float time, int32_t showResult) {
  // An area already ended, or never recorded, is ignored.
  if (!currentSegment) return;
  // Any running combo is closed before the area is scored.
  endCombo();
  hxAreaSegment& s = *currentSegment;
  s.endTime = time;
  const float target = hxCombatComboTarget(difficulty, s.comboTarget);
  s.score = hxCombatAreaScore(worldDuration(s), s.parTime, s.maxCombo, target, s.damage);
  s.grade = hxCombatGradeOf(s.score);
  if (showResult) {
    showLastAreaResult();
    hxAudioManager* audio = engineSystems ? engineSystems->audioManager : nullptr;
    if (audio && areaEndSound && world) hxUIPlaySound(audio, world->audioEmitters, areaEndSound);
  }
  // Cleared so later damage and combos are not charged to the ended area.
  currentSegment = nullptr;
  healCompanion(this);
  if (!hasFollowPath()) bgmFadeDirection = -1.0f;
}

void hxGameStateCombat::showLastAreaResult() {
  if (segments.size == 0) return;
  const hxAreaSegment& s = segments[segments.size - 1];
  const float duration = worldDuration(s);
  const float target = hxCombatComboTarget(difficulty, s.comboTarget);
  const hxCombatAreaSouls paid = hxCombatAreaSoulsOf(s.grade, duration, s.parTime, s.maxCombo, target, s.damage);
  // Souls are paid only here, so an area ended with showResult 0 pays nothing.
  setSouls(hxCombatAddSouls(souls, paid.total()));
  // Damage is shown negated.
  hxHudAreaResult::show(&hud.areaResult, int32_t(segments.size), trunc32(s.maxCombo), trunc32(-s.damage), duration,
                        s.grade, paid.comboSouls, paid.damageSouls, paid.timeSouls, paid.gradeBonus);
  // The player bars stay hidden until hxCombatOnAreaResultClosed brings them back.
  hud.playerBars.alphaTarget = 0.0f;
  if (!hasFollowPath()) bgmFadeDirection = -1.0f;
}

void hxGameStateCombat::chapterEnd(float time, int32_t showResult) {
  // Set first, so from here restart is refused and quitting keeps the records.
  levelEnded = 1;
  endCombo();
  totals.endTime = time;
  const float duration = time - totals.startTime;
  float sum = 0.0f;
  bool anyBelowTop = false;
  for (const hxAreaSegment& s : segments) {
    sum += s.score;
    anyBelowTop = anyBelowTop || s.grade != 0;
  }
  const uint64_t n = segments.size;
  // Divides by at least 1, so a level with no segments has a mean of 0.
  const float meanScore = sum / float(n > 1 ? n : 1);
  const float levelScore = hxCombatLevelScore(duration, totals.parTime, meanScore, totals.deaths);
  // The grade is set before the souls award, which reads totals.grade.
  totals.grade = hxCombatLevelGrade(levelScore, totals.noItemUsed, totals.deaths, anyBelowTop);
  if (showResult) {
    hud.hudAlphaTarget = 0.0f;
    awardChapterSouls();
  } else {
    // Without a result screen the HUD disappears at once and chapter souls are not paid here.
    hud.hudAlpha = hud.hudAlphaTarget = 0.0f;
  }
  // Unlike areaEnd, the music fades here only on a follow path.
  if (hasFollowPath()) bgmFadeDirection = -1.0f;
  const int32_t slot = context ? hxGetLevelAreaSlot(context->levelIndex) : -1;
  // The record is kept before unlocks are applied, so this run's grade counts toward them.
  if (slot >= 0) keepBestRecord(this, slot, duration);
  if (records && progress) {
    const hxCombatUnlocks unlocks = hxCombatApplyUnlocks(*records, progress);
    if (hxGameAction* owner = game())
      for (uint32_t i = 0; i < hxNewUnlockCount; ++i) owner->newUnlocks[i] = unlocks.flags[i];
    if (hxDistributionSteamPlayerStat* stats = statsOf(this)) {
      if (unlocks.allLevelS) hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_allLevelS);
      if (unlocks.clearAllDifficulty)
        hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_clearAllDifficulty);
    }
  }
  report(this, slot, duration);
  if (slot >= 0) raiseAreasReached(this);
  // The results screens run on menu controls.
  actionSet = MenuControls;
  setActionSet(MenuControls);
}

hxCombatChapterSouls hxGameStateCombat::chapterSouls() const {
  float gradeSum = 0.0f;
  // Sums every segment's grade, so a segment never ended adds hxGradeNone.
  for (const hxAreaSegment& s : segments) gradeSum += float(s.grade);
  const uint64_t n = segments.size;
  hxCombatChapterInput in{};
  in.difficulty = difficulty;
  in.duration = totals.endTime - totals.startTime;
  in.parTime = totals.parTime;
  in.maxCombo = totals.maxCombo;
  in.damage = totals.damage;
  in.deaths = totals.deaths;
  in.noItemUsed = totals.noItemUsed;
  in.bossDefeated = totals.bossDefeated;
  in.grade = totals.grade;
  in.meanGrade = gradeSum / float(n > 1 ? n : 1);
  return hxCombatChapterSoulsOf(in);
}

bool hxGameStateCombat::payChapterSouls(hxCombatChapterSouls* paid) {
  // Pays at most once while the flag stays set: chapterEnd and closing the last area result can
  // both reach here, and the later call returns false.
  if (chapterSoulsAwarded) return false;
  chapterSoulsAwarded = 1;
  *paid = chapterSouls();
  setSouls(hxCombatAddSouls(souls, paid->total()));
  return true;
}

void hxGameStateCombat::awardChapterSouls() {
  hxCombatChapterSouls paid;
  if (!payChapterSouls(&paid)) return;
  // The 64-bit value is split into its low and high halves for the screen; it is 0 without a
  // context.
  const uint64_t chapterAndArea = context ? hxGameProgress::getChapterAndArea(context) : 0;
  int32_t grades[hxSegmentGradeCount];
  const int32_t count = segmentGrades(this, grades);
  hxHudChapterResult::show(&hud.chapterResult, int32_t(uint32_t(chapterAndArea)), int32_t(uint32_t(chapterAndArea >> 32)),
                           trunc32(totals.maxCombo), trunc32(totals.damage), totals.endTime - totals.startTime,
                           int32_t(totals.deaths), totals.grade, grades, count, totals.noItemUsed, totals.bossDefeated,
                           paid.comboSouls, paid.damageSouls, paid.timeSouls, paid.deathSouls, paid.gradeSouls,
                           paid.levelGradeSouls, paid.itemSouls, paid.noDeathSouls, paid.bossSouls);
  hud.pauseButtonAlphaTarget = 0.0f;
  // World input is turned off once the chapter results appear.
  if (world) world->inputDisabled = 1;
}

void hxCombatOnAreaResultClosed(void* user) {
  hxGameStateCombat* state = static_cast<hxGameStateCombat*>(user);
  // Closing the last area's result opens the chapter award; otherwise it brings back the bars
  // hidden by showLastAreaResult.
  if (state->levelEnded) state->awardChapterSouls();
  else state->hud.playerBars.alphaTarget = 1.0f;
}

// Passes each counted amount on to the HUD's soul display.
void hxCombatOnAreaSoulsCounted(void* user, int32_t n) {
  hxHudCombat::addSouls(&static_cast<hxGameStateCombat*>(user)->hud, n);
}
