// The dialog box: layout, reveal and wipe, advancing, speakers and portraits, the callbacks,
// refused script indexes and limits, reset and destroy.
#include "action/ui/dialog_box.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/timer.h"
#include "platform/os/fault.h"
#include "tests/action/ui/screen_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// hxHeapVerify fills the stats. The free bytes are compared before and after a step to show that
// nothing was allocated or leaked.
uint64_t freeBytes(hxHeap* heap) {
  hxHeapStats stats{};
  hxHeapVerify(heap, &stats);
  return stats.freeBytes;
}

class DialogBox : public ScreenTest {
 protected:
  void TearDown() override {
    if (built_) hxHudDialog::destroy(&d, nullptr, engine.get(), audio.get(), &context);
    ScreenTest::TearDown();
  }
  // Captureless lambdas convert to the callback pointers. The open and close callbacks write into
  // the journal through callbackUser.
  void build() {
    ASSERT_TRUE(hxHudDialog::build(&d, &context.heap, input.get(), engine.get(), audio.get(), &context, 0));
    built_ = true;
    d.soundTarget = target;
    d.callbackUser = &journal;
    d.openCallback = [](hxHudDialog*, void* user) { static_cast<Journal*>(user)->push_back("open"); };
    d.closeCallback = [](hxHudDialog*, void* user) { static_cast<Journal*>(user)->push_back("close"); };
  }
  // n sentences; speakers as given, else 0.
  void addSentences(int n, std::vector<int32_t> speakers = {}) {
    // Sentence 10 + i names the atlas, so index 10 loads dialog_en_10. The rectangle from (0, 0.5)
    // to (0.5, 0.55) becomes a 512 by 51.2 sprite, and each call must return the next index, i.
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(hxHudDialog::addSentence(&d, 10 + i, {0, 0.5f}, {0.5f, 0.55f},
                                         i < int(speakers.size()) ? speakers[i] : 0),
                i);
  }
  // 1/64 is exact in binary, so 0.25 s is exactly 16 steps. The epsilon stops accumulated rounding
  // from adding one more step.
  void run(float seconds, float dt = 1.0f / 64) {
    for (float t = 0; t < seconds - 1e-6f; t += dt) hxHudDialog::fadeStep(&d, dt);
  }
  // The box opened and the first sentence fully shown.
  void openOn(int32_t index, uint32_t advance = 1) {
    // One second covers the box opening, 0.5 s, and a full reveal after it.
    hxHudDialog::showDialog(&d, advance);
    hxHudDialog::showSentence(&d, index);
    run(1.0f);
    ASSERT_EQ(d.state, DialogSentenceShown);
  }
  // One frame of input with the action released (down last frame, up now).
  void release(uint32_t action) {
    // The action number is used as a bit index here, unlike the kConfirm-style masks.
    // previousDigital is cleared afterwards so a later update sees no second release.
    input->padActions[0].previousDigital = 1u << action;
    input->padActions[0].digital = 0;
    hxTimer timer{};
    timer.scaledDtF32 = 1.0f / 60;
    hxHudDialog::update(&d, &timer, input.get());
    input->padActions[0].previousDigital = 0;
  }
  // A sentence sprite is read as a progress bar: end grows during the reveal and start grows
  // during the wipe-out.
  hxUIItemProgressBar* bar(int32_t i) { return reinterpret_cast<hxUIItemProgressBar*>(d.sentences->data[i]); }
  hxUIPoint at(const hxUIItem* item) {
    hxUIPoint p{};
    hxUIItem::getScreenPosition(&context, &p, item);
    return p;
  }
  // A sentence counts as shown only when it is in the layer and also parented to the box.
  bool onScreen(int32_t i) {
    const hxUIItem* s = d.sentences->data[i];
    bool listed = false;
    for (hxUIItem* it : d.layer->items) listed |= it == s;
    return listed && s->parent == d.box;
  }

  using Journal = std::vector<std::string>;
  Journal journal;
  hxHudDialog d{};
  bool built_ = false;
};

// The box starts with alpha 0. No portraits exist until initChr01 or initChr02, and current and
// sentenceLimit start at -1.
TEST_F(DialogBox, BuildsTheBoxAndPromptAndMakesPortraitsOnDemand) {
  build();
  ASSERT_EQ(d.layer->items.size, 2u);
  EXPECT_EQ(d.box->tag, hxFourCC("BkGd"));
  EXPECT_EQ(d.box->anchors, 0xEu);
  EXPECT_NEAR(at(d.box).x, 67, 1e-3);
  EXPECT_NEAR(at(d.box).y, 570, 1e-3);
  EXPECT_NEAR(d.box->size.x, 1200, 1e-3);
  EXPECT_FLOAT_EQ(d.box->colour[0], 0.5f);
  EXPECT_EQ(d.box->colour[3], 0.0f);
  EXPECT_EQ(d.nextButton->parent, d.box);
  EXPECT_EQ(d.nextButton->anchors, 0xAu);
  EXPECT_NEAR(at(d.nextButton).x, 1170, 1e-3);
  EXPECT_NEAR(at(d.nextButton).y, 660, 1e-3);
  EXPECT_EQ(d.chr01Portrait, nullptr);
  EXPECT_EQ(d.current, -1);
  EXPECT_EQ(d.sentenceLimit, -1);

  // The portraits are put under the box, which becomes the last of the four layer items.
  hxHudDialog::initChr01(&d);
  hxUIItem* first = d.chr01Portrait;
  hxHudDialog::initChr01(&d);  // a second call does nothing
  hxHudDialog::initChr02(&d);
  EXPECT_EQ(d.chr01Portrait, first);
  ASSERT_EQ(d.layer->items.size, 4u);
  EXPECT_EQ(d.layer->items.data[3], d.box);  // drawn over both portraits
  EXPECT_NEAR(d.chr02Portrait->size.x, 537.6f, 1e-3);
  EXPECT_NEAR(at(d.chr02Portrait).x, 796.4f, 1e-3);

  // A sentence's sprite: its rectangle times 1024, off screen until shown.
  addSentences(1);
  hxUIItem* s = d.sentences->data[0];
  EXPECT_NEAR(s->size.x, 512, 1e-2);
  EXPECT_NEAR(s->size.y, 51.2f, 1e-2);
  EXPECT_NEAR(at(s).x, 110, 1e-3);
  EXPECT_NEAR(at(s).y, 590, 1e-3);
  EXPECT_EQ(s->anchors, 0xDu);
  EXPECT_FALSE(onScreen(0));
  EXPECT_EQ(references("action/UI/dialog_en_10/dialog_en_10.tex"), 1u);
}

// The box opens over 0.5 s: at 0.25 s its alpha is 0.5 and its scale is smoothstep(0.5), also 0.5.
// The reveal is held until the box is open, then reaches 0.5 after another 0.25 s.
TEST_F(DialogBox, FirstRevealWaitsForTheOpeningBox) {
  build();
  addSentences(2);
  EXPECT_FALSE(hxHudDialog::isVisible(&d));
  hxHudDialog::showDialog(&d, 1);
  hxHudDialog::showSentence(&d, 0);
  EXPECT_TRUE(onScreen(0));
  EXPECT_EQ(d.state, DialogSentenceRevealing);
  EXPECT_EQ(bar(0)->end, 0.0f);
  run(0.25f);
  EXPECT_FLOAT_EQ(d.boxAlpha, 0.5f);
  EXPECT_FLOAT_EQ(d.box->scale.x, 0.5f);  // smoothstep of one half
  EXPECT_FLOAT_EQ(d.nextButton->colour[3], 0.5f);
  EXPECT_EQ(bar(0)->end, 0.0f);
  run(0.25f);  // the box is open: the reveal starts next frame
  EXPECT_EQ(d.boxAlpha, 1.0f);
  run(0.25f);
  EXPECT_NEAR(bar(0)->end, 0.5f, 1e-5);
  run(0.25f);
  EXPECT_EQ(d.state, DialogSentenceShown);
  EXPECT_TRUE(hxHudDialog::isVisible(&d));
}

// Confirm during a reveal only completes it and plays a sound. A second advance queues sentence 1
// and wipes sentence 0 out over 0.5 s.
TEST_F(DialogBox, AdvancingCompletesARevealThenMovesOn) {
  build();
  addSentences(3);
  hxHudDialog::showDialog(&d, 1);
  run(0.5f);
  hxHudDialog::showSentence(&d, 0);
  run(0.1f);
  release(MenuActionConfirm);
  EXPECT_EQ(d.state, DialogSentenceShown);  // completed, not moved on
  EXPECT_EQ(d.current, 0);
  EXPECT_EQ(bar(0)->end, 1.0f);
  EXPECT_EQ(target->emitters.size, 1u);  // the confirm sound
  release(MenuActionCancel);                 // cancel advances too
  EXPECT_EQ(d.state, DialogSentenceWipingOut);
  EXPECT_EQ(d.queued, 1);
  run(0.25f);
  EXPECT_NEAR(bar(0)->start, 0.5f, 1e-5);
  run(0.25f);
  EXPECT_FALSE(onScreen(0));
  EXPECT_TRUE(onScreen(1));
  EXPECT_EQ(d.current, 1);
  EXPECT_EQ(d.state, DialogSentenceRevealing);
  // The next button pressed and released inside it advances as well.
  run(0.5f);
  // The click at (1190, 680) lies inside the next button at (1170, 660). The press alone changes
  // nothing; the release starts the wipe. Each of the three advances added one emitter.
  hxTimer timer{};
  input->relativeX = 1190;
  input->relativeY = 680;
  input->buttons = 1u << MouseButtonLeft;
  hxHudDialog::update(&d, &timer, input.get());
  EXPECT_EQ(d.state, DialogSentenceShown);
  input->buttons = 0;
  hxHudDialog::update(&d, &timer, input.get());
  EXPECT_EQ(d.state, DialogSentenceWipingOut);
  EXPECT_EQ(d.queued, 2);
  EXPECT_EQ(target->emitters.size, 3u);
}

// A second request during the wipe-out replaces the queued index, so sentence 1 is never shown.
TEST_F(DialogBox, TwoRequestsDuringAWipeOutShowTheLaterOne) {
  build();
  addSentences(3);
  openOn(0);
  hxHudDialog::showSentence(&d, 1);
  EXPECT_EQ(d.state, DialogSentenceWipingOut);
  hxHudDialog::showSentence(&d, 2);
  EXPECT_EQ(d.queued, 2);
  run(0.5f);
  EXPECT_EQ(d.current, 2);
  EXPECT_FALSE(onScreen(1));
  EXPECT_TRUE(onScreen(2));
}

TEST_F(DialogBox, LimitClosesTheBoxAndIsClampedToTheSentences) {
  struct Case {
    int32_t sentences, limit, from;
  };
  // A limit of 3 closes from sentence 2 though more exist; a limit above the count closes from
  // the last sentence instead of showing one that does not exist.
  for (const Case c : {Case{5, 3, 2}, Case{2, 10, 1}}) {
    SCOPED_TRACE(c.limit);
    build();
    addSentences(c.sentences);
    openOn(c.from);
    hxHudDialog::setSentenceLimit(&d, c.limit);
    EXPECT_EQ(hxHudDialog::advanceLimit(&d), std::min(c.limit, c.sentences));
    journal.clear();
    release(MenuActionConfirm);
    EXPECT_EQ(d.boxAlphaTarget, 0.0f);
    EXPECT_EQ(d.state, DialogSentenceWipingOut);
    EXPECT_EQ(d.queued, -1);
    EXPECT_EQ(journal, Journal({"close"}));
    run(1.0f);
    EXPECT_EQ(d.current, -1);
    EXPECT_FALSE(hxHudDialog::isVisible(&d));
    // Destroyed inside the loop so the next case can build afresh.
    hxHudDialog::destroy(&d, nullptr, engine.get(), audio.get(), &context);
    built_ = false;
  }
}

// Speakers 1, 2 and 0. A speaker's portrait slides in. When speaker 2 takes over, chr01's dim
// target goes to 1, its red channel falls to 0.3 and its alpha stays 1.
TEST_F(DialogBox, SpeakersSlideAndDimThePortraits) {
  build();
  hxHudDialog::initChr01(&d);
  hxHudDialog::initChr02(&d);
  addSentences(3, {1, 2, 0});
  openOn(0);
  EXPECT_TRUE(d.chr01Shown);
  EXPECT_FALSE(d.chr02Shown);
  EXPECT_EQ(d.chr01Slide, 1.0f);
  EXPECT_NEAR(at(d.chr01Portrait).x, 0, 1e-3);
  EXPECT_NEAR(at(d.chr01Portrait).y, 289.2f, 1e-3);
  EXPECT_EQ(d.chr01Portrait->colour[0], 1.0f);

  hxHudDialog::showSentence(&d, 1);
  run(0.5f);  // the wipe-out; speaker 2 attached at its end
  EXPECT_EQ(d.current, 1);
  EXPECT_EQ(d.chr01DimTarget, 1.0f);
  EXPECT_TRUE(d.chr02Shown);
  run(1.0f / 64);
  // chr02 starts its slide 600 to the right of its place.
  EXPECT_GT(at(d.chr02Portrait).x, 796.4f + 590);
  run(1.0f);
  EXPECT_NEAR(d.chr01Portrait->colour[0], 0.3f, 1e-5);
  EXPECT_EQ(d.chr01Portrait->colour[3], 1.0f);
  EXPECT_NEAR(at(d.chr02Portrait).x, 796.4f, 1e-3);
  EXPECT_EQ(d.chr02Portrait->colour[0], 1.0f);

  // Speaker 0 changes nothing.
  hxHudDialog::showSentence(&d, 2);
  run(1.0f);
  EXPECT_EQ(d.chr01DimTarget, 1.0f);
  EXPECT_EQ(d.chr02DimTarget, 0.0f);

  // Closing slides both out; they stay visible until the slide ends.
  hxHudDialog::hideDialog(&d);
  run(0.25f);
  EXPECT_TRUE(hxHudDialog::isVisible(&d));
  run(1.0f);
  EXPECT_FALSE(d.chr01Shown);
  EXPECT_FALSE(d.chr02Shown);
  EXPECT_NEAR(at(d.chr01Portrait).x, -600, 1e-3);
  EXPECT_FALSE(hxHudDialog::isVisible(&d));
}

// With advance 0 the next button stays transparent and Confirm neither advances nor plays a sound.
// Only showNextSentence moves on.
TEST_F(DialogBox, WithoutAdvanceOnlyTheScriptMovesOn) {
  build();
  addSentences(2);
  openOn(0, 0);
  EXPECT_EQ(d.nextButton->colour[3], 0.0f);
  release(MenuActionConfirm);
  EXPECT_EQ(d.state, DialogSentenceShown);
  EXPECT_EQ(target->emitters.size, 0u);
  hxHudDialog::showNextSentence(&d);
  EXPECT_EQ(d.state, DialogSentenceWipingOut);
  EXPECT_EQ(d.queued, 1);
}

// One hide calls close and then end. After resetEndCallback a hide calls only close, even with the
// box already hidden.
TEST_F(DialogBox, CallbacksRunOpenCloseThenEnd) {
  build();
  hxHudDialog::setEndCallback(&d, [](hxHudDialog*, void* user) { static_cast<Journal*>(user)->push_back("end"); },
                              &journal);
  hxHudDialog::showDialog(&d, 1);
  hxHudDialog::hideDialog(&d);
  EXPECT_EQ(journal, Journal({"open", "close", "end"}));
  hxHudDialog::resetEndCallback(&d);
  hxHudDialog::hideDialog(&d);
  EXPECT_EQ(journal, Journal({"open", "close", "end", "close"}));
}

TEST_F(DialogBox, ScriptIndexesOutsideTheListAreRefused) {
  build();
  addSentences(2);
  // The state numbers in the comments below match the states their blocks check: 0 idle, 1 wiping
  // out, 2 revealing, 3 shown.
  LogCapture log;
  // State 0: nothing attached.
  hxHudDialog::showDialog(&d, 1);
  hxHudDialog::showSentence(&d, 2);
  EXPECT_EQ(d.state, DialogSentenceIdle);
  EXPECT_EQ(d.current, -1);
  EXPECT_TRUE(log.contains("refused"));
  // State 2: the index is not used; the reveal completes.
  hxHudDialog::showSentence(&d, 0);
  run(0.6f);
  hxHudDialog::showSentence(&d, 99);
  EXPECT_EQ(d.state, DialogSentenceShown);
  EXPECT_EQ(bar(0)->end, 1.0f);
  // State 3: not queued, still shown.
  log.clear();
  hxHudDialog::showSentence(&d, -1);
  EXPECT_EQ(d.state, DialogSentenceShown);
  EXPECT_TRUE(log.contains("refused"));
  // State 1: the queued request stays.
  hxHudDialog::showSentence(&d, 1);
  hxHudDialog::showSentence(&d, 7);
  EXPECT_EQ(d.queued, 1);
  run(1.0f);
  EXPECT_EQ(d.current, 1);
}

TEST_F(DialogBox, ASentenceThatCannotBeStoredMakesNoSprite) {
  // The arrays on an owner heap of their own, which can be filled.
  constexpr uint64_t kBytes = 64 * 1024;
  void* region = std::aligned_alloc(64, kBytes);
  hxHeap owner{};
  hxHeap::create(&owner, region, kBytes);
  ASSERT_TRUE(hxHudDialog::build(&d, &owner, input.get(), engine.get(), audio.get(), &context, 0));
  built_ = true;
  // The first 32 sentences fit the arrays' inline room, so none of them grows an array.
  addSentences(32);  // all inline
  // This leaves 64 bytes free on the owner heap. With a virtual allocation fault injected, growing
  // to a 33rd slot fails.
  void* filler = hxAlloc(&owner, freeBytes(&owner) - 64);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  const uint64_t before = freeBytes(&context.heap);
  {
    LogCapture log;
    EXPECT_EQ(hxHudDialog::addSentence(&d, 1, {0, 0}, {0.1f, 0.1f}, 0), -1);
    EXPECT_TRUE(log.contains("cannot grow"));
  }
  // The context heap is unchanged, so the refused sentence made no sprite, and neither array grew.
  EXPECT_EQ(freeBytes(&context.heap), before);
  EXPECT_EQ(d.sentences->size, 32u);
  EXPECT_EQ(d.speakers->size, 32u);
  hxOsClearFaults();
  hxFree(&owner, filler);
  // Once room is back, the same call stores the sentence at index 32.
  EXPECT_EQ(hxHudDialog::addSentence(&d, 1, {0, 0}, {0.1f, 0.1f}, 0), 32);
  // The dialog is destroyed before its owner heap, and that heap is destroyed before its region is
  // freed.
  hxHudDialog::destroy(&d, nullptr, engine.get(), audio.get(), &context);
  built_ = false;
  hxHeap::destroy(&owner);
  std::free(region);
}

// Forty sentences, with speaker 1 on the first only, go past the 32 inline slots.
TEST_F(DialogBox, ResetKeepsTheSentencesAndDestroyFreesEachOnce) {
  const uint64_t start = freeBytes(&context.heap);
  build();
  hxHudDialog::initChr01(&d);
  addSentences(40, {1});  // past the inline room
  openOn(0);
  // reset takes sentence 0 off the screen and hides chr01, but keeps all 40 sentences for reuse.
  hxHudDialog::reset(&d);
  EXPECT_FALSE(onScreen(0));
  EXPECT_EQ(d.sentences->size, 40u);
  EXPECT_EQ(d.current, -1);
  EXPECT_EQ(d.state, DialogSentenceIdle);
  EXPECT_EQ(d.chr01Shown, 0u);
  EXPECT_FALSE(hxHudDialog::isVisible(&d));
  // Shown again after the reset, then destroyed with a sentence on screen.
  openOn(5);
  const uint64_t layerBefore = d.layer->items.size;
  // Resizing to 667 by 375 adds no layer items. It lays out sentence 7 with the box even though it
  // is unattached, halving its width from 512 to 256.
  hxHudDialog::resize(&d, 667, 375);
  EXPECT_EQ(d.layer->items.size, layerBefore);
  EXPECT_EQ(d.sentences->data[7]->parent, nullptr);
  EXPECT_NEAR(d.sentences->data[7]->size.x, 256, 1e-2);  // laid out with the box
  hxHudDialog::destroy(&d, nullptr, engine.get(), audio.get(), &context);
  built_ = false;
  // Free bytes return exactly to the starting count, and the atlas reference drops to 0.
  EXPECT_EQ(freeBytes(&context.heap), start);
  EXPECT_EQ(references("action/UI/dialog_en_10/dialog_en_10.tex"), 0u);
}

}  // namespace
