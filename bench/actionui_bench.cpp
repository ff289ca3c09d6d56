// The game's HUD widgets on a started engine (no content: every atlas is the cache's empty
// record), the log off.
// Prompt icon: one update in the gamepad look, a pad provider answering three pad codes, against
// a plain table lookup writing the same texture and four corners. "per_item" is one update.
// HUD frame: the player bars with a slide always running, the soul counter counting and the boss
// bar fading in, updated and their vertices built into the engine's dynamic buffer, against the
// same quads written by a plain loop into the same buffer. "per_item" is one frame.
// Result panels frame: the dialog revealing a sentence, the area panel counting and the chapter
// panel mid-reveal, updated and their vertices built, against the same quads by a plain loop.
// Pause menu frame: open on the items page with the pictures' fly-in kept running and a menu
// key held in the items list (its direction turned at either end), updated and its vertices
// built, against the same picture moves, row alphas and quads written by a plain loop.
// Scroll list: one update of a 40-row list with two captions per row, MenuDown held and the
// spring kept running, against the same per-row arithmetic, moves and alpha writes over a plain
// array of records; a third case times the rows' design-space moves alone. "per_item" is one
// frame.
// Main menu: one frame on page 0 while page 1 fades out (both page fades changing, so both lists
// slide and their items take the fades) and two main descriptions wipe (one in, one out), updated
// and its vertices built, against the same quads and alpha writes by a plain loop. "per_item" is
// one frame.
// Upgrade shop frame: tab 0 with eight rows, MenuDown held in the list (turned at either end),
// updated and its vertices built, against the same quads by a plain loop. Shop affordability:
// setRowAffordability over 60 price items in the five lists, against a plain loop comparing 60
// prices with the souls and writing their colours.
// Upgrade shop combo frame: the scythe tab with node 33's thirteen inputs demonstrated and
// popping (kept out of its tail), updated and its vertices built, against the same quads by a
// plain loop. Sword rebuild: rebuildSwordList on the default progress, against building as many
// plain item records as the rebuild makes into an array.
// Main-menu options: one frame on page 4 while the volume knob is dragged (the left button held,
// the cursor swinging across the track) with the language list folded, updated and its vertices
// built, against the same quads and the rows' alpha writes by a plain loop. "per_item" is one
// frame.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "action/data/progress.h"
#include "action/ui/area_result.h"
#include "action/ui/boss_bar.h"
#include "action/ui/button_prompt_icon.h"
#include "action/ui/chapter_result.h"
#include "action/ui/dialog_box.h"
#include "action/ui/main_menu_screen.h"
#include "action/ui/pause_menu.h"
#include "action/ui/player_bars.h"
#include "action/ui/screen_common.h"
#include "action/ui/scroll_list.h"
#include "action/ui/soul_counter.h"
#include "action/ui/upgrade_screen.h"
#include "bench/bench_support.h"
#include "engine/core/file_system.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

struct Screen {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 16u << 20, kUI = 1u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kUI)};
  hxUIContext context{};

  Screen() {
    hxLogSetSink([](const char*, void*) {}, nullptr);
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxUIContext::startup(&context, engine.get(), nullptr, regions[3], kUI);
    context.designSize = {1334, 750};
    context.screenSize = {1334, 750};
  }
  ~Screen() {
    engine->drainRenderCommands();
    hxUIContext::shutdown(&context);
    engine->shutdown();
    files.shutdown();
    for (void* r : regions) std::free(r);
    hxLogSetSink(nullptr, nullptr);
  }
};

uint32_t threeCodes(void*, uint32_t, uint32_t, uint32_t, uint32_t* codes, uint32_t capacity) {
  const uint32_t answer[3] = {0, 1, 47};
  uint32_t n = 0;
  for (; n < 3 && n < capacity; ++n) codes[n] = answer[n];
  return n;
}

void BM_PromptIconUpdate(benchmark::State& state) {
  Screen screen;
  const float white[4] = {1, 1, 1, 1};
  hxUIItem* sprite = hxUIItemImage::create(&screen.context, 1, {40, 40}, {0, 0}, {1, 1}, white, AnchorTop, nullptr);
  std::unique_ptr<hxInputSystem> input(new hxInputSystem{});
  hxInputSystem::reset(input.get());
  input->padClaimed[0] = 1;
  input->provider.claimsPad = [](void*, uint32_t pad) { return pad == 0; };
  input->provider.getPadKind = [](void*, uint32_t) { return 1u; };
  input->provider.getDigitalActionCodes = threeCodes;
  hxButtonPromptIcon icon{};
  hxButtonPromptIcon::init(&icon, input.get(), screen.engine.get(), sprite, nullptr, 0, 0);
  for (auto _ : state) {
    hxButtonPromptIcon::update(&icon, input.get(), 1.0f / 60);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
  hxButtonPromptIcon::release(&icon, nullptr, screen.engine.get());
  hxUIItem::destroy(&screen.context, screen.engine.get(), sprite);
}
BENCHMARK(BM_PromptIconUpdate);

// The baseline: the cell of the code at the clock's index from a table, the texture and four
// corners written.
void BM_PromptIconBaseline(benchmark::State& state) {
  struct Sprite {
    const void* texture;
    hxUIPoint corners[4];
  } sprite{};
  static const uint8_t cells[55][2] = {{0, 2}, {1, 2}};
  const void* atlases[6] = {&sprite, &cells, &state, nullptr, nullptr, nullptr};
  uint32_t kind = 1;
  float clock = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kind);
    clock += 0.5f / 60;
    if (clock >= 3) clock -= 3;
    const uint32_t code = uint32_t(clock) & 1;
    const float u = cells[code][0] * 0.125f, v = cells[code][1] * 0.125f;
    sprite.texture = atlases[kind];
    sprite.corners[0] = {u, v};
    sprite.corners[1] = {u + 0.125f, v};
    sprite.corners[2] = {u, v + 0.125f};
    sprite.corners[3] = {u + 0.125f, v + 0.125f};
    benchmark::DoNotOptimize(sprite);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_PromptIconBaseline);

struct Hud {
  Screen screen;
  hxHudPlayerBars bars{};
  hxHudBossBar boss{};
  hxHudSoulCounter souls{};
  hxUIGroup* soulGroup = nullptr;
  hxUILayer* soulLayer = nullptr;

  Hud() {
    hxHudPlayerBars::build(&bars, &screen.context.heap, &screen.context, 2, 1, true);
    bars.hudAlpha = 1;
    hxHudPlayerBars::addHpSlot(&bars, 0.8f);
    hxHudBossBar::build(&boss, nullptr, &screen.context);
    boss.alphaTarget = 1;
    soulGroup = hxUIGroup::create(&screen.context);
    soulLayer = hxUIGroup::addLayer(&screen.context, soulGroup);
    hxHudSoulCounter::build(&souls, nullptr, &screen.context, soulLayer, nullptr, {1240, 28});
    souls.hudAlpha = 1;
  }
  ~Hud() {
    hxHudPlayerBars::destroy(&bars);
    hxHudBossBar::destroy(&boss);
    hxUIGroup::destroy(&screen.context, soulGroup);
  }
  hxDynamicBuffer* buffer() { return &screen.engine->dynamicVertexBuffer; }

  void frame(float dt) {
    buffer()->writeCursor = 0;
    buffer()->uploadStart = 0;
    // A slide always running: one that ended starts over with its segment.
    if (!bars.hpSlideItem) {
      bars.hpSlideItem = bars.hpSegments->data[bars.hpSegments->size - 1];
      bars.hpSlideTime = 0;
    }
    if (souls.shownValue == float(souls.targetTotal)) souls.targetTotal += 500;
    if (boss.alpha >= 1) boss.alpha = 0;
    hxHudPlayerBars::step(&bars, dt);
    hxHudSoulCounter::step(&souls, dt);
    hxHudBossBar::step(&boss, dt);
    hxHudPlayerBars::buildVertices(&bars, buffer());
    hxUILayer::buildVertices(soulLayer, buffer(), nullptr);
    hxHudBossBar::buildVertices(&boss, buffer());
  }
};

void BM_HudWidgetsFrame(benchmark::State& state) {
  Hud hud;
  for (auto _ : state) {
    hud.frame(1.0f / 60);
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(hud.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_HudWidgetsFrame);

// The baselines' loop: quads plain rectangles written into the buffer, and the alphas (if any)
// set, once per iteration.
void writePlainQuads(benchmark::State& state, hxDynamicBuffer* buffer, uint32_t quads,
                     std::vector<float>* alphas = nullptr) {
  struct Rect {
    float x, y, w, h;
  };
  std::vector<Rect> rects(quads);
  for (uint32_t i = 0; i < quads; ++i) rects[i] = {float(i % 16) * 80, float(i / 16) * 45, 40, 30};
  const float c[4] = {1, 1, 1, 1};
  float value = 0.5f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    if (alphas)
      for (float& a : *alphas) a = value;
    buffer->writeCursor = 0;
    buffer->uploadStart = 0;
    uint32_t offset = 0;
    auto* out = reinterpret_cast<hxUIVertex*>(buffer->allocate(quads * 6 * sizeof(hxUIVertex), &offset));
    for (const Rect& r : rects) {
      const float x1 = r.x + r.w, y1 = r.y + r.h;
      *out++ = {r.x, r.y, 0, c[0], c[1], c[2], c[3], 0, 0};
      *out++ = {r.x, y1, 0, c[0], c[1], c[2], c[3], 0, 1};
      *out++ = {x1, r.y, 0, c[0], c[1], c[2], c[3], 1, 0};
      *out++ = {r.x, y1, 0, c[0], c[1], c[2], c[3], 0, 1};
      *out++ = {x1, y1, 0, c[0], c[1], c[2], c[3], 1, 1};
      *out++ = {x1, r.y, 0, c[0], c[1], c[2], c[3], 1, 0};
    }
    benchmark::ClobberMemory();
  }
}

// The baseline: the quads one frame wrote, as plain rectangles, written by a loop into the same
// buffer.
void BM_HudWidgetsBaseline(benchmark::State& state) {
  Hud hud;
  for (int i = 0; i < 120; ++i) hud.frame(1.0f / 60);  // the counter at its usual width
  const uint32_t quads = hud.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  writePlainQuads(state, hud.buffer(), quads);
  state.counters["quads"] = quads;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_HudWidgetsBaseline);

struct Results {
  Screen screen;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  hxHudDialog dialog{};
  hxHudAreaResult area{};
  hxHudChapterResult chapter{};

  Results() {
    hxInputSystem::reset(input.get());
    hxUIContext* context = &screen.context;
    hxGfxEngine* gfx = screen.engine.get();
    hxHudDialog::build(&dialog, &context->heap, input.get(), gfx, nullptr, context, 0);
    hxHudDialog::initChr01(&dialog);
    hxHudDialog::addSentence(&dialog, 1, {0, 0}, {0.6f, 0.05f}, 1);
    hxHudDialog::showDialog(&dialog, 1);
    hxHudDialog::fadeStep(&dialog, 1.0f);  // the box open
    hxHudDialog::showSentence(&dialog, 0);
    hxHudAreaResult::build(&area, nullptr, context, 0, nullptr, nullptr, nullptr);
    hxHudAreaResult::show(&area, 3, 42, 17, 95.0f, 1, 30, 30, 30, 410);
    hxHudChapterResult::build(&chapter, nullptr, input.get(), gfx, nullptr, context, 0);
    const int32_t grades[9] = {0, 1, 2, -1, 4, 5, 0, 1, 2};
    hxHudChapterResult::show(&chapter, 2, 3, 42, 17, 600.0f, 0, 1, grades, 9, 1, 1, 100, 200, 300, 400, 500, 15000,
                             2000, 3000, 5000);
  }
  ~Results() {
    hxHudDialog::destroy(&dialog, nullptr, screen.engine.get(), nullptr, &screen.context);
    hxHudAreaResult::destroy(&area);
    hxHudChapterResult::destroy(&chapter, screen.engine.get());
  }
  hxDynamicBuffer* buffer() { return &screen.engine->dynamicVertexBuffer; }

  void frame(float dt) {
    buffer()->writeCursor = 0;
    buffer()->uploadStart = 0;
    // Each kept in its busy stretch: the reveal, the count, the reveal of the area grades.
    if (dialog.state == DialogSentenceShown) {
      dialog.state = DialogSentenceRevealing;
      dialog.fadeTime = 0;
    }
    if (area.clock > 11) area.clock = 3, area.countedSouls = 0;
    if (chapter.beat > 36) chapter.beat = 30, chapter.total = 0;
    hxTimer timer{};
    timer.scaledDtF32 = dt;
    hxHudDialog::update(&dialog, &timer, input.get());
    hxHudDialog::updateSentenceFade(&dialog, &timer);
    hxHudAreaResult::update(&area, &timer);
    hxHudChapterResult::update(&chapter, &timer, input.get());
    hxHudDialog::buildVertices(&dialog, buffer());
    hxHudAreaResult::buildVertices(&area, buffer());
    hxHudChapterResult::buildVertices(&chapter, buffer());
  }
};

void BM_ResultPanelsFrame(benchmark::State& state) {
  Results results;
  for (auto _ : state) {
    results.frame(1.0f / 60);
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(results.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_ResultPanelsFrame);

// The baseline: the quads one frame wrote, as plain rectangles, written by a loop into the same
// buffer.
void BM_ResultPanelsBaseline(benchmark::State& state) {
  Results results;
  for (int i = 0; i < 60; ++i) results.frame(1.0f / 60);
  const uint32_t quads = results.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  writePlainQuads(state, results.buffer(), quads);
  state.counters["quads"] = quads;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_ResultPanelsBaseline);

// A 40-row list, two captions under each row, MenuDown held; the spring is kept from settling.
struct ListFrame {
  Screen screen;
  hxUIScrollList list;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  hxTimer timer{};

  ListFrame() {
    hxInputSystem::reset(input.get());
    const float white[4] = {1, 1, 1, 1};
    hxUIContext* context = &screen.context;
    hxUIScrollList::build(&list, &context->heap, nullptr, nullptr, context, {100, 100}, {400, 500}, 5, white, 40, 10,
                          nullptr, nullptr);
    for (int i = 0; i < 40; ++i) {
      const hxUIScrollListAdded added = hxUIScrollList::addRow(&list, 1);
      for (float dx : {20.0f, 200.0f}) {
        hxUIItem* caption = hxUIItemImage::create(context, 2, {100, 30}, {0, 0}, {1, 1}, white, 5, nullptr);
        list.layer->items.pushBack(caption);
        hxUIItem::setScreenPosition(context, caption, {added.position.x + dx, added.position.y + 5});
        hxUIItem::addChild(context, added.row->button, caption);
      }
    }
    hxUIScrollList::select(&list, 0, false);
    input->padActions[0].digital = 1u << 2;  // MenuDown held
  }
  ~ListFrame() { hxUIScrollList::destroy(&list, nullptr, &screen.context.heap); }

  void frame() {
    timer.scaledDtF32 = 1.0f / 60;
    timer.scaledTotalF32 += timer.scaledDtF32;
    if (list.selected == 39) hxUIScrollList::select(&list, 0, false);
    list.settled = 0;
    if (list.target > -1000.0f) list.target -= 3.0f;
    else list.target = 111.0f;
    hxUIScrollList::update(&list, &timer, input.get());
  }
};

void BM_ScrollListUpdate(benchmark::State& state) {
  ListFrame f;
  for (auto _ : state) {
    f.frame();
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_ScrollListUpdate);

// The rows' design-space moves alone: one getScreenPosition and one setScreenPosition per row.
void BM_ScrollListPositionCalls(benchmark::State& state) {
  ListFrame f;
  hxUIContext* context = &f.screen.context;
  float dy = 0.5f;
  for (auto _ : state) {
    for (hxUIScrollListRow* row : f.list.rows) {
      hxUIPoint p{};
      hxUIItem::getScreenPosition(context, &p, row->button);
      hxUIItem::setScreenPosition(context, row->button, {p.x, p.y + dy});
    }
    dy = -dy;
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_ScrollListPositionCalls);

// The baseline: the same per-row work on plain records: the visibility test against the
// window, the target, the spring on the first row, the move, the fade and the alpha written to
// the row and its two captions.
void BM_ScrollListBaseline(benchmark::State& state) {
  struct Item {
    float x, y, w, h, alpha;
  };
  struct Row {
    Item button, captions[2];
    float alpha, target;
  };
  std::vector<Row> rows(40);
  for (int i = 0; i < 40; ++i) rows[size_t(i)] = {{115, 111 + 50.0f * float(i), 360, 40, 0}, {}, 0, 0};
  float velocity = 0, target = 111;
  const float dt = 1.0f / 60, top = 100 + 0.05f * 500, bottom = 100 + 0.95f * 500;
  int64_t selected = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(selected);
    for (size_t i = 0; i < rows.size(); ++i) {
      Row& r = rows[i];
      const bool visible = r.button.y + r.button.h >= top && r.button.y <= bottom;
      r.target = !visible ? 0.0f : int64_t(i) == selected ? 1.0f : 0.35f;
    }
    const float d = target - rows[0].button.y;
    velocity += (30.0f * d - 1.5f * std::sqrt(30.0f) * velocity) * dt;
    target = target > -1000.0f ? target - 3.0f : 111.0f;
    for (Row& r : rows) {
      r.button.y += dt * velocity;
      for (Item& c : r.captions) c.y += dt * velocity;
      r.alpha = r.alpha < r.target ? std::fmin(r.alpha + 2 * dt, r.target) : std::fmax(r.alpha - 2 * dt, r.target);
      r.button.alpha = r.alpha;
      for (Item& c : r.captions) c.alpha = r.alpha;
    }
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_ScrollListBaseline);


struct MenuFrame {
  Screen screen;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  hxMainMenuScreen menu;
  hxPlayerProgress progress{};
  hxCrystalsAndRecords records{};
  float logo = 0;

  MenuFrame() {
    hxInputSystem::reset(input.get());
    hxPlayerProgress::setDefaults(&progress);
    hxCrystalsAndRecords::setDefaults(&records);
    progress.areasReached = 10;
    hxMainMenuScreen::build(&menu, &screen.context.heap, &logo, input.get(), screen.engine.get(), &screen.context,
                            nullptr, nullptr, 0, &progress, &records, 3, {}, nullptr);
  }
  ~MenuFrame() { hxMainMenuScreen::destroy(&menu); }
  hxDynamicBuffer* buffer() { return &screen.engine->dynamicVertexBuffer; }

  void frame() {
    buffer()->writeCursor = 0;
    buffer()->uploadStart = 0;
    // The cross-fade's last frame for page 0, mid-way for page 1; row 0 wiping in, row 1 out.
    menu.page = 0;
    menu.mainFade = 0.99f;
    menu.difficultyFade = 0.5f;
    menu.mainDescriptions.targets[0] = 1;
    menu.mainDescriptions.targets[1] = 0;
    for (int i = 0; i < 2; ++i) reinterpret_cast<hxUIItemProgressBar*>(menu.mainDescriptions.items[i])->end = 0.5f;
    hxTimer timer{};
    timer.scaledDtF32 = 1.0f / 60;
    hxMainMenuScreen::update(&menu, &timer, input.get());
    hxMainMenuScreen::buildVertices(&menu, buffer());
  }
};

// Items whose alpha a frame writes: the prompt bar, the two pages' trees and lists, the logo.
uint32_t countTree(const hxUIItem* item) {
  uint32_t n = 1;
  for (const hxUIItem* child : item->children) n += countTree(child);
  return n;
}

void BM_MainMenuFrame(benchmark::State& state) {
  MenuFrame f;
  for (auto _ : state) {
    f.frame();
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(f.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_MainMenuFrame);

// The baseline: the frame's quads as plain rectangles and its alpha writes over a plain array,
// by a loop into the same buffer.
void BM_MainMenuBaseline(benchmark::State& state) {
  MenuFrame f;
  f.frame();
  const uint32_t quads = f.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  const hxMainMenuScreen& m = f.menu;
  uint32_t alphas = 0;
  for (const hxUIItem* root : {m.backButton, m.confirmCaption, m.mainTitle, m.completionLabel, m.difficultyTitle,
                               m.logoBackdrop, m.mainList.panel, m.difficultyList.panel})
    alphas += countTree(root);
  std::vector<float> alpha(alphas);
  writePlainQuads(state, f.buffer(), quads, &alpha);
  state.counters["quads"] = quads;
  state.counters["alphas"] = alphas;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_MainMenuBaseline);

}  // namespace

namespace {

// The options page shown with the volume row selected (its track grown, the language list
// folded), the left button held so the knob follows the cursor, which swings across the track.
struct OptionsFrame {
  MenuFrame f;
  hxTimer timer{};
  uint32_t tick = 0;

  OptionsFrame() {
    hxMainMenuScreen& m = f.menu;
    m.page = 4;
    m.mainFade = 0;
    m.optionsFade = 1;
    hxUIScrollList::select(&m.optionsList, 1, false);
    f.input->buttons = 1u << MouseButtonLeft;
    f.input->relativeY = 20;
    timer.scaledDtF32 = 1.0f / 60;
    for (int i = 0; i < 30; ++i) frame();
  }
  void frame() {
    f.buffer()->writeCursor = 0;
    f.buffer()->uploadStart = 0;
    f.input->relativeX = 300 + int32_t(tick++ % 32) * 10;
    hxMainMenuScreen::update(&f.menu, &timer, f.input.get());
    hxMainMenuScreen::buildVertices(&f.menu, f.buffer());
  }
};

void BM_MainMenuOptionsDrag(benchmark::State& state) {
  OptionsFrame o;
  for (auto _ : state) {
    o.frame();
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(o.f.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_MainMenuOptionsDrag);

// The baseline: the frame's quads by a plain loop, with the alpha writes of the options rows
// and the language list over a plain array.
void BM_MainMenuOptionsBaseline(benchmark::State& state) {
  OptionsFrame o;
  o.frame();
  const uint32_t quads = o.f.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  uint32_t alphas = countTree(o.f.menu.languageList.panel);
  for (const hxUIScrollListRow* row : o.f.menu.optionsList.rows) alphas += countTree(row->button);
  std::vector<float> alpha(alphas);
  writePlainQuads(state, o.f.buffer(), quads, &alpha);
  state.counters["quads"] = quads;
  state.counters["alphas"] = alphas;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_MainMenuOptionsBaseline);

}  // namespace

namespace {

struct PauseFrame {
  Screen screen;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  hxHudPauseMenu menu;
  hxPlayerProgress progress{};
  uint32_t key = 1u << 2;  // MenuDown, then MenuUp at the bottom

  PauseFrame() {
    hxInputSystem::reset(input.get());
    hxHudPauseMenu::build(&menu, &screen.context.heap, input.get(), screen.engine.get(), nullptr, &screen.context, 0,
                          &progress, nullptr, hxHudPauseMenuCallbacks{});
    hxHudPauseMenu::setPaused(&menu, 1);
    menu.page = PausePageItems;
    for (int i = 0; i < 60; ++i) frame();
  }
  ~PauseFrame() { hxHudPauseMenu::destroy(&menu); }
  hxDynamicBuffer* buffer() { return &screen.engine->dynamicVertexBuffer; }

  void frame() {
    buffer()->writeCursor = 0;
    buffer()->uploadStart = 0;
    if (menu.flyIn >= 1) menu.flyIn = 0;
    if (menu.items.selected == 5) key = 1u << 1;
    if (menu.items.selected == 0) key = 1u << 2;
    input->padActions[0].previousDigital = input->padActions[0].digital;
    input->padActions[0].digital = key;
    hxTimer timer{};
    timer.dtF32 = timer.scaledDtF32 = 1.0f / 60;
    timer.scaledTotalF32 = total += 1.0f / 60;
    hxHudPauseMenu::update(&menu, &timer, input.get());
    hxHudPauseMenu::buildVertices(&menu, buffer());
  }
  float total = 0;
};

void BM_PauseMenuFrame(benchmark::State& state) {
  PauseFrame pause;
  for (auto _ : state) {
    pause.frame();
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(pause.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_PauseMenuFrame);

// The baseline: the six pictures' curve point, scale and turn, the alpha of every item under the
// six rows, and the frame's quads as plain rectangles, written by a loop into the same buffer.
void BM_PauseMenuBaseline(benchmark::State& state) {
  PauseFrame pause;
  const uint32_t quads = pause.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  struct Picture {
    float x, y, scale, rotation;
  };
  Picture pictures[hxPauseMenuItemCount]{};
  float alphas[hxPauseMenuItemCount * 5]{};
  std::vector<float> rects(quads * 4);
  for (uint32_t i = 0; i < quads; ++i) {
    rects[i * 4 + 0] = float(i % 16) * 80;
    rects[i * 4 + 1] = float(i / 16) * 45;
    rects[i * 4 + 2] = 40;
    rects[i * 4 + 3] = 30;
  }
  const float c[4] = {1, 1, 1, 1};
  float t = 0;
  for (auto _ : state) {
    t = t >= 1 ? 0 : t + 2.5f / 60;
    const float u = t * t * (3 - 2 * t), v = 1 - u;
    const float w0 = v * v * v, w1 = 3 * v * v * u, w2 = 3 * v * u * u, w3 = u * u * u;
    for (Picture& p : pictures)
      p = {w0 * 1000 + w1 * 950 + w2 * 639 + w3 * 614, w0 * 25 - w1 * 50 + w2 * 9 + w3 * 34, u * u,
           -6.2831853f * u};
    for (float& a : alphas) a = a >= 1 ? 0.35f : a + 2.0f / 60;
    hxDynamicBuffer* buffer = pause.buffer();
    buffer->writeCursor = 0;
    buffer->uploadStart = 0;
    uint32_t offset = 0;
    auto* out = reinterpret_cast<hxUIVertex*>(buffer->allocate(quads * 6 * sizeof(hxUIVertex), &offset));
    for (uint32_t i = 0; i < quads; ++i) {
      const float* r = &rects[i * 4];
      const float x1 = r[0] + r[2], y1 = r[1] + r[3];
      *out++ = {r[0], r[1], 0, c[0], c[1], c[2], c[3], 0, 0};
      *out++ = {r[0], y1, 0, c[0], c[1], c[2], c[3], 0, 1};
      *out++ = {x1, r[1], 0, c[0], c[1], c[2], c[3], 1, 0};
      *out++ = {r[0], y1, 0, c[0], c[1], c[2], c[3], 0, 1};
      *out++ = {x1, y1, 0, c[0], c[1], c[2], c[3], 1, 1};
      *out++ = {x1, r[1], 0, c[0], c[1], c[2], c[3], 1, 0};
    }
    benchmark::DoNotOptimize(pictures);
    benchmark::DoNotOptimize(alphas);
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = quads;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_PauseMenuBaseline);

}  // namespace

// Combat HUD: one combat frame with everything on screen (the bars sliding, the dialog revealing,
// the area panel counting, the boss bar shown, the companion present, the pause menu closed):
// updateInput, update and buildVertices, against the same quads and one alpha write per item of
// the shown groups by a plain loop. "per_item" is one frame.
#include "action/ui/hud_combat.h"

namespace {

struct CombatFrame {
  Screen screen;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  hxHudCombat hud;
  hxPlayerProgress progress{};
  hxTimer timer{};

  CombatFrame() {
    hxInputSystem::reset(input.get());
    hxPlayerProgress::setDefaults(&progress);
    progress.canUseMagic = 1;
    hxUIContext* context = &screen.context;
    hxHudCombat::build(&hud, &context->heap, &progress, input.get(), screen.engine.get(), nullptr, context, 1.0f, 500,
                       0, hxHudCombatHandlers{}, nullptr);
    hud.chr02Present = 1;
    hxHudPlayerBars::addHpSlot(&hud.playerBars, 0.8f);
    hxHudDialog* dialog = &hud.dialog;
    hxHudDialog::initChr01(dialog);
    hxHudDialog::addSentence(dialog, 1, {0, 0}, {0.6f, 0.05f}, 1);
    hxHudDialog::showDialog(dialog, 1);
    hxHudDialog::fadeStep(dialog, 1.0f);
    hxHudDialog::showSentence(dialog, 0);
    hxHudAreaResult::show(&hud.areaResult, 3, 42, 17, 95.0f, 1, 30, 30, 30, 410);
    hxHudBossBar::setPercentage(&hud.bossBar, 0.7f);
    hud.bossBar.alphaTarget = 1;
    for (int i = 0; i < 60; ++i) frame();
  }
  ~CombatFrame() { hxHudCombat::destroy(&hud, screen.engine.get(), nullptr); }
  hxDynamicBuffer* buffer() { return &screen.engine->dynamicVertexBuffer; }

  void frame() {
    buffer()->writeCursor = 0;
    buffer()->uploadStart = 0;
    // Each kept in its busy stretch: the slide, the reveal, the count.
    hxHudPlayerBars& bars = hud.playerBars;
    if (!bars.hpSlideItem) {
      bars.hpSlideItem = bars.hpSegments->data[bars.hpSegments->size - 1];
      bars.hpSlideTime = 0;
    }
    if (hud.dialog.state == DialogSentenceShown) {
      hud.dialog.state = DialogSentenceRevealing;
      hud.dialog.fadeTime = 0;
    }
    if (hud.areaResult.clock > 11) hud.areaResult.clock = 3, hud.areaResult.countedSouls = 0;
    timer.scaledDtF32 = timer.dtF32 = 1.0f / 60;
    timer.scaledTotalF32 += timer.scaledDtF32;
    hxHudCombat::updateInput(&hud, &timer, input.get());
    hxHudCombat::update(&hud, &timer, input.get());
    hxHudCombat::buildVertices(&hud, buffer());
  }
};

void BM_CombatHudFrame(benchmark::State& state) {
  CombatFrame f;
  for (auto _ : state) {
    f.frame();
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(f.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_CombatHudFrame);

// The baseline: the frame's quads as plain rectangles and one alpha write for every item listed
// in the shown groups, by a loop into the same buffer.
void BM_CombatHudBaseline(benchmark::State& state) {
  CombatFrame f;
  const uint32_t quads = f.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxUIGroup* groups[hxHudCombatMaxGroups];
  const uint32_t n = hxHudCombat::shownGroups(&f.hud, groups);
  uint32_t alphas = 0;
  for (uint32_t i = 0; i < n; ++i)
    for (const hxUILayer* layer : groups[i]->layers) alphas += uint32_t(layer->items.size);
  std::vector<float> alpha(alphas);
  writePlainQuads(state, f.buffer(), quads, &alpha);
  state.counters["quads"] = quads;
  state.counters["alphas"] = alphas;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_CombatHudBaseline);

}  // namespace

// ---- upgrade shop

namespace {

// A shop built on a started engine from the default progress as the caller changes it.
struct Shop {
  Screen screen;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};
  hxUpgradeScreen shop;
  hxPlayerProgress progress{};
  float total = 0;

  explicit Shop(void (*change)(hxPlayerProgress*) = nullptr) {
    hxInputSystem::reset(input.get());
    hxPlayerProgress::setDefaults(&progress);
    if (change) change(&progress);
    hxUpgradeScreen::build(&shop, &screen.context.heap, input.get(), screen.engine.get(), nullptr, nullptr,
                           &screen.context, &screen.engine->textureCache, 0, &progress, {}, nullptr);
  }
  ~Shop() {
    hxUpgradeScreen::destroy(&shop, &screen.context.heap, nullptr, screen.engine.get(), &screen.context,
                             &screen.engine->textureCache);
  }
  hxDynamicBuffer* buffer() { return &screen.engine->dynamicVertexBuffer; }
  void frame() {
    buffer()->writeCursor = 0;
    buffer()->uploadStart = 0;
    hxTimer timer{};
    timer.dtF32 = timer.scaledDtF32 = 1.0f / 60;
    timer.scaledTotalF32 = total += 1.0f / 60;
    hxUpgradeScreen::update(&shop, &timer, input.get());
    hxUpgradeScreen::buildVertices(&shop, buffer());
  }
};

struct ShopFrame : Shop {
  uint32_t key = 1u << 2;  // MenuDown, then MenuUp at the bottom

  ShopFrame()
      : Shop([](hxPlayerProgress* p) {
          p->canUseMagic = 1;
          p->souls = 30000;
        }) {
    // With MP every item is listed: eight rows.
    for (int i = 0; i < 60; ++i) frame();
  }

  void frame() {
    const hxUIScrollList& list = shop.panes[UpgradeTabItems].list;
    if (list.selected + 1 == int64_t(list.rows.size)) key = 1u << 1;
    if (list.selected == 0) key = 1u << 2;
    input->padActions[0].previousDigital = input->padActions[0].digital;
    input->padActions[0].digital = key;
    Shop::frame();
  }
};

void BM_UpgradeShopFrame(benchmark::State& state) {
  ShopFrame f;
  for (auto _ : state) {
    f.frame();
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(f.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopFrame);

// The baseline: the frame's quads as plain rectangles by a loop into the same buffer.
void BM_UpgradeShopBaseline(benchmark::State& state) {
  ShopFrame f;
  f.frame();
  const uint32_t quads = f.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  writePlainQuads(state, f.buffer(), quads);
  state.counters["quads"] = quads;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopBaseline);

constexpr uint32_t kPriceItems = 60;

uint32_t priceOf(uint32_t i) { return 1000 * (i % 40); }

void BM_UpgradeShopAffordability(benchmark::State& state) {
  Shop f;
  hxUpgradeScreen& shop = f.shop;
  // Only the benchmark's own prices.
  for (hxUpgradeItemList* list : {&shop.itemPriceItems, &shop.skillPriceItems, &shop.sword.priceItems,
                                  &shop.axe.priceItems, &shop.scythe.priceItems})
    list->clear();
  hxUpgradeItemList* lists[5] = {&shop.itemPriceItems, &shop.skillPriceItems, &shop.sword.priceItems,
                                 &shop.axe.priceItems, &shop.scythe.priceItems};
  for (uint32_t i = 0; i < kPriceItems; ++i) {
    hxUIItem* item = hxUpgradeScreen::createPriceItem(&f.screen.context, priceOf(i));
    shop.layer->items.pushBack(item);
    lists[i % 5]->pushBack(item);
  }
  uint32_t souls = 20000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(souls);
    hxUpgradeScreen::setRowAffordability(&shop, souls);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopAffordability);

// The baseline: 60 prices compared with the souls and their colours written, in a plain array.
void BM_UpgradeShopAffordabilityBaseline(benchmark::State& state) {
  struct Price {
    int32_t value;
    float colour[4];
  };
  std::vector<Price> prices(kPriceItems);
  for (uint32_t i = 0; i < kPriceItems; ++i) prices[i] = {-int32_t(priceOf(i)), {1, 1, 1, 1}};
  uint32_t souls = 20000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(souls);
    for (Price& p : prices) {
      const float shade = 0u - uint32_t(p.value) > souls ? 0.35f : 1.0f;
      p.colour[0] = p.colour[1] = p.colour[2] = shade;
    }
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopAffordabilityBaseline);

}  // namespace

namespace {

struct ComboFrame : Shop {
  ComboFrame()
      : Shop([](hxPlayerProgress* p) {
          p->canUseScythe = 1;
          p->scytheNodes[32] = 1;
        }) {
    for (uint64_t r = 0; r < shop.scythe.nodeIds.size; ++r)
      if (shop.scythe.nodeIds[r] == 33) hxUIScrollList::select(&shop.panes[UpgradeTabScythe].list, int64_t(r), false);
    hxUpgradeScreen::switchTab(&shop, UpgradeTabScythe);
    for (int i = 0; i < 60; ++i) frame();
  }

  void frame() {
    const int64_t row = shop.panes[UpgradeTabScythe].list.selected;
    if (row >= 0) {
      hxUpgradeDemoTimeline* t = shop.scythe.timelines[uint64_t(row)];
      if (t->nextKey + 1 >= t->keyCount) hxUpgradeDemoTimeline::restart(t);
    }
    Shop::frame();
  }
};

void BM_UpgradeShopComboFrame(benchmark::State& state) {
  ComboFrame f;
  for (auto _ : state) {
    f.frame();
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(f.buffer()->writeCursor) / (sizeof(hxUIVertex) * hxUIQuadVertices);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopComboFrame);

// The baseline: the frame's quads as plain rectangles by a loop into the same buffer.
void BM_UpgradeShopComboBaseline(benchmark::State& state) {
  ComboFrame f;
  f.frame();
  const uint32_t quads = f.buffer()->writeCursor / (sizeof(hxUIVertex) * hxUIQuadVertices);
  writePlainQuads(state, f.buffer(), quads);
  state.counters["quads"] = quads;
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopComboBaseline);

// What one sword rebuild makes: the list's row items and the pane's descriptions.
uint64_t swordItems(const hxUpgradeScreen& shop) {
  const hxUpgradeListPane& pane = shop.panes[UpgradeTabSword];
  return pane.list.layer->items.size - 1 + pane.details.size;
}

void BM_UpgradeShopRebuildSword(benchmark::State& state) {
  Shop f;
  for (auto _ : state) {
    hxUpgradeScreen::rebuildSwordList(&f.shop, &f.progress);
    benchmark::ClobberMemory();
  }
  state.counters["items"] = double(swordItems(f.shop));
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopRebuildSword);

// The baseline: as many item records (rectangle, colour, corners, tag, parent) built into a
// plain array freshly allocated on the same heap, then freed.
void BM_UpgradeShopRebuildBaseline(benchmark::State& state) {
  Shop f;
  const uint64_t items = swordItems(f.shop);
  hxHeap* heap = &f.screen.context.heap;
  struct Record {
    float x, y, w, h;
    float colour[4];
    float corners[8];
    uint32_t tag;
    uint32_t parent;
  };
  for (auto _ : state) {
    auto* records = static_cast<Record*>(hxAlloc(heap, sizeof(Record) * items));
    for (uint64_t i = 0; i < items; ++i) {
      Record& r = records[i];
      r = {float(i % 13) * 48, float(i / 13) * 65, 40, 40, {1, 1, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 1}, 0x69636f6e,
           uint32_t(i / 8)};
    }
    benchmark::DoNotOptimize(records);
    hxFree(heap, records);
    benchmark::ClobberMemory();
  }
  state.counters["items"] = double(items);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_UpgradeShopRebuildBaseline);

}  // namespace
