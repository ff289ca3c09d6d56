#include "action/game_state_factory.h"

#include <cstring>
#include <new>

#include "action/data/game_data.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_main_menu.h"
#include "action/game_state_unlock.h"
#include "action/game_state_upgrade.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

namespace {

// Constructs the state in a zero-filled block of its size.
typedef hxGameState* (*StateConstructor)(hxHeap* heap);

template <class T>
hxGameState* construct(hxHeap* heap) {
  void* block = hxAlloc(heap, sizeof(T));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(T));
  return new (block) T();
}

struct StateRow {
  hxGameStateKind kind;
  StateConstructor construct;  // null until the state is built
};

// One row per kind; each state fills its own row.
constexpr StateRow kStates[hxGameStateKindCount] = {
    {hxGameStateKind::MainMenu, construct<hxGameStateMainMenu>},
    {hxGameStateKind::Combat, construct<hxGameStateCombat>},
    {hxGameStateKind::CombatTutorial, construct<hxGameStateCombatTutorial>},
    {hxGameStateKind::CutScene, construct<hxGameStateCutScene>},
    {hxGameStateKind::Upgrade, construct<hxGameStateUpgrade>},
    {hxGameStateKind::ChapterStart, construct<hxGameStateChapterStart>},
    {hxGameStateKind::Unlock, construct<hxGameStateUnlock>},
};

}  // namespace

hxGameStateCreated hxCreateGameState(hxHeap* heap, void* request) {
  const auto* context = static_cast<const hxGameProgress*>(request);
  const int32_t kind = context ? int32_t(context->nextKind) : -1;
  StateConstructor make = nullptr;
  for (const StateRow& row : kStates)
    if (int32_t(row.kind) == kind) make = row.construct;
  // The stack must never end up empty: whatever cannot be built yet, the main menu stands in.
  if (!make) {
    hxLogStub("game states: no state of kind %d; the main menu is built instead\n", kind);
    make = construct<hxGameStateMainMenu>;
  }
  hxGameState* state = make(heap);
  if (!state) hxLogStub("game states: out of memory for a state of kind %d\n", kind);
  return {state, hxFourCC("STAT")};
}
