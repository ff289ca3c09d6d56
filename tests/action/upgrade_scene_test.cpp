// The upgrade shop in the running game over a fabricated menu level: "chr01" whose script class
// records every method call with its arguments, "minion_01" with a mesh and a script, the two
// locators (one dynamic, one static), the eight item entities with 'fx' components and
// "Camera_1". Each case runs the game in a process of its own on a test clock that advances one
// 60 Hz frame per frame, enters the shop at the second frame and drives it through the screen,
// injected input and the state's own callbacks between frames.
#include <lauxlib.h>
#include <lua.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "action/data/progress.h"
#include "action/data/save_game.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_upgrade.h"
#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/save_file.h"
#include "engine/framework/entity.h"
#include "engine/framework/level.h"
#include "engine/framework/world.h"
#include "engine/particles/particle_effect_component.h"
#include "engine/particles/particle_system.h"
#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/render_scene.h"
#include "tests/action/game_fixture.h"
#include "tests/support/log_capture.h"
#include "tools/content/effect_writer.h"

namespace {

constexpr int kMaxUpgradeFrames = 600;
// Weapons and combo inputs as the content's scripts define them; one input is fractional and
// one is not a number.
const char kHeroScript[] = R"(
GameGenreActionComboTreeNode = {Input = {None = 10, LightAttackPressed = 11.7, LightAttackReleased = 12,
                                         HeavyAttackPressed = 13, HeavyAttackReleased = {}}}
Chr01Component = {Weapons = {Sword = 1, Axe = 2, Scythe = 3}}
shopCalls = {}
shopCallCount = 0
function shopNote(who, name, a, b, c, d, e)
  shopCallCount = shopCallCount + 1
  shopCalls[shopCallCount] = {who = who, name = name, a, b, c, d, e}
end
PreviewHero = {}
PreviewHero.__index = PreviewHero
function PreviewHero:new() return setmetatable({MP = 5, MaxMP = 40}, PreviewHero) end
function PreviewHero:init(systems) end
function PreviewHero:attack(input, t) shopNote('hero', 'attack', input, t) end
function PreviewHero:jump(t) shopNote('hero', 'jump', t) end
function PreviewHero:dodge(v, t) shopNote('hero', 'dodge', Vector3.x(v), Vector3.y(v), Vector3.z(v), t) end
function PreviewHero:moveRun(v, amount, t)
  shopNote('hero', 'moveRun', Vector3.x(v), Vector3.y(v), Vector3.z(v), amount, t)
end
function PreviewHero:activateSuperMode(t) shopNote('hero', 'activateSuperMode', t, self.MP) end
function PreviewHero:deactivateSuperMode(t) shopNote('hero', 'deactivateSuperMode', t) end
function PreviewHero:changeWeapon_internal(w) shopNote('hero', 'changeWeapon_internal', w) end
function PreviewHero:changeMesh(c) shopNote('hero', 'changeMesh', c) end
)";
const char kMinionScript[] = R"(
PreviewMinion = {}
PreviewMinion.__index = PreviewMinion
function PreviewMinion:new() return setmetatable({}, PreviewMinion) end
function PreviewMinion:init(systems) end
function PreviewMinion:appear(t) shopNote('minion', 'appear', t) end
)";

// A quarter turn about y, then a translation: the axes are (0,0,-1), (0,1,0), (1,0,0).
Matrix4x4 turnedAt(float x, float y, float z) { return {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}}; }
const Matrix4x4 kHeroAt = turnedAt(2, 0, -3);
const Matrix4x4 kMinionAt = translation(4, 0, -6);
const Matrix4x4 kAppearAt = translation(0, 1, -8);
const Matrix4x4 kTargetAt = turnedAt(0, 1.5f, -2);
const char* const kItemNames[8] = {"item_soul_hero_S",  "item_soul_hero_M",  "item_soul_hero_L", "item_soul_witch_S",
                                   "item_soul_witch_M", "item_soul_witch_L", "crystal_hero",     "crystal_witch"};

uint64_t bitsOf(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

void writeShopPackage() {
  const std::string dir = "action/level/menu/menu_lv/";
  putPackageFile("action/script/shop/PreviewHero.lua", {kHeroScript, kHeroScript + sizeof(kHeroScript) - 1});
  putPackageFile("action/script/shop/PreviewMinion.lua", {kMinionScript, kMinionScript + sizeof(kMinionScript) - 1});
  EffectFile glow;
  glow.prewarmTime = 0;
  glow.emitters = {EffectFile::Emitter{}};
  putPackageFile("action/fx/shop/item_glow.fx", glow.bytes());

  // The hero and the locators carry a transform block of their own.
  const Matrix4x4 identity = hxMatrix4x4Identity();
  const auto* identityBytes = reinterpret_cast<const uint8_t*>(identity.m);
  const EntFile::Block transform{AttributeMatrix4x4, hxTagTransform, {identityBytes, identityBytes + sizeof(identity)}};
  EntFile hero;
  hero.blocks.push_back(transform);
  hero.components.push_back({TypeScript, tag("scpt"), {EntFile::text("action/script/shop/PreviewHero.lua")}});
  putPackageFile(dir + "chr01.ent", hero.bytes());
  EntFile minion;
  minion.components.push_back({TypeMesh, tag("mesh"), {EntFile::text("action/level/menu/menu_lv/minion.lod")}});
  minion.components.push_back({TypeScript, tag("scpt"), {EntFile::text("action/script/shop/PreviewMinion.lua")}});
  putPackageFile(dir + "minion.ent", minion.bytes());
  EntFile fx;
  EntFile::Component glowing{TypeParticleEffect, tag("fx"), {EntFile::text("action/fx/shop/item_glow.fx")}};
  for (float v : hxMatrix4x4Identity().m) glowing.properties.push_back(EntFile::number(1, bitsOf(v)));
  glowing.properties.push_back(EntFile::number(1, 1));  // enabled
  fx.components.push_back(glowing);
  putPackageFile(dir + "item.ent", fx.bytes());
  EntFile locator;
  locator.blocks.push_back(transform);
  putPackageFile(dir + "locator.ent", locator.bytes());
  locator.dynamic = 0;
  putPackageFile(dir + "static_locator.ent", locator.bytes());

  LvlFile level;
  auto entry = [&](const std::string& path, const char* name, const Matrix4x4& at, uint32_t flags) {
    LvlFile::Entry e;
    e.path = path;
    e.name = name;
    e.matrix = at;
    e.flags = flags;
    level.entries.push_back(e);
  };
  entry(dir + "chr01.ent", "chr01", kHeroAt, LevelEntryAddToWorld);
  entry(dir + "minion.ent", "minion_01", kMinionAt, 0);
  entry(dir + "locator.ent", "item_appear_locator", kAppearAt, LevelEntryAddToWorld);
  entry(dir + "static_locator.ent", "item_target_locator", kTargetAt, LevelEntryAddToWorld);
  for (uint32_t i = 0; i < 8; ++i) entry(dir + "item.ent", kItemNames[i], translation(float(i), 9, 9), 0);
  entry("action/level/main/main_menu/camera.ent", "Camera_1", translation(0, 2, 10), LevelEntryAddToWorld);
  putPackageFile(dir + "menu_lv.lvl", level.bytes());
}

// ---- reading the scene

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.5g", value);
  return text;
}
std::string vec(const Vector3& v) { return number(v.x) + " " + number(v.y) + " " + number(v.z); }
Vector3 row(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// The calls the scripts recorded since the last look, as "who name args...", then forgotten.
std::vector<std::string> takeCalls(hxScriptEngine* scripts) {
  lua_State* L = scripts->L;
  std::vector<std::string> calls;
  const int base = lua_gettop(L);
  lua_getglobal(L, "shopCalls");
  for (int i = 1; lua_istable(L, -1); ++i) {
    lua_rawgeti(L, -1, i);
    if (!lua_istable(L, -1)) break;
    lua_getfield(L, -1, "who");
    lua_getfield(L, -2, "name");
    std::string call = std::string(lua_tostring(L, -2)) + " " + lua_tostring(L, -1);
    lua_pop(L, 2);
    for (int a = 1;; ++a) {
      lua_rawgeti(L, -1, a);
      const bool present = lua_isnumber(L, -1);
      if (present) call += " " + number(lua_tonumber(L, -1));
      lua_pop(L, 1);
      if (!present) break;
    }
    lua_pop(L, 1);
    calls.push_back(call);
  }
  lua_settop(L, base);
  luaL_dostring(L, "shopCalls = {} shopCallCount = 0");
  return calls;
}

bool inWorld(const hxGameEntity* entity) { return entity && entity->getWorld() != nullptr; }

bool sameMatrix(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a.m[i] - b.m[i]) > tolerance) return false;
  return true;
}

const Matrix4x4& transformOf(const hxGameEntity* entity) {
  static const Matrix4x4 none{};
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? *m : none;
}

// ---- running the shop

struct ShopFrame {
  TestGame* game;
  hxGameStateUpgrade* shop;
  int frame;     // the shop's own frames, from 1
  bool stepped;  // the world ran a fixed step in this frame
  std::string time() const { return number(double(shop->world->timer.scaledTotalF32)); }
  std::vector<std::string> calls() const { return takeCalls(&game->scriptEngine); }
};

struct ShopRun {
  std::function<void(hxPlayerProgress*)> progress;  // before the shop is built
  std::function<void(ShopFrame&)> before;           // in the services job, after the input poll
  std::function<bool(ShopFrame&)> after;            // after the game update; true: done
  std::function<void(TestGame*)> afterShop;         // frames once the shop has left the stack
};

// The game enters the shop on its first frame's request; the case runs until its hook is done.
void runShop(Problems& p, const ShopRun& run) {
  writeShopPackage();
  auto* game = new TestGame;
  hxGameStateUpgrade* entered = nullptr;
  bool done = false;
  int shopFrames = 0;
  double lastWorldTime = -1.0;
  auto shopOf = [&] { return dynamic_cast<hxGameStateUpgrade*>(game->topState()); };
  game->beforeUpdate = [&](int) {
    hxGameStateUpgrade* shop = shopOf();
    if (!shop || done || !run.before) return;
    ShopFrame f{game, shop, shopFrames + 1, false};
    run.before(f);
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 1) {
      hxGameProgress* context = game->context;
      if (run.progress) run.progress(&context->progress);
      context->nextKind = hxGameStateKind::Upgrade;
      game->stateManager.changeState(context);
    }
    hxGameStateUpgrade* shop = shopOf();
    if (shop && !done) {
      entered = shop;
      const double worldTime = shop->world->timer.scaledTotal;
      ShopFrame f{game, shop, ++shopFrames, lastWorldTime >= 0 && worldTime != lastWorldTime};
      lastWorldTime = worldTime;
      done = !run.after || run.after(f);
      if (done && !run.afterShop) hxAppCloseAllWindows();
    } else if (entered && !shop && run.afterShop) {
      run.afterShop(game);
      hxAppCloseAllWindows();
    }
    if (frame >= kMaxUpgradeFrames) {
      p.expectTrue(false, "the case ended by the frame limit");
      hxAppCloseAllWindows();
    }
  };
  // Every state released, the heaps the shop drew from are back where they started.
  game->measureHeapsAtRelease();
  p.expectEq(runGame(game), 0, "exit code");
  p.expectTrue(entered != nullptr, "the shop was entered");
  p.expectEq(game->gameHeapFreeAtRelease, game->gameHeapFreeAtInit, "game heap back to its start");
  p.expectEq(game->uiHeapFreeAtRelease, game->uiHeapFreeAtInit, "UI heap back to its start");
  delete game;
}

// Selects the row of that id on the tab, through the screen.
bool selectRow(hxGameStateUpgrade* shop, int32_t tab, int32_t id) {
  hxUpgradeScreen* screen = &shop->screen;
  hxUpgradeScreen::switchTab(screen, tab);
  const hxUpgradeIdList* ids = tab == UpgradeTabItems    ? &screen->itemIds
                               : tab == UpgradeTabSkills ? &screen->skillIds
                               : tab == UpgradeTabCostume
                                   ? &screen->costumeIds
                                   : &hxUpgradeScreen::comboRows(screen, uint32_t(tab - UpgradeTabSword))->nodeIds;
  for (uint64_t r = 0; r < ids->size; ++r)
    if ((*ids)[r] == id) return hxUIScrollList::select(&screen->panes[tab].list, int64_t(r), false);
  return false;
}

// ---- the level

void loadsTheLevel(Problems& p, const TempDir&) {
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    hxGameWorld* world = s->world;
    p.expectTrue(s->previewCharacter && std::strcmp(s->previewCharacter->getName(), "chr01") == 0, "chr01 found");
    p.expectTrue(s->previewScript != nullptr, "chr01's script");
    const int32_t inputs[5] = {s->inputNone, s->inputLightPressed, s->inputLightReleased, s->inputHeavyPressed,
                               s->inputHeavyReleased};
    const int32_t expected[5] = {10, 11, 12, 13, 0};
    for (int i = 0; i < 5; ++i) p.expectEq(inputs[i], expected[i], "a combo input value");
    p.expectEq(s->pendingComboInput, 10, "nothing pending");
    p.expectTrue(sameMatrix(s->appearLocator, kAppearAt), "the appear locator, dynamic");
    p.expectTrue(sameMatrix(s->targetLocator, kTargetAt), "the target locator, static");
    p.expectTrue(world->getStaticEntity("item_target_locator") != nullptr, "the target locator is static");
    p.expectTrue(s->minion && !inWorld(s->minion), "the minion, not shown");
    p.expectTrue(sameMatrix(s->minionTransform, kMinionAt), "the minion's transform in the level");
    for (int i = 0; i < 8; ++i) {
      p.expectTrue(s->itemEntities[i] && std::strcmp(s->itemEntities[i]->getName(), kItemNames[i]) == 0, kItemNames[i]);
      if (i != 0) p.expectTrue(!inWorld(s->itemEntities[i]), "an item not shown");
    }
    p.expectTrue(s->bgmVoice != nullptr && s->bgmFadeDirection == 1.0f, "the music fades in");
    p.expectTrue(world->preStepCallback == hxGameStateUpgrade::onWorldStep &&
                     world->postInterpolationCallback == hxGameStateUpgrade::onWorldFrame &&
                     world->postStepCallback == nullptr && world->callbackUser == s,
                 "the world's callbacks");
    p.expectTrue(s->frameCamera() != s->camera, "Camera_1's camera");
    // The screen opens on the items: item 0 flies in, the hero is taken away with the sword.
    p.expectEq(s->screen.currentTab, int32_t(UpgradeTabItems), "tab");
    p.expectTrue(s->shownItem == s->itemEntities[0] && inWorld(s->shownItem), "item 0 shown");
    p.expectTrue(!inWorld(s->previewCharacter), "the hero leaves for the item");
    const std::vector<std::string> calls = f.calls();
    p.expectTrue(!calls.empty() && calls.back() == "hero changeWeapon_internal 1", "the sword at the start");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, LoadsTheMenuLevelAndFindsItsSceneByName) { EXPECT_IN_OWN_PROCESS(loadsTheLevel); }

// ---- the preview

void weaponsFollowTheTab(Problems& p, const TempDir&) {
  ShopRun run;
  run.progress = [](hxPlayerProgress* progress) { progress->canUseAxe = progress->canUseScythe = 1; };
  run.after = [&](ShopFrame& f) {
    f.calls();
    struct Case {
      int32_t tab;
      int weapon;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{5, 1}, Case{0, 1}}) {
      hxUpgradeScreen::switchTab(&f.shop->screen, c.tab);
      const std::vector<std::string> calls = f.calls();
      const std::string want = "hero changeWeapon_internal " + std::to_string(c.weapon);
      p.expectEq(calls.empty() ? std::string("none") : calls.back(), want, "the weapon after the tab switch");
    }
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, TheTabSetsTheWeaponAxeOnThreeScytheOnFourSwordElsewhere) {
  EXPECT_IN_OWN_PROCESS(weaponsFollowTheTab);
}

// Keys 0, 3, 3, 1, 4: light press, held across both holds, released at the first step after the
// second; heavy press, released at the next step; the jump releases nothing.
void comboKeys(Problems& p, const TempDir&) {
  static const int32_t codes[] = {0, 3, 3, 1, 4};
  int phase = 0;
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    if (f.frame < 3) return false;
    if (phase == 0) {
      f.calls();
      hxGameStateUpgrade::onComboKey(codes, 5, 0, s);
      p.expectJournal(f.calls(), {"hero attack 11 " + f.time()});
      hxGameStateUpgrade::onComboKey(codes, 5, 1, s);
      hxGameStateUpgrade::onComboKey(codes, 5, 2, s);
      p.expectJournal(f.calls(), {});
      phase = 1;
      return false;
    }
    const std::vector<std::string> calls = f.calls();
    if (!f.stepped) {
      p.expectJournal(calls, {});  // a release waits for a step
      return false;
    }
    const char* const releases[] = {"hero attack 12 ", "hero attack 0 "};  // the heavy release is not a number
    if (phase <= 2) {
      p.expectTrue(calls.size() == 1 && calls[0].rfind(releases[phase - 1], 0) == 0, "the release at the step");
      hxGameStateUpgrade::onComboKey(codes, 5, phase == 1 ? 3 : 4, s);
      p.expectJournal(f.calls(), {phase == 1 ? "hero attack 13 " + f.time() : "hero jump " + f.time()});
      ++phase;
      return false;
    }
    p.expectJournal(calls, {});
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, ComboKeysPressHoldAndReleaseThroughTheHerosScript) { EXPECT_IN_OWN_PROCESS(comboKeys); }

// The sword tab's demonstration of its first node drives the hero through the same callbacks:
// each input's press, its release at the step after the input (or after a run of holds), the
// jumps, and at the loop's end the scene reset with the sword again.
void comboDemonstration(Problems& p, const TempDir&) {
  std::vector<std::string> expected, got;
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    if (f.frame < 2) return false;
    if (f.frame == 2) {
      f.calls();
      hxUpgradeScreen::switchTab(&s->screen, UpgradeTabSword);
      const std::vector<std::string> entry = f.calls();
      p.expectTrue(!entry.empty(), "the sword on entry");
      for (const std::string& call : entry) p.expectEq(call, std::string("hero changeWeapon_internal 1"), "entry");
      const hxUpgradeComboRows* rows = hxUpgradeScreen::comboRows(&s->screen, 0);
      const int64_t row = s->screen.panes[UpgradeTabSword].list.selected;
      p.expectTrue(row >= 0, "a node selected");
      if (row < 0) return true;
      const int32_t* codes = rows->inputLists[uint64_t(row)];
      const uint32_t count = rows->inputCounts[uint64_t(row)];
      std::string pending;
      for (uint32_t k = 0; k < count; ++k) {
        if (!pending.empty()) expected.push_back(pending), pending.clear();
        const bool nextIsHold = k + 1 < count && codes[k + 1] == 3;
        if (codes[k] == 0 || codes[k] == 1) {
          expected.push_back(codes[k] == 0 ? "hero attack 11" : "hero attack 13");
          if (!nextIsHold) pending = codes[k] == 0 ? "hero attack 12" : "hero attack 0";
        } else if (codes[k] == 4) {
          expected.push_back("hero jump");
        }
        if (codes[k] == 3 && !nextIsHold && k > 0) {
          int32_t held = -1;
          for (uint32_t j = k; j-- > 0;)
            if (codes[j] != 3) {
              held = codes[j];
              break;
            }
          if (held == 0 || held == 1) pending = held == 0 ? "hero attack 12" : "hero attack 0";
        }
      }
      if (!pending.empty()) expected.push_back(pending);
      expected.push_back("hero changeWeapon_internal 1");
      p.expectTrue(expected.size() > 2, "the node has inputs");
      return false;
    }
    for (const std::string& call : f.calls()) {
      // Without the time argument (the weapon has none).
      got.push_back(call.rfind("hero changeWeapon", 0) == 0 ? call : call.substr(0, call.rfind(' ')));
      if (got.back() == "hero changeWeapon_internal 1") {
        p.expectJournal(got, expected);
        return true;
      }
    }
    return false;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, TheSwordDemonstrationPressesAndReleasesThroughTheHerosScript) {
  EXPECT_IN_OWN_PROCESS(comboDemonstration);
}

// Each skill's placement and its steps with F (the hero's third axis), Z and the world time.
void skillSteps(Problems& p, const TempDir&) {
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    if (f.frame < 3) return false;  // a world time other than 0
    const std::string t = f.time();
    struct Place {
      float theta, d, e;
    };
    const Place none{0, 0, 0}, small{0.2617994f, 1, -0.25f}, wide{0.4363323f, 2, -0.5f};
    const Place places[hxSkillCount] = {none, none, small, none, wide, wide};
    for (int32_t skill = 0; skill < int32_t(hxSkillCount); ++skill) {
      const std::string name = "skill " + std::to_string(skill);
      f.calls();
      hxGameStateUpgrade::onSkillSelected(skill, s);
      const Place& pl = places[skill];
      const Matrix4x4 placed = hxGameStateUpgrade::placeMatrix(kHeroAt, pl.theta, pl.d, pl.e);
      p.expectTrue(inWorld(s->previewCharacter), (name + ": the hero is back").c_str());
      p.expectTrue(sameMatrix(transformOf(s->previewCharacter), placed), (name + ": placement").c_str());
      const bool enemy = skill == Skill_EnemyStep;
      p.expectJournal(f.calls(), enemy ? std::vector<std::string>{"minion appear " + t} : std::vector<std::string>{});
      p.expectEq(inWorld(s->minion), enemy, (name + ": the minion").c_str());
      if (enemy) {
        p.expectTrue(sameMatrix(transformOf(s->minion), kMinionAt), "the minion at its place");
        auto* mesh = static_cast<hxGameEntityComponentMesh*>(s->minion->getComponent(hxFourCC("mesh")));
        p.expectTrue(mesh && mesh->sceneNode && !(mesh->sceneNode->flags & 1u), "the minion's mesh hidden");
      }

      const Vector3 fw = row(placed, 2);
      const float c = std::cos(0.6108652f), sn = std::sin(0.6108652f);
      const std::string F = vec(fw), Z = "0 0 0";
      const std::string R = vec({fw.x * c + fw.z * sn, fw.y, -fw.x * sn + fw.z * c});
      auto run = [&](const std::string& v, const char* amount) { return "hero moveRun " + v + " " + amount + " " + t; };
      const std::string jump = "hero jump " + t, dodge = "hero dodge " + F + " " + t;
      using Steps = std::vector<std::vector<std::string>>;
      const Steps expected[hxSkillCount] = {
          {{run(F, "0.85"), jump}, {run(Z, "1"), jump}, {}, {}},
          {{run(F, "0.1"), dodge}, {run(F, "0")}, {run(R, "1")}, {}},
          {{run(F, "0.1"), jump}, {run(F, "1"), dodge}, {run(Z, "1")}, {}},
          {{run(F, "0.1"), jump}, {run(F, "1"), dodge}, {run(F, "1"), dodge}, {run(Z, "1")}},
          {{"hero activateSuperMode " + t + " 40"}, {"hero deactivateSuperMode " + t}, {}, {}},
          {{run(F, "0"), jump}, {run(Z, "1"), jump}, {}, {}},
      };
      for (uint32_t step = 0; step < 4; ++step) {
        hxGameStateUpgrade::onSkillStep(skill, step, s);
        p.expectJournal(f.calls(), expected[skill][step]);
      }
    }
    // A costume: the scene reset, the hero placed and dressed; the minion gone again.
    hxGameStateUpgrade::onCostumeSelected(1, s);
    p.expectTrue(sameMatrix(transformOf(s->previewCharacter),
                            hxGameStateUpgrade::placeMatrix(kHeroAt, 0.6981317f, 14.0f, 7.4f)),
                 "the costume's placement");
    p.expectJournal(f.calls(), {"hero changeMesh 1"});
    p.expectTrue(!inWorld(s->minion), "the reset takes the minion away");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, SkillsPlaceTheSceneAndTheirStepsCallTheScript) { EXPECT_IN_OWN_PROCESS(skillSteps); }

// On tab 1 the minion of the enemy step comes hidden and shows at the next step.
void minionShows(Problems& p, const TempDir&) {
  bool switched = false;
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    auto* mesh = static_cast<hxGameEntityComponentMesh*>(s->minion->getComponent(hxFourCC("mesh")));
    if (!switched) {
      hxUpgradeScreen::switchTab(&s->screen, UpgradeTabSkills);  // the enemy step's row is the first
      p.expectTrue(inWorld(s->minion) && !(mesh->sceneNode->flags & 1u), "hidden when it joins");
      switched = true;
      return false;
    }
    if (!f.stepped) return false;
    p.expectTrue((mesh->sceneNode->flags & 1u) != 0, "shown after a step on tab 1");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, TheEnemyStepsMinionJoinsHiddenAndShowsAtTheNextStep) { EXPECT_IN_OWN_PROCESS(minionShows); }

// The selected skill's timeline through the screen's and the state's slices: its steps in order,
// then the end resets the scene and the demonstration starts again.
void skillLoop(Problems& p, const TempDir&) {
  std::vector<std::string> names;
  int loops = 0;
  float lastElapsed = 0;
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    const int64_t row = s->screen.panes[UpgradeTabSkills].list.selected;
    if (f.frame == 2) {
      p.expectTrue(selectRow(s, UpgradeTabSkills, Skill_Dash), "the dash selected");
      f.calls();
      Matrix4x4 moved = kHeroAt;
      moved.m[12] = 50;
      s->previewCharacter->setWorldTransform(moved);  // the end puts it back
      return false;
    }
    if (f.frame < 2) return false;
    const hxUpgradeDemoTimeline* timeline = s->screen.skillTimelines[uint64_t(row)];
    for (const std::string& call : f.calls()) {
      names.push_back(call.substr(0, call.find(' ', 5)));
      if (names.size() <= 4) {
        // The arguments but the time; F is the unplaced hero's third axis (1, 0, 0).
        const std::string args = call.substr(0, call.rfind(' '));
        const float c = std::cos(0.6108652f), sn = std::sin(0.6108652f);
        const char* const want[4] = {"hero moveRun 1 0 0 0.1", "hero dodge 1 0 0", "hero moveRun 1 0 0 0", nullptr};
        const std::string turned = "hero moveRun " + vec({c, 0, -sn}) + " 1";
        p.expectEq(args, want[names.size() - 1] ? std::string(want[names.size() - 1]) : turned, "a dash step");
      }
    }
    if (timeline->elapsed < lastElapsed) {
      ++loops;
      p.expectTrue(sameMatrix(transformOf(s->previewCharacter), kHeroAt), "the end resets the scene");
      p.expectEq(names.size(), size_t(4 * loops), "every step of the loop ran before its end");
    }
    lastElapsed = timeline->elapsed;
    if (loops < 2) return false;
    const std::vector<std::string> once = {"hero moveRun", "hero dodge", "hero moveRun", "hero moveRun"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    p.expectJournal(names, twice);
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, TheSkillTimelineStepsInOrderAndLoopsThroughTheEndCallback) { EXPECT_IN_OWN_PROCESS(skillLoop); }

// The item flies over the curve in 0.3 s with its rotation kept; its effect restarts; choosing it
// again starts the flight again.
void itemFlight(Problems& p, const TempDir&) {
  float selectedAt = -1;
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    hxGameEntity* item = s->itemEntities[2];
    auto* fx = static_cast<hxGameEntityComponentParticleEffect*>(item->getComponent(hxFourCC("fx")));
    const Vector3 p0{0, 1, -8}, p1{0, 1, -5.5f}, p2{-2, 1.5f, -2}, p3{0, 1.5f, -2};
    auto at = [&](const Vector3& want, const char* what) {
      const Matrix4x4& m = transformOf(item);
      p.expectTrue(std::fabs(m.m[12] - want.x) < 1e-4f && std::fabs(m.m[13] - want.y) < 1e-4f &&
                       std::fabs(m.m[14] - want.z) < 1e-4f,
                   what);
      Matrix4x4 rotation = m;
      rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
      p.expectTrue(sameMatrix(rotation, hxMatrix4x4Identity()), "the item keeps its rotation");
    };
    if (f.frame == 2) {
      p.expectTrue(fx && fx->effect, "the item's effect");
      if (!fx || !fx->effect) return true;
      fx->setEnableParticle(false);
      p.expectTrue(selectRow(s, UpgradeTabItems, 2), "item 2 selected");
      p.expectTrue(s->shownItem == item && inWorld(item), "item 2 shown");
      p.expectTrue(!inWorld(s->itemEntities[0]) && !inWorld(s->previewCharacter), "nothing else shown");
      p.expectTrue(!(fx->effect->flags & ParticleEffectEmissionDisabled), "the effect was reset");
      p.expectEq(s->shownItemTime, s->world->timer.scaledTotalF32, "the flight starts now");
      at(p0, "at the appear locator");
      hxTimer timer = s->world->timer;
      const float u[3] = {0, 0.5f, 1};
      const Vector3 mid{(p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8, (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8,
                        (p0.z + 3 * p1.z + 3 * p2.z + p3.z) / 8};
      const Vector3 want[3] = {p0, mid, p3};
      for (int i = 0; i < 3; ++i) {
        timer.scaledTotalF32 = s->shownItemTime + 0.3f * u[i];
        s->updateItemFlight(&timer);
        at(want[i], "on the curve at u = 0, 0.5, 1");
      }
      selectedAt = s->shownItemTime;
      return false;
    }
    if (f.frame < 2 || s->world->timer.scaledTotalF32 < selectedAt + 0.4f) return false;
    at(p3, "landed at the target and stays");
    // Leaving the tab and coming back selects it again: the flight starts over.
    hxUpgradeScreen::switchTab(&s->screen, UpgradeTabSkills);
    hxUpgradeScreen::switchTab(&s->screen, UpgradeTabItems);
    p.expectTrue(s->shownItem == item && s->shownItemTime > selectedAt, "selected again");
    at(p0, "back at the appear locator");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, TheItemFliesOverItsCurveAndASecondSelectionRestartsIt) { EXPECT_IN_OWN_PROCESS(itemFlight); }

// ---- input, leaving and time

constexpr uint32_t kConfirm = 1u << MenuActionConfirm;
constexpr uint32_t kCancel = 1u << MenuActionCancel;

// Confirm buys item 0 and dims the confirm pair when the next one is too dear; back writes
// game.sav at once; during the fade neither a second back nor a confirm does anything; when the
// fade stops the chapter start follows.
void confirmAndBack(Problems& p, const TempDir& saves) {
  const std::string save = saveFile(saves, "game.sav");
  int phase = 0;
  uint32_t held = 0;  // injected into pad 0 while the world's copy has not seen it
  ShopRun run;
  run.progress = [](hxPlayerProgress* progress) { progress->souls = 2000; };
  run.before = [&](ShopFrame& f) { f.game->inputSystem.padActions[0].digital |= held; };
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    const hxPlayerProgress& progress = f.game->context->progress;
    const uint32_t seen = s->world->input.padActions[0].digital;
    if (held && (seen & held) == held) held = 0;  // seen down: let go, the next step sees it up
    if (f.frame < 3 || held) return false;
    switch (phase) {
      case 0:
        p.expectEq(s->screen.confirmButton->colour[3], 1.0f, "confirm shown while item 0 can be bought");
        std::filesystem::remove(save);  // the one the game's first start wrote
        held = kConfirm;
        phase = 1;
        return false;
      case 1:
        if (progress.itemCounts[0] == 0) return false;
        p.expectEq(int(progress.itemCounts[0]), 1, "one bought");
        p.expectEq(progress.souls, 1000, "souls");
        p.expectEq(s->progressChanged, 1, "changed");
        if (!f.stepped) return false;  // the pair is tinted at the step after
        p.expectEq(s->screen.confirmButton->colour[3], 0.15f, "the second costs 2000: confirm dimmed");
        p.expectEq(s->screen.confirmCaption->colour[3], 0.15f, "its caption too");
        p.expectTrue(!std::filesystem::exists(save), "nothing written while shopping");
        held = kCancel;
        phase = 2;
        return false;
      case 2:
        if (!s->leaving) return false;
        p.expectEq(int(f.game->context->nextKind), int(hxGameStateKind::ChapterStart), "next kind");
        p.expectEq(f.game->fadeActive, 1u, "the fade to black runs");
        p.expectEq(f.game->fadeDirection, 1.0f, "towards black");
        p.expectEq(s->bgmFadeDirection, -1.0f, "the music goes down");
        p.expectTrue(std::filesystem::exists(save), "game.sav written at the back press");
        std::filesystem::remove(save);
        f.game->context->progress.souls = 900000;
        held = kCancel | kConfirm;
        phase = 3;
        return false;
      case 3:
        if (!f.stepped) return false;
        p.expectEq(f.game->fadeActive, 1u, "the second back came during the fade");
        p.expectTrue(!std::filesystem::exists(save), "a second back writes nothing");
        p.expectEq(int(progress.itemCounts[0]), 1, "no purchase while leaving");
        p.expectEq(s->leaving, 1, "still leaving");
        phase = 4;
        return false;
      case 4:
        // The fade advances after the states: the shop sees it stopped at its next update.
        if (s->leaving) return false;
        p.expectEq(f.game->fadeActive, 0u, "the change is asked once the fade stopped");
        phase = 5;
        return false;
      default:
        p.expectTrue(false, "the shop is gone at the end of the frame that asked");
        return true;
    }
  };
  run.afterShop = [&](TestGame* game) {
    p.expectEq(phase, 5, "every phase ran");
    p.expectTrue(dynamic_cast<hxGameStateChapterStart*>(game->topState()) != nullptr, "the chapter start follows");
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, ConfirmBuysBackLeavesOnceAndTheFadeEndChangesTheState) {
  EXPECT_IN_OWN_PROCESS(confirmAndBack);
}

// Quitting from the overlay after backing out writes game.sav a second time: the flag stays set.
void quitWritesAgain(Problems& p, const TempDir& saves) {
  const std::string save = saveFile(saves, "game.sav");
  ShopRun run;
  run.progress = [](hxPlayerProgress* progress) { progress->souls = 2000; };
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    if (f.frame < 3) return false;
    std::filesystem::remove(save);
    s->leave();
    p.expectTrue(!std::filesystem::exists(save), "nothing changed: nothing written");
    s->leaving = 0;
    s->applyTabRule(true);  // item 0
    s->leave();
    p.expectTrue(std::filesystem::exists(save), "written after a purchase");
    std::filesystem::remove(save);
    f.game->quitOverlay.onConfirm(f.game->quitOverlay.user);
    p.expectTrue(std::filesystem::exists(save), "the quit overlay writes again");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, QuittingFromTheOverlayAfterBackingOutWritesTheSaveAgain) { EXPECT_IN_OWN_PROCESS(quitWritesAgain); }

// A quit that does not come through the overlay (the window's close, a signal) keeps a purchase
// as the overlay's does; with nothing changed game.sav stays as it was.
struct CloseCase {
  const char* name;
  bool buys;
};
CloseCase gCloseCase;

void closeAfterPurchase(Problems& p, const TempDir& saves) {
  const std::string save = saveFile(saves, "game.sav");
  ShopRun run;
  run.progress = [](hxPlayerProgress* progress) { progress->souls = 2000; };
  run.after = [&](ShopFrame& f) {
    if (f.frame < 3) return false;
    std::filesystem::remove(save);
    if (gCloseCase.buys) f.shop->applyTabRule(true);  // item 0
    return true;  // the run closes the window
  };
  runShop(p, run);
  const std::vector<uint8_t> bytes = readFile(save);
  if (!gCloseCase.buys) {
    p.expectTrue(bytes.empty(), "nothing changed: nothing written");
    return;
  }
  const SavedPayload<hxSaveGame> saved = gameSaveOf(bytes, save);
  if (p.expectRead(saved)) p.expectEq(int(saved.payload.progress.itemCounts[0]), 1, "the purchase kept");
}

class ShopCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ShopCloseTest, AQuitByTheWindowKeepsAPurchaseAndWritesNothingElse) {
  gCloseCase = GetParam();
  EXPECT_IN_OWN_PROCESS(closeAfterPurchase);
}

INSTANTIATE_TEST_SUITE_P(Changes, ShopCloseTest,
                         ::testing::Values(CloseCase{"AfterAPurchase", true}, CloseCase{"WithoutAChange", false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// Over frames of 0, 1 and 2 fixed steps (the world's own time scale) the selected skill's
// timeline, advanced by the screen in the steps and by the state after them, moves by exactly
// the world time; a pad lost in the shop pauses nothing.
void timeSlices(Problems& p, const TempDir&) {
  const double scales[] = {1.0, 0.4, 0.4, 1.0, 2.0, 0.4, 2.0, 1.0};
  bool seen[3] = {};
  double lastTotal = 0, lastAccumulator = 0;
  float lastElapsed = 0;
  ShopRun run;
  run.progress = [](hxPlayerProgress* progress) { progress->canUseMagic = 1; };
  run.before = [&](ShopFrame& f) {
    f.shop->world->timer.timeScale = scales[f.frame % 8];
    f.game->inputSystem.padConnected[0] = f.frame < 20 ? 1 : 0;
  };
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    hxGameWorld* world = s->world;
    if (f.frame == 2) hxUpgradeScreen::switchTab(&s->screen, UpgradeTabSkills);
    const int64_t row = s->screen.panes[UpgradeTabSkills].list.selected;
    const float elapsed = s->screen.skillTimelines[uint64_t(row)]->elapsed;
    if (f.frame > 3 && elapsed >= lastElapsed) {  // not across the loop's end
      const double steps = (world->timer.scaledTotal - lastTotal) / double(hxGameWorldFixedStep);
      const int whole = int(std::lround(steps));
      if (whole >= 0 && whole <= 2) seen[whole] = true;
      const double worldTime = world->timer.scaledTotal - lastTotal + world->accumulator - lastAccumulator;
      p.expectTrue(std::fabs(double(elapsed - lastElapsed) - worldTime) < 1e-5, "the shop's time is the world's");
    }
    lastTotal = world->timer.scaledTotal;
    lastAccumulator = world->accumulator;
    lastElapsed = elapsed;
    if (f.frame == 21) {
      p.expectEq(hxAppCursorRequested(), 1, "the pad loss was seen");
      p.expectEq(s->paused, 0u, "the shop does not pause");
    }
    if (f.frame < 40) return false;
    p.expectTrue(seen[0] && seen[1] && seen[2], "frames of 0, 1 and 2 steps");
    p.expectEq(s->paused, 0u, "still not paused");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, TheShopsTimeIsTheWorldsWhateverTheStepsAndAPadLossPausesNothing) {
  EXPECT_IN_OWN_PROCESS(timeSlices);
}

// A method the script lacks, or one that fails, is logged and the preview goes on.
void failingMethods(Problems& p, const TempDir&) {
  LogCapture log;
  ShopRun run;
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    if (f.frame < 2) return false;
    lua_State* L = f.game->scriptEngine.L;
    const int top = lua_gettop(L);
    luaL_dostring(L, "PreviewHero.jump = nil PreviewHero.dodge = function() undefinedFunction() end");
    f.calls();
    static const int32_t jump[] = {4};
    hxGameStateUpgrade::onComboKey(jump, 1, 0, s);
    hxGameStateUpgrade::onSkillStep(Skill_Dash, 0, s);
    hxGameStateUpgrade::onTabSelected(UpgradeTabScythe, s);
    const std::string t = f.time();
    p.expectJournal(f.calls(), {"hero moveRun 1 0 0 0.1 " + t, "hero changeWeapon_internal 3"});
    p.expectEq(lua_gettop(L), top, "the Lua stack is balanced");
    size_t errors = 0;
    for (const std::string& line : log.messages()) errors += line.find("script error") != std::string::npos;
    p.expectEq(errors, size_t(2), "both failures logged");
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, AFailingOrMissingScriptMethodIsLoggedAndThePreviewGoesOn) {
  EXPECT_IN_OWN_PROCESS(failingMethods);
}

// ---- missing scene entities

// Each missing entity skips only its part of the preview, logged once; purchases go on.
void missingEntities(Problems& p, const TempDir&) {
  LogCapture log;
  ShopRun run;
  run.progress = [](hxPlayerProgress* progress) { progress->souls = 5000; };
  run.after = [&](ShopFrame& f) {
    hxGameStateUpgrade* s = f.shop;
    hxGameWorld* world = s->world;
    if (f.frame == 2) {
      world->removeEntityImmediate(world->getEntity("Camera_1"));
      p.expectTrue(s->frameCamera() == s->camera && s->frameCamera() == s->camera, "the state's own camera");

      s->itemEntities[1] = nullptr;
      p.expectTrue(selectRow(s, UpgradeTabItems, 1), "item 1 selected");
      p.expectTrue(s->shownItem == nullptr && !inWorld(s->itemEntities[0]), "nothing shown");

      s->appearLocator = s->targetLocator = hxMatrix4x4Identity();
      s->locatorsFound = 0;
      p.expectTrue(selectRow(s, UpgradeTabItems, 2), "item 2 selected");
      p.expectTrue(inWorld(s->itemEntities[2]) && sameMatrix(transformOf(s->itemEntities[2]), hxMatrix4x4Identity()),
                   "without locators the item stands at the origin");

      s->minion = nullptr;
      hxGameStateUpgrade::onSkillSelected(Skill_EnemyStep, s);

      s->previewCharacter = nullptr;
      s->previewScript = nullptr;
      f.calls();
      hxUpgradeScreen::switchTab(&s->screen, UpgradeTabAxe);
      hxGameStateUpgrade::onSkillStep(Skill_Dash, 0, s);
      hxGameStateUpgrade::onCostumeSelected(0, s);
      p.expectJournal(f.calls(), {});

      // The rules do not need the scene.
      p.expectTrue(selectRow(s, UpgradeTabItems, 0), "item 0 selected");
      s->applyTabRule(true);
      p.expectEq(int(f.game->context->progress.itemCounts[0]), 1, "bought");
      return false;
    }
    if (f.frame < 6) return false;  // steps and frames run over the gaps
    struct Message {
      const char* text;
    };
    for (const Message& m : {Message{"no 'Camera_1' camera"}, Message{"an item's entity is missing"},
                             Message{"the item locators are missing"}, Message{"no 'minion_01'"},
                             Message{"no 'chr01' script"}}) {
      size_t count = 0;
      for (const std::string& line : log.messages()) count += line.find(m.text) != std::string::npos;
      p.expectEq(count, size_t(1), m.text);
    }
    return true;
  };
  runShop(p, run);
}

TEST(UpgradeSceneTest, AMissingSceneEntitySkipsOnlyItsPartOfThePreview) { EXPECT_IN_OWN_PROCESS(missingEntities); }

}  // namespace
