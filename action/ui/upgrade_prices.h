// The upgrade shop's prices: one set of tables read by the shop screen, which shows them, and by
// the upgrade state, which takes them from the souls when it sells, so both always agree. Plain
// functions over constant tables; any thread.
#pragma once
#include <cstdint>

#include "action/data/progress.h"

// By skill number; a skill already owned shows 0 instead.
extern const uint32_t hxUpgradeSkillPrice[hxSkillCount];

// The next one of item i with n owned: base[i] x 2^min(n, doublings[i]). The indices come from
// the game's own tables (asserted; out of range reads as 0, logged).
uint32_t hxUpgradeItemPrice(uint32_t item, uint32_t owned);
// One fixed price per combo node, in node order.
uint32_t hxUpgradeSwordComboPrice(uint32_t node);
uint32_t hxUpgradeAxeComboPrice(uint32_t node);
uint32_t hxUpgradeScytheComboPrice(uint32_t node);
