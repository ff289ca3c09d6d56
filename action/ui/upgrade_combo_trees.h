// The three weapons' combo trees as the upgrade shop sells them: per node the node that must be
// owned first, whether it is a chain link or the end of a chain, the input glyphs in display
// order, the demonstration's key durations (one per input) and the description's rectangle in
// the node caption atlas. Constant data; any thread.
#pragma once
#include <cstdint>

// The input glyphs of a node's string.
enum hxUpgradeGlyph : int32_t {
  UpgradeGlyphLight = 0,  // L
  UpgradeGlyphHeavy = 1,  // H
  UpgradeGlyphPause = 2,  // o, between inputs
  UpgradeGlyphHold = 3,   // the previous input held
  UpgradeGlyphAir = 4,    // A, in the air
};
constexpr uint32_t hxUpgradeGlyphCount = 5;
constexpr uint32_t hxUpgradeMaxInputs = 16;  // the input display's slots

enum hxUpgradeComboNodeKind : uint32_t {
  ComboNodeChain = 0,  // listed while not owned, once its predecessor is
  ComboNodeEnd = 1,    // listed once its predecessor is owned, owned or not
};

struct hxUpgradeComboNode {
  int32_t after;  // the node owned first; -1 for a root
  uint32_t kind;  // hxUpgradeComboNodeKind
  uint32_t inputCount;
  int32_t inputs[hxUpgradeMaxInputs];  // hxUpgradeGlyph
  uint32_t durationCount;
  float durations[hxUpgradeMaxInputs];  // seconds
  float description[4];                 // x0, y0, x1, y1 in pixels of a 1024 atlas
  uint32_t turned;                      // the description is stored a quarter turn
};

enum hxUpgradeWeapon : uint32_t {
  UpgradeWeaponSword = 0,
  UpgradeWeaponAxe = 1,
  UpgradeWeaponScythe = 2,
};
constexpr uint32_t hxUpgradeWeaponCount = 3;

// The weapon's nodes in node order and their count (46, 33, 41); null and 0 for no weapon.
const hxUpgradeComboNode* hxUpgradeComboTree(uint32_t weapon, uint32_t* count);
