// hxUIScrollList: the one vertical selection list of the game screens. It owns a group with one
// layer, a nine-slice background panel that is also the drag area, and one button per row; it
// scrolls the rows with a damped spring, moves the selection with MenuUp/MenuDown (with key
// repeat), by a click or tap on a row, or follows the view while the rows are dragged or flung;
// it fades each row by its state and tells its owner of every selection through one callback.
// The owner adds captions as children of the row items (into the list's layer), calls update
// every frame the list takes input, builds the vertices and draws the group, then destroys it.
// Game update thread; no allocation per frame but a played sound's emitter.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/ui/ui_item.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxDynamicBuffer;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;

struct hxUIScrollListRow {
  hxUIItem* button;
  uint64_t ownerValue;  // the owner's; the list never reads it
  float alpha;
  float target;

  // Alpha and target at once, shown on the row and every descendant.
  static void setAlpha(hxUIScrollListRow* row, float alpha);
  // Alpha 2 per second toward the target, shown on the row and every descendant.
  static void fade(hxUIScrollListRow* row, float dt);
};

struct hxUIScrollListAdded {
  hxUIScrollListRow* row;  // null (logged) when the row could not be made
  hxUIPoint position;      // where the row was placed, design units
};

using hxUIScrollListSelectFn = void (*)(hxUIScrollListRow* row, int64_t index, void* user);

struct hxUIScrollList {
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  hxUIItem* panel = nullptr;  // "lsBg"
  hxUIPoint position{};
  hxUIPoint size{};
  float rowHeight = 0;
  float rowGap = 0;
  hxInlineArray<hxUIScrollListRow*, 1> rows;
  hxHeap* rowHeap = nullptr;  // rows and their records come from it
  int64_t selected = -1;
  hxUIScrollListSelectFn onSelect = nullptr;
  void* user = nullptr;
  uint32_t dragging = 0;
  hxUIPoint lastPoint{};  // window pixels
  float lastTime = 0;     // timer total of lastPoint
  uint32_t settled = 1;
  float velocity = 0;  // design units per second; positive moves the rows down
  float target = 0;    // design y the first row is pulled to
  uint32_t pointerSource = 0;  // 0 none, 1 mouse, 2 touch
  uint64_t touchId = ~0ull;
  uint32_t keyScrolling = 0;
  uint32_t scrollGain = 1;
  float repeatTimer = 0;
  uint32_t repeatCount = 0;
  // The rows' art: rectangle x0, y0, x1, y1 in pixels of an atlas of rowAtlasSize pixels.
  uint32_t rowAtlasSize = 0;
  float rowRect[4]{};
  char rowAtlas[260]{};
  hxAudioManager* audio = nullptr;
  hxAudioEmitterSet* soundTarget = nullptr;  // may be set by the owner after build
  hxAudioSound* selectSound = nullptr;
  hxAudioSound* errorSound = nullptr;

  // Everything but the rows; false (logged, the list inert) when the group, layer or panel
  // cannot be made.
  static bool build(hxUIScrollList* list, hxHeap* rowHeap, hxAudioManager* audio, hxAudioEmitterSet* soundTarget,
                    hxUIContext* context, hxUIPoint position, hxUIPoint size, uint32_t anchors,
                    const float colour[4], float rowHeight, float rowGap, hxUIScrollListSelectFn onSelect,
                    void* user);
  static hxUIScrollListAdded addRow(hxUIScrollList* list, uint32_t tag);
  static void update(hxUIScrollList* list, const hxTimer* timer, const hxInputSystem* input);
  // Spring, movement, row fades and the repeat timer, without input.
  static void updateScroll(hxUIScrollList* list, const hxTimer* timer);
  // Refused (logged, nothing changed) for an index outside the rows. A row out of view is
  // brought in at once, as keys bring it in.
  static bool select(hxUIScrollList* list, int64_t index, bool playSound);
  static void refreshAlphas(hxUIScrollList* list);
  // Row i at the view top + i pitches + offset, measured from the panel where it stands.
  static void placeRows(hxUIScrollList* list, float offset);
  // 1 when the row lies wholly inside the view window (5 % to 95 % of the panel's height).
  static uint32_t isRowVisible(const hxUIScrollList* list, const hxUIItem* row);
  static void buildVertices(hxUIScrollList* list, hxDynamicBuffer* buffer);
  static void destroy(hxUIScrollList* list, hxAudioManager* audio, hxHeap* heap);
  static void playSound(hxUIScrollList* list, hxAudioSound* sound);

  // The parts of update, public for the owners that drive them and for the tests.
  static float snapTarget(const hxUIScrollList* list, float y);
  static void handleKeys(hxUIScrollList* list, const hxTimer* timer, const hxInputSystem* input);
  static void handlePointer(hxUIScrollList* list, const hxTimer* timer, const hxInputSystem* input);
  static bool trackPointer(hxUIScrollList* list, const hxTimer* timer, hxUIPoint point, bool down);

  float pitch() const { return rowHeight + rowGap; }
  float viewTop() const { return position.y + 0.05f * size.y; }
};
