// The payload of game.sav (inside the engine's framing, which save_file covers), checked and
// applied to a game, and then used as the game uses it: the chapter and area of the saved level,
// the shop's affordability of every good, the souls a next fight pays and the unlocks a level end
// reads from the records. A value the check lets through must not break any of these.
#include <cstdlib>

#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "action/game_state_combat_results.h"
#include "action/ui/upgrade_prices.h"
#include "fuzz/support.h"

namespace {
// What the shop compares with the souls (unsigned, as it does): an affordable good must leave
// souls of at least 0 after the purchase.
void checkAffordable(uint32_t price, int32_t souls) {
  if (price <= uint32_t(souls) && int64_t(souls) - int64_t(price) < 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hxGameProgress context{};
  hxGameActionData game{};
  game.context = &context;
  if (!hxApplyCheckedSaveGame(&game, data, uint32_t(size))) return 0;
  hxGameProgress::getChapterAndArea(&context);
  hxPlayerProgress& progress = context.progress;
  if (progress.souls < 0 || progress.souls > hxMaxSouls) std::abort();
  for (uint32_t i = 0; i < hxShopItemCount; ++i) {
    if (progress.itemCounts[i] > hxUpgradeItemMaxCount[i]) std::abort();
    checkAffordable(hxUpgradeItemPrice(i, progress.itemCounts[i]), progress.souls);
  }
  for (uint32_t s = 0; s < hxSkillCount; ++s) checkAffordable(hxUpgradeSkillPrice[s], progress.souls);
  for (uint32_t n = 0; n < hxSwordNodeCount; ++n) checkAffordable(hxUpgradeSwordComboPrice(n), progress.souls);
  for (uint32_t n = 0; n < hxAxeNodeCount; ++n) checkAffordable(hxUpgradeAxeComboPrice(n), progress.souls);
  for (uint32_t n = 0; n < hxScytheNodeCount; ++n) checkAffordable(hxUpgradeScytheComboPrice(n), progress.souls);
  // The next fight: a loss and a payment, each kept within 0..the cap.
  for (int64_t amount : {int64_t(-1), int64_t(0), int64_t(100000), int64_t(hxCombatSoulCap)}) {
    const uint32_t after = hxCombatAddSouls(uint32_t(progress.souls), amount);
    if (after > hxCombatSoulCap || (amount >= 0 && after < uint32_t(progress.souls))) std::abort();
  }
  // A level end reads every record and writes its unlock bytes.
  for (const hxAreaRecord& stored : context.records.records) {
    hxAreaRecord candidate = stored;
    hxCombatRecordReplaces(candidate, 0, stored);
  }
  hxCombatApplyUnlocks(context.records, &progress);
  return 0;
}
