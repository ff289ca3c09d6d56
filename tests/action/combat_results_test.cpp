// The combat scoring rules on plain values: area scores, grades and souls; level scores and
// grades with their demotions; chapter souls; the soul cap; the best-record comparison in its
// order; and the unlocks a level end reads from the records.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "action/data/progress.h"
#include "action/game_state_combat_results.h"

namespace {

// Each case runs the chain an area end uses: the raw combo target goes through hxCombatComboTarget
// with the difficulty, then the area score, then the grade from that score, then the souls from
// the grade and the same inputs. The expected souls are written as four addends so a failing case
// shows which part moved; in the table the first addend follows the grade: 410 at grade 0, 300 at
// 1, 245 at 2 and 165 at 3.
TEST(CombatScoring, AreaScoresGradesAndSouls) {
  struct Case {
    const char* name;
    int32_t difficulty;
    float duration, parTime, maxCombo, comboTarget, damage;
    int32_t grade, souls;
  };
  // Each case changes one or two inputs from the difficulty 2 baseline of par time, full combo and
  // no damage. Together they cover the time part at 2.5 times the par, the damage part at 50, 75
  // and 100, and a par time or combo target of 0.
  const Case cases[] = {
      {"par, full combo, no damage", 2, 60, 60, 10, 10, 0, 0, 410 + 30 + 30 + 30},
      {"twice the par or more gives no time score", 2, 150, 60, 0, 10, 0, 3, 165 + 0 + 30 + 0},
      {"faster than par gives no extra", 2, 30, 60, 5, 10, 25, 2, 245 + 30 + 20 + 15},
      {"50 damage gives no damage score", 2, 60, 60, 10, 10, 50, 3, 165 + 30 + 10 + 30},
      {"75 damage gives no damage souls", 2, 60, 60, 10, 10, 75, 3, 165 + 30 + 0 + 30},
      {"100 damage", 2, 60, 60, 10, 10, 100, 3, 165 + 30 + 0 + 30},
      {"one hit on the perfect difficulty is the full combo", 4, 60, 60, 1, 30, 0, 0, 410 + 30 + 30 + 30},
      {"no hits", 2, 60, 60, 0, 10, 0, 1, 300 + 30 + 30 + 0},
      {"par time 0 with duration 0 counts as twice the par", 2, 0, 0, 10, 10, 0, 2, 245 + 0 + 30 + 30},
      {"combo target 0 without hits counts as no combo", 2, 60, 60, 0, 0, 0, 1, 300 + 30 + 30 + 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mapped target is used for both score and souls, which is how the difficulty 4 case
    // reaches the full combo with one hit against a raw target of 30.
    const float target = hxCombatComboTarget(c.difficulty, c.comboTarget);
    const float score = hxCombatAreaScore(c.duration, c.parTime, c.maxCombo, target, c.damage);
    // The cases with a par time or combo target of 0 divide zero by zero if unguarded, so this
    // stops the case before grade and souls are compared on a NaN.
    ASSERT_FALSE(std::isnan(score));
    const int32_t grade = hxCombatGradeOf(score);
    EXPECT_EQ(grade, c.grade) << score;
    // The souls take the grade rather than the score, so the first addend in the table changes in
    // steps with the grade.
    EXPECT_EQ(hxCombatAreaSoulsOf(grade, c.duration, c.parTime, c.maxCombo, target, c.damage).total(), c.souls);
  }
  // The baseline inputs give exactly 1.0, the top of the score range, so an exact compare is used.
  EXPECT_EQ(hxCombatAreaScore(60, 60, 10, 10, 0), 1.0f);
}

// Each threshold counts from its lower end: 0.9 is still grade 0 and 0.89 is grade 1. Grade 5
// covers 0.1 and below, including negative scores and NaN.
TEST(CombatScoring, GradeThresholdsAndAreasThatHaveNotEnded) {
  const struct {
    float score;
    int32_t grade;
  } cases[] = {{1.0f, 0}, {0.9f, 0}, {0.89f, 1}, {0.8f, 1}, {0.65f, 2}, {0.5f, 3}, {0.15f, 4},
               {0.1f, 5}, {0.0f, 5}, {-1.0f, 5}, {NAN, 5}};
  for (const auto& c : cases) EXPECT_EQ(hxCombatGradeOf(c.score), c.grade) << c.score;
  // An area shown before it ended (grade none) pays nothing.
  EXPECT_EQ(hxCombatAreaSoulsOf(hxGradeNone, 60, 60, 10, 10, 0).total(), 0);
}

// hxCombatLevelScore takes the duration, a par of 100, the mean area score and the deaths.
// hxCombatLevelGrade then takes the score with the no-item flag, the deaths and whether any area
// fell below grade 0; in the table each of these demotes a perfect score from grade 0 to 1.
TEST(CombatScoring, LevelGradesWithTheirDemotions) {
  struct Case {
    const char* name;
    float duration, meanScore;
    // noItem is 1 when no item was used; the "an item used" case passes 0.
    uint32_t deaths, noItem;
    bool anyBelowTop;
    int32_t grade;
  };
  const Case cases[] = {
      {"perfect", 100, 1.0f, 0, 1, false, 0},
      {"an item used", 100, 1.0f, 0, 0, false, 1},
      {"one death", 100, 1.0f, 1, 1, false, 1},
      {"one area below grade 0", 100, 1.0f, 0, 1, true, 1},
      {"zero areas: at most 0.1", 100, 0.0f, 0, 1, false, 5},
      {"many deaths floor at 0", 100, 0.2f, 40, 1, true, 5},
      {"slow and average", 250, 0.7f, 0, 1, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float score = hxCombatLevelScore(c.duration, 100, c.meanScore, c.deaths);
    // Even 40 deaths must not push the score below 0.
    EXPECT_GE(score, 0.0f);
    EXPECT_EQ(hxCombatLevelGrade(score, c.noItem, c.deaths, c.anyBelowTop), c.grade) << score;
  }
  // A mean of 0 at par gives exactly the 0.1 that the "zero areas" case grades as 5.
  EXPECT_FLOAT_EQ(hxCombatLevelScore(100, 100, 0.0f, 0), 0.1f);
  EXPECT_EQ(hxCombatLevelScore(0, 0, 0.5f, 0), 0.45f);  // 0 ÷ 0: no time part
}

// The inputs are aggregates filled by position, so the braces must follow the order of
// hxCombatChapterInput's fields. The combo souls are 40 per hit: 12 hits give 480 and 20 give 800,
// which is capped at 500.
TEST(CombatScoring, ChapterSouls) {
  hxCombatChapterInput best{};
  best = {2, 100, 100, 12, 0, 0, 1, 1, 0, 0.0f};
  const hxCombatChapterSouls a = hxCombatChapterSoulsOf(best);
  EXPECT_EQ(a.comboSouls, 480);
  EXPECT_EQ(a.timeSouls, 500);
  EXPECT_EQ(a.damageSouls, 500);
  EXPECT_EQ(a.gradeSouls, 500);
  EXPECT_EQ(a.deathSouls, 500);
  EXPECT_EQ(a.itemSouls, 2000);
  EXPECT_EQ(a.levelGradeSouls, 15000);
  EXPECT_EQ(a.noDeathSouls, 3000);
  EXPECT_EQ(a.bossSouls, 5000);
  // 480 + 4 × 500 + 2000 + 15000 + 3000 + 5000 = 27480, the sum of the nine parts above.
  EXPECT_EQ(a.total(), 27480);

  // The poor record brings the time, damage and death souls down to 0 rather than below it.
  hxCombatChapterInput poor{2, 300, 100, 20, 120.5f, 7, 0, 0, 3, 2.5f};
  const hxCombatChapterSouls b = hxCombatChapterSoulsOf(poor);
  EXPECT_EQ(b.comboSouls, 500);  // capped
  EXPECT_EQ(b.timeSouls, 0);
  EXPECT_EQ(b.damageSouls, 0);
  EXPECT_EQ(b.gradeSouls, 250);
  EXPECT_EQ(b.deathSouls, 0);
  EXPECT_EQ(b.itemSouls + b.noDeathSouls + b.bossSouls, 0);
  EXPECT_EQ(b.levelGradeSouls, 6000);

  // The perfect difficulty counts any combo as 25 hits: 1000, capped at 500; none as 0.
  hxCombatChapterInput perfect = best;
  perfect.difficulty = 4;
  // A combo of 1 counts as 25 hits, giving 25 × 40 = 1000, which is capped at 500.
  perfect.maxCombo = 1;
  EXPECT_EQ(hxCombatChapterSoulsOf(perfect).comboSouls, 500);
  perfect.maxCombo = 0;
  EXPECT_EQ(hxCombatChapterSoulsOf(perfect).comboSouls, 0);
  // Damage counts in whole points before the factor 5.
  hxCombatChapterInput partial = best;
  partial.damage = 10.5f;
  // 445 = 500 − 5 × 11, so the 10.5 points of damage count as 11.
  EXPECT_EQ(hxCombatChapterSoulsOf(partial).damageSouls, 445);
}

// hxCombatAddSouls takes a signed change and clamps the result to between 0 and 999999999.
TEST(CombatScoring, SoulsStayWithinZeroAndTheCap) {
  // 999999000 + 5000 would be 1000004000, so the result is held at the cap.
  EXPECT_EQ(hxCombatAddSouls(999999000, 5000), 999999999u);
  // 3000 − 5000 would be negative, so the result floors at 0.
  EXPECT_EQ(hxCombatAddSouls(3000, -5000), 0u);
  EXPECT_EQ(hxCombatAddSouls(3000, 2000), 5000u);
  // The true sum, 3147483646, is beyond the int32 range, yet the result still comes out at the
  // cap.
  EXPECT_EQ(hxCombatAddSouls(999999999, 2147483647), 999999999u);
}

// The record starts from setEmpty, so any field not set here keeps its empty value. The grades
// list fills segmentGrades from index 0 and must not be longer than that array.
hxAreaRecord recordOf(int32_t grade, uint32_t deaths, int32_t noItem, float damage,
                      std::initializer_list<uint8_t> grades) {
  hxAreaRecord r;
  hxAreaRecord::setEmpty(&r);
  r.grade = grade;
  r.deaths = deaths;
  r.noItem = noItem;
  r.damageTaken = damage;
  uint32_t i = 0;
  for (uint8_t g : grades) r.segmentGrades[i++] = g;
  return r;
}

// Grade and deaths decide both ways: lower wins and higher loses, whatever the later fields say.
// The no-item flag decides when the two records differ in it. Lower damage wins, while higher
// damage leaves the decision to the candidate's segment sum, which must be lower to win. A full
// tie keeps the stored record.
TEST(CombatScoring, BestRecordComparisonsInTheirOrder) {
  hxAreaRecord empty;
  hxAreaRecord::setEmpty(&empty);
  const hxAreaRecord stored = recordOf(2, 1, 0, 40, {2, 2, 6});  // segment sum 4
  struct Case {
    const char* name;
    hxAreaRecord candidate;
    int32_t sum;
    bool replaces;
  };
  const Case cases[] = {
      {"a lower grade", recordOf(1, 5, 0, 90, {1}), 1, true},
      {"a higher grade", recordOf(3, 0, 1, 0, {3}), 3, false},
      {"fewer deaths", recordOf(2, 0, 0, 90, {5, 5}), 10, true},
      {"more deaths", recordOf(2, 2, 1, 0, {0}), 0, false},
      {"the no-item flag gained", recordOf(2, 1, 1, 90, {5, 5}), 10, true},
      {"less damage", recordOf(2, 1, 0, 39, {5, 5}), 10, true},
      {"more damage but lower segment grades", recordOf(2, 1, 0, 60, {1, 2}), 3, true},
      {"more damage and equal segment grades", recordOf(2, 1, 0, 60, {2, 2}), 4, false},
      {"equal everything", recordOf(2, 1, 0, 40, {2, 2}), 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sum is passed separately from the candidate's segmentGrades, so the case's sum column is
    // what is compared.
    EXPECT_EQ(hxCombatRecordReplaces(c.candidate, c.sum, stored), c.replaces);
    // Any candidate replaces an empty record, even one that loses against the stored one.
    EXPECT_TRUE(hxCombatRecordReplaces(c.candidate, c.sum, empty));
  }
  // The stored record keeps its flag against a candidate without it.
  hxAreaRecord flagged = stored;
  flagged.noItem = 1;
  // The candidate wins on damage and on the segment sum but lacks the flag, and it still does not
  // replace.
  EXPECT_FALSE(hxCombatRecordReplaces(recordOf(2, 1, 0, 0, {0}), 0, flagged));
}

// One difficulty's ten area grades, plus the seven flags and the progress values expected after
// one hxCombatApplyUnlocks call.
struct UnlockCase {
  const char* name;
  int32_t difficulty;  // whose ten records are filled
  int32_t grades[10];
  int32_t flags[7];
  bool allLevelS, clearAllDifficulty;
  uint8_t offered, costumes[4];
};

TEST(CombatScoring, UnlocksFromTheRecords) {
  // Grade 5 in every slot still clears difficulties 3 and 4, while the case with a 6 in its last
  // slot raises no flag and offers one fewer difficulty. Flag 5 needs grade 0 on every slot and
  // flag 6 grade 1 or better, both on difficulty 0.
  const UnlockCase cases[] = {
      {"all ten of difficulty 0 at grade 0", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 1, 1}, true, false,
       3, {1, 1, 0, 0}},
      {"all at grade 1 or better", 0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 1}, false, false, 3,
       {1, 1, 0, 0}},
      {"cleared with a grade 2", 1, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0}, false, false, 3,
       {1, 1, 0, 0}},
      {"one area missing", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 6}, {0, 0, 0, 0, 0, 0, 0}, false, false, 2,
       {1, 0, 0, 0}},
      {"difficulty 3 cleared", 3, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {1, 1, 1, 1, 0, 0, 0}, false, false, 4,
       {1, 1, 1, 0}},
      {"difficulty 4 cleared", 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {1, 1, 1, 1, 1, 0, 0}, false, true, 4,
       {1, 1, 1, 1}},
  };
  for (const UnlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    hxCrystalsAndRecords records;
    hxCrystalsAndRecords::setDefaults(&records);
    // The records are laid out ten per difficulty, so slot s of difficulty d is at d × 10 + s;
    // every other difficulty keeps its default.
    for (uint32_t s = 0; s < hxAreaSlotCount; ++s) records.records[c.difficulty * 10 + s].grade = c.grades[s];
    hxPlayerProgress progress;
    hxPlayerProgress::setDefaults(&progress);
    const hxCombatUnlocks u = hxCombatApplyUnlocks(records, &progress);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(u.flags[i], c.flags[i]) << "flag " << i;
    EXPECT_EQ(u.allLevelS, c.allLevelS);
    EXPECT_EQ(u.clearAllDifficulty, c.clearAllDifficulty);
    EXPECT_EQ(progress.difficultiesOffered, c.offered);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(progress.costumesAvailable[i], c.costumes[i]) << "costume " << i;
    // newCostume is set when any of flags 2, 3 and 4 was raised.
    EXPECT_EQ(progress.newCostume, c.flags[2] || c.flags[3] || c.flags[4] ? 1 : 0);
    // allBestGrade mirrors flag 5 and allGradeOne mirrors flag 6.
    EXPECT_EQ(progress.allBestGrade, c.flags[5]);
    EXPECT_EQ(progress.allGradeOne, c.flags[6]);
    // A second level end finds everything granted: no flag again, the achievements still.
    const hxCombatUnlocks again = hxCombatApplyUnlocks(records, &progress);
    // The flags report only what this call newly granted, so the second call on the same progress
    // raises none.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(again.flags[i], 0) << "flag " << i;
    // allLevelS is read from the records on every call, so it is reported again.
    EXPECT_EQ(again.allLevelS, c.allLevelS);
  }
}

}  // namespace
