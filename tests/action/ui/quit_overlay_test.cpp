// The quit overlay: its items, the keys and clicks that reach the owner's two functions (with
// the owner as user pointer), the held button moving the highlight, missing functions, and a
// rebuild in another language.
#include "action/ui/quit_overlay.h"

#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

// Fixture that passes itself as the user pointer, so the callbacks record into calls.
class Quit : public FrameScriptTest {
 protected:
  void build(int32_t language = 0, bool withConfirm = true, bool withCancel = true) {
    ASSERT_TRUE(hxQuitOverlay::build(&overlay, &context, language, withConfirm ? onConfirm : nullptr,
                                     withCancel ? onCancel : nullptr, this));
  }
  // Destroying twice is harmless, as the last test shows, so this also covers tests that already
  // destroyed the overlay.
  void TearDown() override {
    hxQuitOverlay::destroy(&overlay);
    FrameScriptTest::TearDown();
  }
  // The recording owner: a call counts only with the owner's own pointer.
  static void onConfirm(void* user) { static_cast<Quit*>(user)->calls.push_back("confirm"); }
  static void onCancel(void* user) { static_cast<Quit*>(user)->calls.push_back("cancel"); }

  // The default cursor at (-100,-100) lies off every item, so frames without a cursor hover
  // nothing.
  void frame(uint32_t held = 0, hxUIPoint cursor = {-100, -100}, bool button = false) {
    setInput(held, cursor, button);
    tick();
    hxQuitOverlay::update(&overlay, &timer, input.get());
  }
  // Each action held for one frame and let go in the next.
  void release(std::initializer_list<uint32_t> actions) {
    for (uint32_t held : actions) {
      // Actions count on release, so each held frame is followed by an empty one.
      frame(held);
      frame();
    }
  }
  // Takes a cache reference to read the key and gives it back at once, so reference counts checked
  // later are unaffected.
  uint32_t keyOf(const char* atlas) {
    hxTexture* t = engine->textureCache.get(atlas);
    const uint32_t key = t->key;
    engine->textureCache.release(t);
    return key;
  }
  // Verifies the heap, then returns its free bytes. Equal readings before build and after destroy
  // show the overlay returned everything it took.
  uint64_t heapFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&context.heap, &stats));
    return stats.freeBytes;
  }

  hxQuitOverlay overlay;
  std::vector<std::string> calls;
};

TEST_F(Quit, ItemsStandWhereTheTableSaysWithTheirParentsAndArt) {
  build();
  // Item 1 is the BkGd panel, the parent of the title and both buttons.
  const hxUIItem* panel = overlay.layer->items[1];
  const struct {
    const char* tag;
    hxUIPoint at, size;
    uint32_t anchors;
    const hxUIItem* parent;
    float colour[4];
    const char* atlas;
  } rows[] = {
      {"bkGg", {0, 0}, {1334, 750}, 15, nullptr, {0, 0, 0, 0.75f}, "action/UI/hud_icon/hud_icon.tex"},
      {"BkGd", {317, 237.5f}, {700, 275}, 48, nullptr, {0.35f, 0.35f, 0.35f, 1}, "action/UI/hud_icon/hud_icon.tex"},
      {"quit", {550, 310}, {256, 42}, 48, panel, {1, 1, 1, 1}, "action/UI/quit_en/quit_en.tex"},
      {"item", {415, 395}, {200, 70}, 48, panel, {0.5f, 0.5f, 0.5f, 1}, "action/UI/upgrade/upgrade.tex"},
      {"item", {720, 395}, {200, 70}, 48, panel, {0.5f, 0.5f, 0.5f, 1}, "action/UI/upgrade/upgrade.tex"},
      {"bkTx", {488, 410}, {100, 36}, 6, overlay.cancelButton, {1, 1, 1, 1}, "action/UI/quit_en/quit_en.tex"},
      {"cfTx", {778, 410}, {100, 36}, 48, overlay.confirmButton, {1, 1, 1, 1}, "action/UI/quit_en/quit_en.tex"},
  };
  ASSERT_EQ(overlay.layer->items.size, std::size(rows));
  for (uint64_t i = 0; i < std::size(rows); ++i) {
    const hxUIItem* item = overlay.layer->items[i];
    const auto& r = rows[i];
    EXPECT_EQ(item->tag, hxFourCC(r.tag)) << i;
    EXPECT_FLOAT_EQ(at(item).x, r.at.x) << i;
    EXPECT_FLOAT_EQ(at(item).y, r.at.y) << i;
    EXPECT_FLOAT_EQ(item->size.x, r.size.x) << i;
    EXPECT_FLOAT_EQ(item->size.y, r.size.y) << i;
    EXPECT_EQ(item->anchors, r.anchors) << i;
    EXPECT_EQ(item->parent, r.parent) << i;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(item->colour[k], r.colour[k]) << i;
    EXPECT_EQ(item->table->getTexture(item)->key, keyOf(r.atlas)) << i;
  }
  // Cancel is the left button at x 415 and confirm the right one at 720. Each caption is parented
  // to its button.
  EXPECT_EQ(overlay.cancelButton, overlay.layer->items[3]);
  EXPECT_EQ(overlay.confirmButton, overlay.layer->items[4]);
  EXPECT_EQ(overlay.cancelCaption, overlay.layer->items[5]);
  EXPECT_EQ(overlay.confirmCaption, overlay.layer->items[6]);
  // The buttons are the list's row sprite and press darker than their captions.
  const auto* row = reinterpret_cast<const hxUIItemButton*>(overlay.confirmButton);
  EXPECT_FLOAT_EQ(row->corners[0].y, 0.005859375f);
  EXPECT_FLOAT_EQ(row->corners[3].y, 0.123046875f);
  EXPECT_FLOAT_EQ(row->pressedColour[0], 0.2f);
  EXPECT_FLOAT_EQ(reinterpret_cast<const hxUIItemButton*>(overlay.cancelCaption)->pressedColour[0], 0.3f);
  const auto* question = reinterpret_cast<const hxUIItemImage*>(overlay.layer->items[2]);
  // The title's v coordinate ends at 42/256, the same 42 as its height.
  EXPECT_FLOAT_EQ(question->corners[3].y, 42.0f / 256);
  // Selection 0 is the cancel button.
  EXPECT_EQ(overlay.selection, 0u);
}

TEST_F(Quit, KeysReachTheOwnerAsTheSelectionSays) {
  const struct {
    std::vector<uint32_t> releases;
    std::vector<std::string> calls;
  } cases[] = {
      {{kConfirm}, {"cancel"}},                   // selection 0 after a build
      {{kRight, kConfirm}, {"confirm"}},
      {{kRight, kLeft, kConfirm}, {"cancel"}},
      {{kRight, kCancel}, {"cancel"}},            // MenuCancel resumes whatever the selection
      {{kRight | kConfirm}, {"confirm"}},         // the selection moves before the confirm counts
      {{kRight, kConfirm | kCancel}, {"cancel"}}, // one answer a frame, and cancel wins
      {{kLeft, kRight}, {}},
  };
  for (const auto& c : cases) {
    // Every case rebuilds, so it starts from selection 0.
    build();
    calls.clear();
    for (uint32_t held : c.releases) release({held});
    EXPECT_EQ(calls, c.calls) << c.releases.size() << " releases, first " << c.releases[0];
    hxQuitOverlay::destroy(&overlay);
  }
}

TEST_F(Quit, HoldingConfirmLightsItBeforeTheReleaseQuits) {
  build();
  // Only the selected button is lit: cancel at alpha 1, confirm at 0.
  frame();
  EXPECT_EQ(overlay.cancelButton->colour[3], 1.0f);
  EXPECT_EQ(overlay.confirmButton->colour[3], 0.0f);
  EXPECT_EQ(overlay.cancelCaption->colour[3], 1.0f);
  const hxUIPoint onConfirm = {730, 400};  // the button, not its caption
  // Holding the press over the confirm button moves the selection to 1, but nothing is called
  // while the button is down.
  frame(0, onConfirm, true);
  frame(0, onConfirm, true);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(overlay.selection, 1u);
  EXPECT_EQ(overlay.confirmButton->colour[3], 1.0f);
  EXPECT_EQ(overlay.cancelButton->colour[3], 0.0f);
  EXPECT_FLOAT_EQ(overlay.confirmButton->colour[0], 0.3f);  // both of the held pair darken
  EXPECT_FLOAT_EQ(overlay.confirmCaption->colour[0], 0.3f);
  EXPECT_FLOAT_EQ(overlay.cancelCaption->colour[0], 1.0f);
  EXPECT_EQ(overlay.cancelCaption->colour[3], 1.0f);  // both captions stay visible
  EXPECT_EQ(overlay.confirmCaption->colour[3], 1.0f);
  // The call is checked after the release frame and one more frame.
  frame(0, onConfirm, false);
  frame();
  EXPECT_EQ(calls, std::vector<std::string>{"confirm"});

  // A click on the cancel caption resumes and moves the highlight back.
  calls.clear();
  const hxUIPoint onCancelCaption = {500, 420};
  for (bool down : {true, true, false, false}) frame(0, onCancelCaption, down);
  EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
  EXPECT_EQ(overlay.selection, 0u);
  EXPECT_EQ(overlay.cancelButton->colour[3], 1.0f);

  // Pressed on the panel and let go there: nothing.
  calls.clear();
  // (350,260) lies inside the panel but outside both buttons.
  for (bool down : {true, true, false, false}) frame(0, {350, 260}, down);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(overlay.selection, 0u);
}

TEST_F(Quit, AMissingFunctionIsSkippedAndAMissingCancelLetsAConfirmThrough) {
  build(0, true, false);
  // With no cancel function, confirm and cancel in the same frame call confirm. With both
  // functions present, cancel wins.
  release({kRight, kConfirm | kCancel});
  EXPECT_EQ(calls, std::vector<std::string>{"confirm"});
  hxQuitOverlay::destroy(&overlay);

  calls.clear();
  build(0, false, false);
  // With neither function present, no input calls anything.
  release({kConfirm, kCancel, kRight, kConfirm});
  EXPECT_TRUE(calls.empty());
}

TEST_F(Quit, ARebuildInChineseAsksForTheChineseAtlasWithSelectionZero) {
  const uint64_t before = heapFree();
  build(0);
  release({kRight});
  ASSERT_EQ(overlay.selection, 1u);
  EXPECT_GT(references("action/UI/quit_en/quit_en.tex"), 0u);
  hxQuitOverlay::destroy(&overlay);
  EXPECT_EQ(heapFree(), before);
  EXPECT_EQ(references("action/UI/quit_en/quit_en.tex"), 0u);
  EXPECT_EQ(references("action/UI/upgrade/upgrade.tex"), 0u);

  // Language 1 loads the quit_ch atlas, and the rebuild starts again at selection 0, so confirming
  // resumes.
  build(1);
  EXPECT_EQ(overlay.selection, 0u);
  EXPECT_GT(references("action/UI/quit_ch/quit_ch.tex"), 0u);
  EXPECT_EQ(references("action/UI/quit_en/quit_en.tex"), 0u);
  release({kConfirm});
  EXPECT_EQ(calls, std::vector<std::string>{"cancel"});

  // The owner's frame: the group's quads, drawn after a resize.
  std::vector<uint8_t> bytes(1 << 14);
  // writeCursor counts bytes. Six items write plain quads and the panel writes its own vertex
  // count.
  hxDynamicBuffer buffer{};
  buffer.cpuCopy = bytes.data();
  buffer.size = uint32_t(bytes.size());
  hxQuitOverlay::buildVertices(&overlay, &buffer);
  EXPECT_EQ(buffer.writeCursor, (6 * hxUIQuadVertices + hxUIItemPanel::kVertexCount) * sizeof(hxUIVertex));
  // Resizing to half the screen brings the full-screen backdrop down to 667 wide.
  hxQuitOverlay::resize(&overlay, 667, 375);
  EXPECT_FLOAT_EQ(overlay.layer->items[0]->size.x, 667);
  hxQuitOverlay::destroy(&overlay);
  hxQuitOverlay::destroy(&overlay);  // twice is harmless
  EXPECT_EQ(heapFree(), before);
}

}  // namespace
