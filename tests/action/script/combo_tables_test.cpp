// The combo tables against the counts and facts their content is known by: rows per weapon,
// roots and their flags, links, the bytes each weapon reads, the node numbers they stand for,
// the rows that share their parent's byte, and every row in full.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "action/data/progress.h"
#include "action/script/combo_tables.h"
#include "tests/action/script/combo_rows.h"
#include "tests/action/script/script_fixture.h"

namespace {

struct Weapon {
  const char* name;
  const hxComboTable* table;
  uint32_t rows;
  uint32_t firstByte, lastByte;  // the unlock bytes the weapon reads
  uint32_t nodeBase;             // byte = base + node number
  uint32_t nodeCount;            // the weapon's run of combo bytes in the progress block
  std::set<uint32_t> unnamedNodes;             // besides node 0
  std::vector<uint32_t> rowsWithParentByte;    // 1-based
};

const Weapon kWeapons[] = {
    {"sword", &hxComboTables[0], 54, 31, 75, 30, hxSwordNodeCount, {39, 40, 41}, {9, 13, 30, 42, 44, 46}},
    {"axe", &hxComboTables[1], 48, 77, 108, 76, hxAxeNodeCount, {27, 28}, {6, 12, 24, 29, 31, 33, 35}},
    {"scythe", &hxComboTables[2], 64, 110, 149, 109, hxScytheNodeCount, {23, 24, 25, 26, 27},
     {12, 17, 31, 35, 37, 39, 41, 43}},
};

TEST(ComboTables, HoldTheirRowsRootsAndLinks) {
  uint32_t rows = 0, roots = 0;
  for (const Weapon& w : kWeapons) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(w.table->count, w.rows);
    std::vector<bool> flags;
    uint32_t currentRoot = 0;
    for (uint32_t r = 0; r < w.table->count; ++r) {
      const hxComboRow& row = w.table->rows[r];
      if (row.parent == 0) {
        flags.push_back(row.addComboFlag);
        currentRoot = r + 1;
        EXPECT_EQ(row.unlockByte, 0u) << "row " << r + 1;
        continue;
      }
      EXPECT_FALSE(row.addComboFlag) << "row " << r + 1;
      // A parent comes earlier, under the same root: each root's rows follow it without a gap.
      EXPECT_LT(row.parent, r + 1) << "row " << r + 1;
      EXPECT_GE(row.parent, currentRoot) << "row " << r + 1;
      if (row.input == hxComboInput_Pause) {
        EXPECT_EQ(row.value, 0.0f) << "row " << r + 1;
      }
    }
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true, true}));
    rows += w.table->count;
    roots += uint32_t(flags.size());
  }
  EXPECT_EQ(rows, 166u);
  EXPECT_EQ(roots, 12u);
  EXPECT_EQ(rows - roots, 154u);  // every other row is one link
}

TEST(ComboTables, ReadTheirWeaponsBytesAndNameEveryNodeButTheKnownGaps) {
  for (const Weapon& w : kWeapons) {
    SCOPED_TRACE(w.name);
    std::set<uint32_t> named;
    for (uint32_t r = 0; r < w.table->count; ++r) {
      const hxComboRow& row = w.table->rows[r];
      if (row.parent == 0) continue;
      EXPECT_GE(row.unlockByte, w.firstByte) << "row " << r + 1;
      EXPECT_LE(row.unlockByte, w.lastByte) << "row " << r + 1;
      named.insert(row.unlockByte - w.nodeBase);
    }
    std::set<uint32_t> expected;
    for (uint32_t node = 1; node < w.nodeCount; ++node)
      if (!w.unnamedNodes.count(node)) expected.insert(node);
    EXPECT_EQ(named, expected);
  }
}

TEST(ComboTables, RowsSharingTheirParentsByteAreTheKnownOnes) {
  for (const Weapon& w : kWeapons) {
    SCOPED_TRACE(w.name);
    std::vector<uint32_t> sharing;
    for (uint32_t r = 0; r < w.table->count; ++r) {
      const hxComboRow& row = w.table->rows[r];
      if (row.parent != 0 && row.unlockByte == w.table->rows[row.parent - 1].unlockByte) sharing.push_back(r + 1);
    }
    EXPECT_EQ(sharing, w.rowsWithParentByte);
  }
  // The Pause rows that hang under a root have bytes of their own.
  struct Own {
    const hxComboTable* table;
    uint32_t row, byte;
  } own[] = {{&hxComboTables[0], 40, 48}, {&hxComboTables[1], 27, 90}, {&hxComboTables[2], 33, 127}};
  for (const Own& o : own) {
    const hxComboRow& row = o.table->rows[o.row - 1];
    EXPECT_EQ(row.input, hxComboInput_Pause);
    EXPECT_EQ(row.unlockByte, o.byte);
    EXPECT_EQ(o.table->rows[row.parent - 1].parent, 0);
  }
}

TEST(ComboTables, NameOnlyTheFixturesAnimationStatesEachOfThemAtLeastOnce) {
  std::set<std::string> fromTables;
  for (const Weapon& w : kWeapons)
    for (uint32_t r = 0; r < w.table->count; ++r) fromTables.insert(hxComboAnimStateNames[w.table->rows[r].animState]);
  const std::set<std::string> fixture(comboAnimStates().begin(), comboAnimStates().end());
  EXPECT_EQ(fromTables.size(), size_t(hxComboAnimStateCount));
  EXPECT_EQ(fromTables, fixture);
}

// Every row of every table, field by field, against the rows written out in combo_rows.h.
TEST(ComboTables, KeepEveryRowAsWritten) {
  for (uint32_t w = 0; w < hxComboWeaponCount; ++w) {
    const ComboWeaponText& expected = kComboWeaponsText[w];
    const hxComboTable& table = hxComboTables[w];
    SCOPED_TRACE(expected.name);
    ASSERT_EQ(table.count, expected.count);
    for (uint32_t r = 0; r < expected.count; ++r) {
      const ComboRowText& want = expected.rows[r];
      const hxComboRow& row = table.rows[r];
      SCOPED_TRACE("row " + std::to_string(r + 1));
      EXPECT_EQ(row.parent, want.parent);
      EXPECT_EQ(row.addComboFlag, want.addCombo);
      EXPECT_STREQ(row.name, want.name);
      EXPECT_STREQ(hxComboInputNames[row.input], want.input);
      EXPECT_STREQ(hxComboAnimStateNames[row.animState], want.animState);
      EXPECT_EQ(row.value, want.value);
      EXPECT_EQ(row.unlockByte, want.byte);
      if (want.parent != 0) {
        EXPECT_EQ(want.byte, expected.nodeBase + want.node) << "the written rows disagree";
      }
    }
  }
  // The ids are read from the script in this order.
  const char* inputs[hxComboInputCount] = {"Pause",           "LightAttackPressed", "LightAttackHold",
                                           "HeavyAttackPressed", "HeavyAttackHold",    "HeavyAttackReleased"};
  for (uint32_t i = 0; i < hxComboInputCount; ++i) EXPECT_STREQ(hxComboInputNames[i], inputs[i]);
}

}  // namespace
