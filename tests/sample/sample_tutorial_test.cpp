// The combat tutorial's content: its prompts name the keys and pad buttons the game binds by
// default (for the attacks only those that confirm nothing), its level reads back with the dummy's tutorial attributes and the two sequences, and
// the manifest check refuses a tutorial whose sequences, prompts or player template would not run
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "action/data/input_actions.h"
#include "engine/anim/components/sequence.h"
#include "engine/core/hash.h"
#include "engine/core/input_system.h"
#include "engine/framework/entity_template.h"
#include "engine/framework/level.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world_systems.h"
#include "tests/sample/sample_facts.h"
#include "tests/sample/sample_package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_atlas_tables.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_tutorial.h"

namespace {

// ---- the prompts against the default bindings

// The name a prompt gives a key, by its key id (code − the key codes' base).
std::string keyName(uint32_t id) {
  if ((id >= 'A' && id <= 'Z') || (id >= '0' && id <= '9')) return std::string(1, char(id));
  switch (id) {
    case 13: return "ENTER";
    case 25: return "SHIFT";
    default: return "KEY " + std::to_string(id);
  }
}

// The first key of a digital action, and its first pad button as the pad atlases label it.
std::string firstKey(const hxInputSystem& input, uint32_t action) {
  const hxInputAction& a = input.digitalActions[action];
  return a.keyCodeCount ? keyName(a.codes[a.padCodeCount] - hxInputKeyCodeBase) : "NO KEY";
}
std::string firstPadButton(const hxInputSystem& input, uint32_t action) {
  const hxInputAction& a = input.digitalActions[action];
  const std::vector<hxSampleAtlasRow> labels = hxSamplePadRows();  // one cell per pad code, in code order
  return a.padCodeCount && a.codes[0] < labels.size() ? labels[a.codes[0]].text : "NO BUTTON";
}

constexpr uint32_t kMouseLeft = 146;  // the first mouse code, after the key codes

// The keys and mouse buttons of a digital action that neither confirm nor go back in a menu, in
// binding order: a screen acts when such a key is let go, so a player taught one to attack with
// would confirm (or leave) the screens after a fight unseen.
std::vector<std::string> keysThatOnlyFight(const hxInputSystem& input, uint32_t action) {
  const auto bound = [&](uint32_t menuAction, uint32_t code) {
    const hxInputAction& m = input.digitalActions[menuAction];
    return std::find(m.codes, m.codes + m.codeCount, code) != m.codes + m.codeCount;
  };
  const hxInputAction& a = input.digitalActions[action];
  std::vector<std::string> names;
  for (uint32_t k = a.padCodeCount; k < a.codeCount; ++k) {
    const uint32_t code = a.codes[k];
    if (bound(Input_MenuConfirm, code) || bound(Input_MenuCancel, code)) continue;
    if (k < a.padCodeCount + a.keyCodeCount) names.push_back(keyName(code - hxInputKeyCodeBase));
    else names.push_back(code == kMouseLeft ? "LEFT BUTTON" : "MOUSE " + std::to_string(code));
  }
  return names;
}

// "A, B OR C": the names, then the pad button.
std::string either(std::vector<std::string> names, const std::string& pad) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text + " OR " + pad;
}

// Each prompt says what its lesson asks with the keys (and pad controls) the game binds: the
// prompt texts are built here from the bindings the game declares at start-up. The attack
// prompts name only the keys that confirm nothing.
TEST(SampleTutorialPrompts, NameTheDefaultBindingsOfTheirActions) {
  hxInputSystem input;
  hxInputSystem::reset(&input);
  hxSetupInputActions(&input);
  // The analog "Move" is bound to one pad code: the left stick as a two-axis input.
  ASSERT_EQ(input.analogActions[Input_Move].codeCount, 1u);
  ASSERT_EQ(input.analogActions[Input_Move].codes[0], 35u);
  const std::string move = "MOVE: " + firstKey(input, Input_MoveUp) + " " + firstKey(input, Input_MoveLeft) + " " +
                           firstKey(input, Input_MoveDown) + " " + firstKey(input, Input_MoveRight) +
                           " OR THE LEFT STICK";
  const std::string light =
      "LIGHT ATTACK: " + either(keysThatOnlyFight(input, Input_AttackLight), firstPadButton(input, Input_AttackLight));
  const std::string heavy =
      "HEAVY ATTACK: " + either(keysThatOnlyFight(input, Input_AttackHeavy), firstPadButton(input, Input_AttackHeavy));
  const std::vector<std::string> expected = {move, light, heavy, "DEFEAT THE DUMMY"};
  // The dialog atlas the box cuts sentence image 2 from draws those words, one row per prompt in
  // the lessons' order, and the script adds each row's rectangle (in the atlas's 0..1 units) with
  // no speaker.
  const hxSampleAtlas* atlas = nullptr;
  for (const hxSampleAtlas& a : hxSampleAtlases())
    if (std::string(a.path) == "action/UI/dialog_%s_2/dialog_%s_2.tex") atlas = &a;
  ASSERT_NE(atlas, nullptr);
  const std::vector<hxSampleAtlasRow> rows = atlas->rows();
  const std::string script = hxSampleTutorialScriptSource();
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].text, expected[k]);
    const double side = atlas->side;
    char sentence[128];
    std::snprintf(sentence, sizeof(sentence), "{%.9g, %.9g, %.9g, %.9g, 0}", rows[k].x0 / side, rows[k].y0 / side,
                  rows[k].x1 / side, rows[k].y1 / side);
    EXPECT_NE(script.find(sentence), std::string::npos) << sentence;
  }
}

// ---- the level as the engine reads it

class SampleTutorialLevelTest : public SamplePackageTest {};

// The dummy is the enemy's template with the tutorial's attribute set: the level's overrides
// name blocks the template has, with the kind it has (else they would land nowhere); the level
// names "start" and "end", and the sequence files hold what the tutorial state and script expect
// of them.
TEST_F(SampleTutorialLevelTest, TheDummyTakesItsTutorialAttributesAndTheSequencesReadBack) {
  const uint32_t hash = hxHashFnv1a(hxSampleTutorialLevelPath);
  const hxLevelFile* level = worldManager.levelFiles.acquire(hxSampleTutorialLevelPath, hash);
  ASSERT_NE(level, nullptr);
  const uint32_t enemyHash = hxHashFnv1a(hxSampleEnemyTemplate);
  const hxEntityTemplate* enemy = manager.getEntityFile(hxSampleEnemyTemplate, enemyHash);
  ASSERT_NE(enemy, nullptr);
  const hxLevelEntry* dummy = nullptr;
  bool start = false;
  for (uint32_t i = 0; i < level->entryCount; ++i) {
    if (std::strcmp(level->entries[i].name, "Dummy") == 0) dummy = &level->entries[i];
    start = start || std::strcmp(level->entries[i].name, "LevelStart") == 0;
  }
  EXPECT_TRUE(start);
  ASSERT_NE(dummy, nullptr);
  EXPECT_STREQ(dummy->templatePath, hxSampleEnemyTemplate);
  const float expected[4] = {40.0f, 0.0f, 0.0f, 0.0f};  // HP 40, no damage, no strikes, standing still
  ASSERT_EQ(dummy->attributeOverrideCount, 4u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(hxSampleEnemyFightTags[k]);
    const hxAttributeOverride& o = dummy->attributeOverrides[k];
    EXPECT_EQ(o.tag, hxFourCC(hxSampleEnemyFightTags[k]));
    float value;
    std::memcpy(&value, o.data, 4);
    EXPECT_EQ(value, expected[k]);
    bool onTemplate = false;
    for (uint32_t b = 0; b < enemy->blockCount; ++b)
      onTemplate = onTemplate || (enemy->blockTags[b] == o.tag && enemy->blockKinds[b] == o.kind);
    EXPECT_TRUE(onTemplate);
  }
  manager.releaseEntityFile(enemyHash);
  ASSERT_EQ(level->sequenceCount, 2u);
  EXPECT_STREQ(level->sequenceNames[0], "start");
  EXPECT_STREQ(level->sequenceNames[1], "end");
  hxLevelResourceCache sequences;
  sequences.init(&files, heap.get());
  hxSequenceDefinition* begin = sequences.readSequenceFile(level->sequencePaths[0]);
  hxSequenceDefinition* end = sequences.readSequenceFile(level->sequencePaths[1]);
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(begin->flags,
            uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera) | uint32_t(SequenceFlagBlockInput));
  EXPECT_EQ(begin->length, 3.0f);
  EXPECT_EQ(begin->blendOut, 1.0f);
  EXPECT_EQ(end->flags, 0u);
  EXPECT_EQ(end->length, 1.0f);
  hxFreeSequenceDefinition(begin);
  hxFreeSequenceDefinition(end);
  worldManager.levelFiles.release(hash);
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// ---- the manifest check's refusals

// The player's template with another script, or with another camera radius.
std::vector<uint8_t> templateWith(const char* script, float radius) {
  EntFile f;
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &radius, 4);
  const float height = hxSamplePlayerCameraHeight;
  std::vector<uint8_t> heightBytes(4);
  std::memcpy(heightBytes.data(), &height, 4);
  f.blocks = {{AttributeF32, tag("cmRd"), bytes}, {AttributeF32, tag("cmHg"), heightBytes}};
  f.components.push_back({TypeScript, tag("scpt"), {EntFile::text(script)}});
  return f.bytes();
}
std::vector<uint8_t> otherScript() { return templateWith(hxSampleEnemyScript, hxSamplePlayerCameraRadius); }
std::vector<uint8_t> otherRadius() { return templateWith(hxSamplePlayerScript, 2 * hxSamplePlayerCameraRadius); }
std::vector<uint8_t> sameAsPlayer() { return templateWith(hxSamplePlayerScript, hxSamplePlayerCameraRadius); }

// The tutorial's rows with the player template, changed by one case: the rows themselves, or the
// facts of one row.
struct Broken {
  const char* what;
  void (*change)(std::vector<hxSampleRow>* rows);
  const char* path;     // the row the refusal names
  const char* message;  // what it says
  const char* factsOf = nullptr;  // the row whose facts the case changes
  void (*changeFacts)(hxSampleFacts* facts) = nullptr;
};

hxSampleRow* rowOf(std::vector<hxSampleRow>* rows, const char* path) {
  for (hxSampleRow& r : *rows)
    if (r.path == path) return &r;
  return nullptr;
}
// A level's facts with a sequence renamed in its list.
void renameSequence(hxSampleFacts* level, const char* from, const char* to) {
  for (auto& s : level->sequences)
    if (s.second == from) s.second = to;
}

TEST(SampleTutorialRows, TheCheckRefusesATutorialThatWouldNotRun) {
  const auto tutorialRows = [] {
    std::vector<hxSampleRow> rows = hxSampleTutorialRows();
    for (const hxSampleRow& r : hxSampleCharacterRows())
      if (r.content == hxSampleContentPlayer || r.content == hxSampleContentTutorialPlayer) rows.push_back(r);
    for (const hxSampleRow& r : hxSampleCameraRows()) rows.push_back(r);  // its cameras and zone
    return rows;
  };
  std::string error;
  ASSERT_TRUE(hxSampleCheckRows(tutorialRows(), &error)) << error;
  const Broken cases[] = {
      {"no \"start\"", nullptr, hxSampleTutorialLevelPath, "has no sequence named \"start\"", hxSampleTutorialLevelPath,
       [](hxSampleFacts* f) { renameSequence(f, "start", "opening"); }},
      {"a name that only begins with \"start\"", nullptr, hxSampleTutorialLevelPath, "has no sequence named \"start\"",
       hxSampleTutorialLevelPath, [](hxSampleFacts* f) { renameSequence(f, "start", "start2"); }},
      {"no \"end\"", nullptr, hxSampleTutorialLevelPath, "has no sequence named \"end\"", hxSampleTutorialLevelPath,
       [](hxSampleFacts* f) { renameSequence(f, "end", "End"); }},
      {"\"start\" not auto-play", nullptr, hxSampleTutorialLevelPath, "has the sequence \"start\" not auto-play",
       hxSampleTutorialStartSequence, [](hxSampleFacts* f) { f->sequenceFlags = SequenceFlagCamera; }},
      {"\"end\" auto-play", nullptr, hxSampleTutorialLevelPath, "has the sequence \"end\" auto-play",
       hxSampleTutorialEndSequence, [](hxSampleFacts* f) { f->sequenceFlags = SequenceFlagAutoPlay; }},
      {"\"end\" in no row",
       [](auto* rows) {
         rows->erase(std::find_if(rows->begin(), rows->end(),
                                  [](const hxSampleRow& r) { return r.path == hxSampleTutorialEndSequence; }));
       },
       hxSampleTutorialLevelPath, "which is no sequence row"},
      {"\"start\" sets the camera of an entity without one", nullptr, hxSampleTutorialStartSequence,
       "which is not a Camera", hxSampleTutorialStartSequence,
       [](hxSampleFacts* f) { f->events[0].entity = "Dummy"; }},
      {"a prompt off its atlas's rows", nullptr, hxSampleTutorialScript,
       "which is no row of action/UI/dialog_%s_2/dialog_%s_2.tex", hxSampleTutorialScript,
       [](hxSampleFacts* f) { f->sentences[3].vMax += 8.0 / hxSampleDialogSide; }},
      {"no LevelStart",
       [](auto* rows) {
         auto& holds = rowOf(rows, hxSampleTutorialLevelPath)->holds;
         holds.erase(std::remove(holds.begin(), holds.end(), "LevelStart"), holds.end());
       },
       hxSampleTutorialLevelPath, "has no entity \"LevelStart\""},
      {"another script", [](auto* rows) { rowOf(rows, hxSampleTutorialPlayerTemplate)->make = otherScript; },
       hxSampleTutorialPlayerTemplate, "its script is not the one of action/character/chr01/chr01.ent"},
      {"another camera radius", [](auto* rows) { rowOf(rows, hxSampleTutorialPlayerTemplate)->make = otherRadius; },
       hxSampleTutorialPlayerTemplate, "its camera attribute 'cmRd' is not that of"},
      {"no cmHg",
       [](auto* rows) {
         auto& holds = rowOf(rows, hxSampleTutorialPlayerTemplate)->holds;
         holds.erase(std::remove(holds.begin(), holds.end(), "cmHg"), holds.end());
       },
       hxSampleTutorialPlayerTemplate, "has no attribute 'cmHg'"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<hxSampleRow> rows = tutorialRows();
    if (c.change) c.change(&rows);
    if (c.changeFacts) {
      ASSERT_TRUE(sampleChangeFacts(rowOf(&rows, c.factsOf), c.changeFacts));
    }
    error.clear();
    EXPECT_FALSE(hxSampleCheckRows(rows, &error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A template written apart from the player's but equal where the two must agree passes.
  std::vector<hxSampleRow> rows = tutorialRows();
  rowOf(&rows, hxSampleTutorialPlayerTemplate)->make = sameAsPlayer;
  for (hxSampleRow& r : rows)
    if (r.content == hxSampleContentPlayer) r.make = sameAsPlayer;
  EXPECT_TRUE(hxSampleCheckRows(rows, &error)) << error;
  // A refused manifest writes nothing.
  rows = tutorialRows();
  sampleChangeFacts(rowOf(&rows, hxSampleTutorialLevelPath),
                    [](hxSampleFacts* f) { renameSequence(f, "end", "ending"); });
  TempDir dir;
  std::string message;
  EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitFailed);
  EXPECT_FALSE(dir.exists("package"));
}

}  // namespace
