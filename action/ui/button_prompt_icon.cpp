/*
 * Chooses, at each update, what an owner's sprite shows for one input action. With a pad present,
 * the action's bound codes are shown in turn, two seconds each, from that pad's 8-by-8 atlas.
 * Otherwise the first bound code that has a key cell is shown from the 4-by-4 keyboard atlas. When
 * nothing drawable remains, the sprite's own texture, UV rectangle and rotation, saved by init,
 * are put back.
 */
#include "action/ui/button_prompt_icon.h"

#include <cmath>

#include "engine/core/input_system.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/texture_cache.h"

const char* const hxButtonPromptIcon::kPadAtlasNames[hxPadGlyphKindCount] = {
    "action/UI/gamepad_icon/gamepad_icon_ps3/gamepad_icon_ps3.tex",
    "action/UI/gamepad_icon/gamepad_icon_ps4/gamepad_icon_ps4.tex",
    "action/UI/gamepad_icon/gamepad_icon_xbox360/gamepad_icon_xbox360.tex",
    "action/UI/gamepad_icon/gamepad_icon_xbox1/gamepad_icon_xbox1.tex",
    "action/UI/gamepad_icon/gamepad_icon_steam/gamepad_icon_steam.tex",
    "action/UI/gamepad_icon/gamepad_icon_mfi/gamepad_icon_mfi.tex",
};
const char* const hxButtonPromptIcon::kKeyboardAtlasName = "action/UI/gamepad_icon/keyboard/keyboard.tex";

namespace {

constexpr uint32_t kPadCodeCount = 55;   // codes 0..54
constexpr uint32_t kFirstKeyCode = 55;   // codes 55..145
constexpr uint32_t kKeyCodeCount = 91;
// The size of the code buffer that update hands to getActionBinding.
constexpr uint32_t kBindingCapacity = 19;

struct Cell {
  int8_t column, row;
};

// The layout of the pad atlases (all six alike): one cell of 1/8 of the side per pad code.
constexpr Cell kPadCells[kPadCodeCount] = {
    {0, 2}, {1, 2}, {2, 2}, {3, 2},                          // 0-3 A B X Y
    {1, 6}, {1, 7}, {4, 6}, {4, 7},                          // 4-7 shoulders
    {0, 7}, {0, 6},                                          // 8-9 start, back
    {6, 3}, {4, 3}, {5, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3},  // 10-16
    {6, 5}, {4, 5}, {5, 5}, {0, 5}, {1, 5}, {2, 5}, {3, 5},  // 17-23
    {6, 4}, {4, 4}, {5, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4},  // 24-30
    {3, 6}, {2, 6}, {3, 7}, {2, 7},                          // 31-34 triggers
    {4, 0}, {5, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0},          // 35-40 left stick
    {4, 1}, {5, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1},          // 41-46 right stick
    {4, 2}, {5, 2}, {6, 2}, {7, 2},                          // 47-50 d-pad
    {5, 7}, {5, 7}, {5, 7}, {5, 7},                          // 51-54
};

// The layout of the keyboard atlas: one cell of 1/4 of the side for eight keys, none (-1) for
// the others; indexed by code - 55.
constexpr auto kKeyCells = [] {
  // Wrapped in a struct so the constexpr lambda can return the array by value.
  struct Table {
    Cell cells[kKeyCodeCount];
  } t{};
  // Every key starts without a cell, so update skips any key not listed below.
  for (Cell& c : t.cells) c = {-1, -1};
  t.cells[67 - kFirstKeyCode] = {3, 2};   // Enter
  t.cells[78 - kFirstKeyCode] = {2, 2};   // Back
  t.cells[103 - kFirstKeyCode] = {0, 2};  // 1
  t.cells[104 - kFirstKeyCode] = {1, 2};  // 2
  t.cells[121 - kFirstKeyCode] = {1, 3};  // C
  t.cells[135 - kFirstKeyCode] = {2, 3};  // Q
  t.cells[136 - kFirstKeyCode] = {3, 3};  // R
  t.cells[144 - kFirstKeyCode] = {0, 3};  // Z
  return t;
}();

void show(hxUIItem* sprite, hxTexture* texture, hxUIPoint uvMin, hxUIPoint uvMax, float rotation) {
  sprite->table->setTexture(sprite, texture);
  sprite->table->setUVRect(sprite, uvMin, uvMax);
  sprite->rotation = rotation;
}

void showDefault(hxButtonPromptIcon* icon) {
  show(icon->sprite, icon->defaultTexture, icon->defaultUVMin, icon->defaultUVMax, icon->defaultRotation);
}

}  // namespace

void hxButtonPromptIcon::init(hxButtonPromptIcon* icon, const hxInputSystem* input, hxGfxEngine* gfx,
                              hxUIItem* sprite, void*, uint32_t actionSet, uint32_t action) {
  for (uint32_t i = 0; i < hxPadGlyphKindCount; ++i) icon->padAtlases[i] = gfx->textureCache.get(kPadAtlasNames[i]);
  icon->keyboardAtlas = gfx->textureCache.get(kKeyboardAtlasName);
  icon->sprite = sprite;
  icon->defaultTexture = sprite->table->getTexture(sprite);
  icon->defaultUVMin = sprite->table->getUVMin(sprite);
  icon->defaultUVMax = sprite->table->getUVMax(sprite);
  icon->defaultRotation = sprite->rotation;
  icon->actionSet = actionSet;
  icon->action = action;
  icon->cycleTime = 0.0f;
  icon->pad = 0;
  // Run at once with dt 0 so the sprite shows the binding before the first frame's update.
  update(icon, input, 0.0f);
}

void hxButtonPromptIcon::update(hxButtonPromptIcon* icon, const hxInputSystem* input, float dt) {
  uint32_t codes[kBindingCapacity];
  const uint32_t count =
      hxInputSystem::getActionBinding(input, icon->pad, icon->actionSet, icon->action, codes, kBindingCapacity);
  // A connected or claimed pad selects pad art, even when the binding also holds keys.
  const bool gamepad = input->padConnected[icon->pad] || input->padClaimed[icon->pad];
  if (gamepad) {
    uint32_t kind = PadGlyphXbox360;
    if (input->provider.getPadKind) kind = input->provider.getPadKind(input->provider.user, icon->pad);
    if (kind >= hxPadGlyphKindCount) kind = PadGlyphXbox360;
    if (count == 0) return showDefault(icon);
    // fmod, without its cost in the usual case of a clock still inside the codes.
    const float clock = icon->cycleTime + 0.5f * dt;
    // The clock gains 0.5 per second, so each code holds for two seconds. With 3 codes, it wraps
    // after 6 s, so 3.1 becomes 0.1.
    icon->cycleTime = clock >= 0.0f && clock < float(count) ? clock : std::fmod(clock, float(count));
    uint32_t index = uint32_t(icon->cycleTime);
    if (index >= count) index = count - 1;  // rounding at the top of the range
    uint32_t code = codes[index];
    // A key code met in the pad cycle is not drawn. The first code is shown instead and the cycle
    // restarts; if that code too is not a pad code, the default look returns.
    if (code >= kPadCodeCount) {
      code = codes[0];
      icon->cycleTime = 0.0f;
      if (code >= kPadCodeCount) return showDefault(icon);
    }
    const Cell c = kPadCells[code];
    // Code 1 at column 1, row 2 takes the cell from (0.125, 0.25) to (0.25, 0.375).
    const hxUIPoint uv = {c.column * 0.125f, c.row * 0.125f};
    return show(icon->sprite, icon->padAtlases[kind], uv, {uv.x + 0.125f, uv.y + 0.125f}, 0.0f);
  }
  // Without a pad, codes outside 55..145 and keys without art are passed over.
  for (uint32_t i = 0; i < count; ++i) {
    if (codes[i] < kFirstKeyCode || codes[i] >= kFirstKeyCode + kKeyCodeCount) continue;
    const Cell c = kKeyCells.cells[codes[i] - kFirstKeyCode];
    if (c.column < 0) continue;
    const hxUIPoint uv = {c.column * 0.25f, c.row * 0.25f};
    return show(icon->sprite, icon->keyboardAtlas, uv, {uv.x + 0.25f, uv.y + 0.25f}, 0.0f);
  }
  // With no drawable key, the clock restarts so a pad cycle later begins at its first code.
  icon->cycleTime = 0.0f;
  showDefault(icon);
}

void hxButtonPromptIcon::release(hxButtonPromptIcon* icon, void*, hxGfxEngine* gfx) {
  // The default look goes back first so the sprite no longer points at an atlas about to be
  // released.
  showDefault(icon);
  for (hxTexture*& t : icon->padAtlases) {
    if (t) gfx->textureCache.release(t);
    t = nullptr;
  }
  if (icon->keyboardAtlas) gfx->textureCache.release(icon->keyboardAtlas);
  icon->keyboardAtlas = nullptr;
}
