/*
 * Holds the shop's price tables and turns an index into a price. Skills read an exported array,
 * and shop items grow by doubling up to a per-item cap. Each weapon's combo nodes read a fixed
 * table through one bounds-checked helper. Any lookup outside its table asserts in debug builds;
 * with asserts off it logs and returns 0.
 */
#include "action/ui/upgrade_prices.h"

#include <cassert>

#include "engine/core/log.h"

const uint32_t hxUpgradeSkillPrice[hxSkillCount] = {4000, 8000, 12000, 24000, 24000, 8000};

namespace {

constexpr uint32_t kItemBase[hxShopItemCount] = {1000, 4000, 8000, 1000, 4000, 8000, 20000, 20000};
// How many times each item's base may double, by the same item index as kItemBase.
constexpr uint32_t kItemDoublings[hxShopItemCount] = {6, 3, 1, 6, 3, 1, 1, 1};

constexpr uint32_t kSword[hxSwordNodeCount] = {
    2000, 2000, 4000,  12000, 24000, 8000,  6000, 8000,  2000,  4000,  8000,  6000, 8000, 18000, 3000, 4000,
    6000, 6000, 2000,  2000,  15000, 20000, 6000, 8000,  10000, 13000, 26000, 4000, 8000, 12000, 4000, 8000,
    12000, 4000, 4000, 6000,  3000,  5000,  8000, 16000, 24000, 2000,  3000,  4000, 8000, 2000};
constexpr uint32_t kAxe[hxAxeNodeCount] = {2000,  4000,  10000, 20000, 18000, 3000,  6000, 12000, 24000,
                                           22000, 4000,  6000,  4000,  6000,  4000,  4000, 16000, 4000,
                                           7000,  9000,  9000,  3000,  6000,  4000,  13000, 20000, 10000,
                                           20000, 30000, 4000,  4000,  8000,  4000};
constexpr uint32_t kScythe[hxScytheNodeCount] = {
    2000, 2000, 2000,  4000,  8000,  12000, 16000, 18000, 22000, 6000, 4000, 6000, 10000, 12000,
    4000, 4000, 3000,  5000,  4000,  4000,  4000,  15000, 20000, 4000, 4000, 10000, 10000, 16000,
    4000, 4000, 4000,  8000,  12000, 16000, 4000,  8000,  4000,  4000, 5000, 7000,  4000};

// Shared by the three weapon lookups. count must be the table's own length, so that the check
// matches the array bound.
uint32_t fromTable(const uint32_t* table, uint32_t count, uint32_t node, const char* weapon) {
  assert(node < count);
  if (node >= count) {
    hxLogStub("ui: %s node %u has no price", weapon, node);
    return 0;
  }
  return table[node];
}

}  // namespace

uint32_t hxUpgradeItemPrice(uint32_t item, uint32_t owned) {
  assert(item < hxShopItemCount);
  if (item >= hxShopItemCount) {
    hxLogStub("ui: shop item %u has no price", item);
    return 0;
  }
  // The owned count is capped at the item's doublings, then applied as a left shift. Item 0 with 2
  // owned costs 1000 << 2 = 4000; with 9 owned, the cap of 6 gives 1000 << 6 = 64000.
  const uint32_t doublings = owned < kItemDoublings[item] ? owned : kItemDoublings[item];
  return kItemBase[item] << doublings;
}

uint32_t hxUpgradeSwordComboPrice(uint32_t node) { return fromTable(kSword, hxSwordNodeCount, node, "sword"); }
uint32_t hxUpgradeAxeComboPrice(uint32_t node) { return fromTable(kAxe, hxAxeNodeCount, node, "axe"); }
uint32_t hxUpgradeScytheComboPrice(uint32_t node) { return fromTable(kScythe, hxScytheNodeCount, node, "scythe"); }
