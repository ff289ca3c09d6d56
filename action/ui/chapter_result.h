// hxHudChapterResult: the panel the combat HUD shows when a chapter ends: the chapter and area
// numbers, the longest combo, the damage taken, the time, the continues used, up to three bonus
// lines, every area's grade, the chapter grade and the soul bonus they earn, revealed slot by
// slot on a beat clock while a running total counts up. It only displays: the combat state
// computes every value and bonus before show and reads the proceed button itself. Built at the
// design size and laid out to the screen; one group with one layer on the UI context's heap;
// game update thread.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "engine/core/inline_array.h"
#include "engine/ui/ui_item.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;

enum hxChapterBonusLine : uint32_t {
  ChapterBonusNoItem = 1,
  ChapterBonusNoContinue = 2,
  ChapterBonusBoss = 4,
};

struct hxHudChapterResult {
  hxInlineArray<hxUIItem*, 16>* areaGradeIcons;  // rebuilt by every show; on the context's heap
  hxButtonPromptIcon proceedPrompt;              // on the proceed button, MenuConfirm
  hxUIContext* context;
  hxUIGroup* group;
  hxUILayer* layer;
  hxUIItem* chapterNumber;    // "chNm"
  hxUIItem* areaNumber;       // "chSN"
  hxUIItem* comboNumber;      // "cbNm"
  hxUIItem* damageNumber;     // "dgNm"
  hxUIItem* continuesNumber;  // "cnNm"
  hxUIItem* timeNumber;       // "tmNm"
  hxUIItem* gradeNumber;      // "gdNm"
  hxUIItem* proceedButton;    // "prcd"
  hxUIItem* totalNumber;      // "bsNm"
  hxUIItem* pulseNumber;      // "adNm"
  hxUIItem* panel;            // "BkGd"
  hxUIItem* titleBar;         // "tlBg": the chapter caption, the numbers and the hyphen hang from it
  hxUIItem* comboCaption;     // "comb"
  hxUIItem* damageCaption;    // "damg"
  hxUIItem* timeCaption;      // "time"
  hxUIItem* continuesCaption;  // "cont"
  hxUIItem* areaCaption;      // "Area"
  hxUIItem* gradeCaption;     // "grad"
  hxUIItem* bonusCaption;     // "bons"
  hxUIItem* soulsIcon;        // "HtSc"
  hxUIItem* bonusLines[3];    // "noIm", "noCn", "bsDf", in flag order
  hxUIPoint designSize;
  float beat;  // a: four beats per second from show
  uint32_t shown;
  uint32_t flags;  // hxChapterBonusLine
  float total;     // V, the running total
  int32_t comboBonus, damageBonus, timeBonus, continuesBonus;
  int32_t lineBonus[3];  // no item, no continue, boss
  int32_t areaGradeBonus, chapterGradeBonus;
  hxAudioManager* audioManager;
  hxAudioEmitterSet* soundTarget;
  hxAudioSound* rowSound;    // "ui_grade_1"
  hxAudioSound* gradeSound;  // "ui_grade_2"
  int32_t language;
  // The design x the chapter grade and the souls icon were last placed at: placing lays the
  // whole panel out twice, so an unchanged place is skipped. NaN: none.
  float placedX[2];

  // False (logged) when the group, an item or the icon array cannot be had; destroy still cleans
  // up. heapHolder is unused: everything lives on the context's heap.
  static bool build(hxHudChapterResult* panel, void* heapHolder, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxUIContext* context, int32_t language);
  static void destroy(hxHudChapterResult* panel, hxGfxEngine* gfx);
  // Values as given; damage and continues shown as their negatives. Again without hide: restarts.
  static void show(hxHudChapterResult* panel, int32_t chapter, int32_t area, int32_t combo, int32_t damage,
                   float seconds, int32_t continues, int32_t chapterGrade, const int32_t* areaGrades,
                   int32_t areaCount, uint32_t noItem, uint32_t boss, int32_t comboBonus, int32_t damageBonus,
                   int32_t timeBonus, int32_t continuesBonus, int32_t areaGradeBonus, int32_t chapterGradeBonus,
                   int32_t noItemBonus, int32_t noContinueBonus, int32_t bossBonus);
  static void update(hxHudChapterResult* panel, const hxTimer* timer, const hxInputSystem* input);
  static void step(hxHudChapterResult* panel, float dt);
  static void hide(hxHudChapterResult* panel);
  static bool playSound(hxHudChapterResult* panel, hxAudioSound* sound);
  static void buildVertices(hxHudChapterResult* panel, hxDynamicBuffer* buffer);
  // The previous icons freed, then one per area: the dash for -1, else the grade's cell.
  static void setAreaGrades(hxHudChapterResult* panel, const int32_t* grades, int32_t count);
  static void detachBonusRows(hxHudChapterResult* panel);
  static void placeBonusRows(hxHudChapterResult* panel);
};
