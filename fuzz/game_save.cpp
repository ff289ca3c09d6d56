// The payload of game.sav (inside the engine's framing, which save_file covers), checked and
// applied to a game: what the check lets through is what the game then uses as indices.
#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hxGameProgress context{};
  hxGameActionData game{};
  game.context = &context;
  if (hxApplyCheckedSaveGame(&game, data, uint32_t(size))) hxGameProgress::getChapterAndArea(&context);
  return 0;
}
