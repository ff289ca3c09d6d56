// hxHudAreaResult: the framed panel in the top-left corner that reports a finished combat
// area. show starts a timed sequence: the panel fades in, the combo, damage and time rows and
// the grade appear one after another with a sound, each row's soul bonus pops up, the earned
// souls count up beside a soul icon, and the panel fades out about 6.4 s later. It hands the
// souls to its owner once the count reaches the total and tells it when it has faded. It only
// displays: the combat state computes every value. One group with one layer on the UI
// context's heap; game update thread.
#pragma once
#include <cstdint>

#include "engine/ui/ui_item.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;

struct hxHudAreaResult {
  hxUIGroup* group;
  hxUIContext* context;
  hxUIItem* areaNumber;    // "arNm"
  hxUIItem* comboNumber;   // "cbNm"
  hxUIItem* damageNumber;  // "dgNm"
  hxUIItem* timeNumber;    // "tmNm"
  hxUIItem* gradeNumber;   // "gdNm": grade glyphs of the language's text atlas
  hxUIItem* soulsNumber;   // "bsNm": the souls counted so far
  hxUIItem* bonusNumber;   // "adNm": the bonus just revealed
  hxUIItem* areaCaption;   // "area"
  hxUIItem* comboCaption;  // "comb"
  hxUIItem* damageCaption;  // "damg"
  hxUIItem* timeCaption;   // "time"
  hxUIItem* gradeCaption;  // "grad"
  hxUIItem* soulIcon;      // "HtSc"
  hxUIItem* frame;         // "BkGd"
  hxUIItem* titleLine;     // "tlBg"
  float countedSouls;
  float fade;  // 1 while the panel holds, falling to 0 at the end
  int32_t comboBonus, damageBonus, timeBonus, gradeBonus;
  float clock;  // 4 units per second from show
  uint32_t shown;
  hxAudioManager* audioManager;
  hxAudioEmitterSet* soundTarget;  // set by the combat state after build
  hxAudioSound* rowSound;
  hxAudioSound* gradeSound;
  void (*onDone)(void* user);                  // once the panel has faded out
  void (*onSouls)(void* user, int32_t total);  // once the count reaches a total above 0
  void* user;
  // The design x each moving item was last placed at (the four captions, the grade, the soul
  // icon): placing lays its whole tree out twice, so an unchanged place is skipped. NaN: none.
  float placedX[6];

  // False (logged) when the group or an item cannot be had; destroy still cleans up.
  static bool build(hxHudAreaResult* panel, hxAudioManager* audio, hxUIContext* context, int32_t language,
                    void* unused0, void* unused1, void* user);
  static void destroy(hxHudAreaResult* panel);
  static void show(hxHudAreaResult* panel, int32_t area, int32_t combo, int32_t damage, float seconds, int32_t grade,
                   int32_t comboBonus, int32_t damageBonus, int32_t timeBonus, int32_t gradeBonus);
  // Nothing while not shown.
  static void update(hxHudAreaResult* panel, const hxTimer* timer);
  static void step(hxHudAreaResult* panel, float dt);
  // The HUD's reset: every item's alpha 0, the count cleared, not shown.
  static void hide(hxHudAreaResult* panel);
  static bool playSound(hxHudAreaResult* panel, hxAudioSound* sound);
  // The group's vertices while shown.
  static void buildVertices(hxHudAreaResult* panel, hxDynamicBuffer* buffer);
};
