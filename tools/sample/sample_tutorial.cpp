#include "tools/sample/sample_tutorial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/anim/components/sequence.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world_systems.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_combat.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}

// A placement scaled along x and z (the ground) and moved to (x, y, z).
Matrix4x4 groundScaled(float s, float x, float y, float z) { return {{s, 0, 0, 0, 0, 1, 0, 0, 0, 0, s, 0, x, y, z, 1}}; }
// Half a turn about y: facing -z, towards the player's start.

LvlFile::AttributeOverride f32Override(const char* code, float value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return {tag(code), AttributeF32, bytes};
}

// ---- the sequences

// "start": auto-play camera track. At 0 the camera becomes the sweep camera's; its track keeps x
// and the scale where the entity stands and drives the rest: yaw half a turn (so the camera looks
// along +z) and roll 0 as steps, the pitch and the height and z as straight lines from the pose
// high behind the start to the fight camera's place behind the start. It holds the input while it
// plays: its camera follows no one, so a move key held as the tutorial fades in would walk the
// player out of the picture until the zone's camera took over. Channels with step segments come
// first, then the linear ones, as the segment buffer's regions lie.
SeqFile startFile() {
  SeqFile s;
  s.blob = std::string("SweepCam\0", 9);
  s.flags = uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera) | uint32_t(SequenceFlagBlockInput);
  s.length = hxSampleTutorialStartSeconds;
  s.blendIn = 0.0f;
  s.blendOut = hxSampleTutorialStartBlendOut;
  const hxSampleSweepPose a = hxSampleSweepFrom, b = hxSampleSweepTo;
  // The pitch as the track's rotation about x: with the half turn about y, a camera looking down
  // by p turns by -p (it looks along minus its third row).
  const struct {
    uint32_t target;
    float from, to;
    uint32_t kind;
  } channels[] = {
      {ChannelRotationY, kHalfTurn, kHalfTurn, KeyStep},
      {ChannelRotationZ, 0.0f, 0.0f, KeyStep},
      {ChannelRotationX, -a.pitch, -b.pitch, KeyLinear},
      {ChannelTranslationY, a.y, b.y, KeyLinear},
      {ChannelTranslationZ, a.z, b.z, KeyLinear},
  };
  for (uint32_t c = 0; c < std::size(channels); ++c) {
    s.channelNameOffsets.push_back(0);
    s.channelTargets.push_back(channels[c].target);
    s.channelTags.push_back(0);
    s.transformChannelTracks.push_back(0);
    const uint32_t at = uint32_t(s.valuePool.size());
    s.valuePool.push_back(channels[c].from);
    s.valuePool.push_back(channels[c].to);
    s.keys.push_back({c, 0.0f, at, channels[c].kind});
    s.keys.push_back({c, hxSampleTutorialStartSeconds, at + 1, channels[c].kind});
  }
  s.trackNameIndices = {0};
  s.events = {{0.0f, SequenceEventSetCamera}};
  s.eventData = {{0, 0}, {tag("_cam")}};
  return s;
}

// "end": played by the script once the lessons are done; its end is what the tutorial state
// leaves on.
SeqFile endFile() {
  SeqFile s;
  s.length = hxSampleTutorialEndSeconds;
  return s;
}

// What the scene checks read of a sequence written here, taken from the very record its file is
// written from: its flags, its channels' entities, and its events, each a camera event (its
// entity's name, then its component's tag).
hxSampleFacts seqFileFacts(const SeqFile& s) {
  hxSampleFacts facts;
  facts.sequenceFlags = s.flags;
  for (uint32_t at : s.channelNameOffsets) facts.channels.push_back(s.blob.c_str() + at);
  for (size_t e = 0; e < s.events.size(); ++e)
    facts.events.push_back(
        {s.events[e].second, s.blob.c_str() + s.eventData[2 * e].offset, uint32_t(s.eventData[2 * e + 1].bytes)});
  return facts;
}

std::vector<uint8_t> startSequence() { return startFile().bytes(); }
std::vector<uint8_t> endSequence() { return endFile().bytes(); }
hxSampleFacts startFacts() { return seqFileFacts(startFile()); }
hxSampleFacts endFacts() { return seqFileFacts(endFile()); }

// ---- templates

std::vector<uint8_t> scriptTemplate() {
  EntFile f;
  f.components.push_back({TypeScript, tag("scpt"), {EntFile::text(hxSampleTutorialScript)}});
  return f.bytes();
}

// The level's sequences: {file, name}.
std::vector<std::pair<std::string, std::string>> sequences() {
  return {{hxSampleTutorialStartSequence, "start"}, {hxSampleTutorialEndSequence, "end"}};
}

std::vector<uint8_t> level() {
  LvlFile f;
  for (const hxSampleLevelEntry& e : hxSampleTutorialLevelEntries()) {
    LvlFile::Entry entry;
    entry.path = e.templatePath;
    entry.name = e.name;
    entry.matrix = e.matrix;
    entry.components = e.overrides;
    if (std::strcmp(e.name, "Dummy") == 0) {
      const float values[4] = {hxSampleDummyHP, hxSampleDummyDamage, hxSampleDummyStrikeSeconds, hxSampleDummySpeed};
      for (int k = 0; k < 4; ++k) entry.attributes.push_back(f32Override(hxSampleEnemyFightTags[k], values[k]));
    }
    f.entries.push_back(entry);
  }
  f.sequences = sequences();
  return f.bytes();
}
hxSampleFacts tutorialLevelFacts() {
  hxSampleFacts facts;
  for (const hxSampleLevelEntry& e : hxSampleTutorialLevelEntries()) {
    facts.entities.push_back({e.name, e.templatePath, e.matrix});
    if (std::strcmp(e.templatePath, hxSampleFloorTemplate) == 0) facts.floors.push_back(hxSampleFloorTop(e.matrix));
  }
  facts.sequences = sequences();
  return facts;
}

std::vector<uint8_t> scriptFile() {
  const std::string text = hxSampleTutorialScriptSource();
  return std::vector<uint8_t>(text.begin(), text.end());
}
hxSampleFacts tutorialScriptFacts() {
  hxSampleFacts facts;
  facts.sentences = hxSampleDialogFacts(hxSampleTutorialDialog, hxSampleTutorialSentences());
  return facts;
}

}  // namespace

const std::vector<hxSampleLevelEntry>& hxSampleTutorialLevelEntries() {
  const float s = hxSampleTutorialScale;
  const float c = hxSampleCharacterCentre;
  static const std::vector<hxSampleLevelEntry> entries = [&] {
    std::vector<hxSampleLevelEntry> e = {
      {"LevelStart", hxSampleStartTemplate, translation(0, c, hxSampleTutorialStartZ)},
      {"Floor", hxSampleFloorTemplate, groundScaled(s, 0, -0.25f, 0)},
      {"Ground", hxSampleGroundTemplate, hxSampleGroundAt()},
      {"Sun", hxSampleSunTemplate, {{1, 0, 0, 0, 0, -0.6f, 0.8f, 0, 0, -0.8f, -0.6f, 0, 0, 10, 0, 1}}},
      {"Sky", hxSampleSkyTemplate, {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 20, 0, 1}}},
      {"Dummy", hxSampleEnemyTemplate, hxSampleFacingBackAt(0, c, hxSampleTutorialDummyZ)},
      {"SweepCam", hxSampleFightCameraTemplate, translation(0, hxSampleSweepFrom.y, hxSampleSweepFrom.z)},
      {"LevelScript", hxSampleTutorialScriptTemplate, translation(0, 0, 0)},
    };
    const std::vector<hxSampleLevelEntry> walls = hxSampleWallsAround(hxSampleTutorialHalf);
    e.insert(e.begin() + 3, walls.begin(), walls.end());
    for (const hxSampleCameraZone* zone : {&hxSampleTutorialZone, &hxSampleTutorialStrip})
      for (const hxSampleLevelEntry& entry : hxSampleCameraZoneEntries(*zone)) e.push_back(entry);
    return e;
  }();
  return entries;
}

float hxSampleTutorialShowSeconds(const char* prompt) {
  const float reading =
      std::max(hxSampleTutorialReadSeconds, hxSampleTutorialReadSecondsPerLetter * float(std::strlen(prompt)));
  return 2 * hxSampleTutorialBoxSeconds + reading + 0.1f;
}

std::string hxSampleTutorialScriptSource() {
  std::string show = "{";
  for (const hxSampleSentence& prompt : hxSampleTutorialSentences())
    show += number(hxSampleTutorialShowSeconds(prompt.text)) + ", ";
  return hxSampleFillScript("SampleTutorial", {{"DIALOG", std::to_string(hxSampleTutorialDialog)},
                                               {"PROMPTS", hxSampleDialogLuaTable(hxSampleTutorialSentences())},
                                               {"SHOW_SECONDS", show + "}"},
                                               {"BOX_SECONDS", number(hxSampleTutorialBoxSeconds)},
                                               {"WALK_METRES", number(hxSampleTutorialWalkMetres)},
                                               {"LIGHT_ATTACKS", std::to_string(hxSampleTutorialLightAttacks)},
                                               {"HEAVY_ATTACKS", std::to_string(hxSampleTutorialHeavyAttacks)}});
}

std::vector<hxSampleRow> hxSampleTutorialRows() {
  std::vector<hxSampleFieldName> levelNames;
  std::vector<std::string> entityNames;
  for (const hxSampleLevelEntry& e : hxSampleTutorialLevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
    entityNames.push_back(e.name);
  }
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  const char* const templateLoader = "entity manager (template cache)";
  return {
      {hxSampleTutorialLevelPath, "tutorial state (world manager's level cache), level index 1", "LvlFile",
       "version 3: LevelStart, Floor, Ground and four walls (the floor at three quarters of the area's size along "
       "the ground, the area's walls shortened about it), Sun, Sky, Dummy (the enemy with enHP 40, enDm 0, enSt 0, enSp 0), SweepCam (a fight "
       "camera), LevelScript, the fight camera's CameraZone and ZoneCam_1-4 and its CameraStrip and StripCam_1-4; "
       "sequences start and end; no light map",
       hxSampleNameFree, level, levelNames, hxSampleContentTutorialLevel, entityNames, {}, nullptr, tutorialLevelFacts},
      {hxSampleTutorialStartSequence, "sequence cache (tutorial level, \"start\")", "SeqFile",
       "version 2, auto-play, camera track and input held, 3 s, blend-out 1 s: SweepCam's pitch, height and z from high behind "
       "the start to the fight camera's place behind it; the camera event at 0",
       hxSampleNameFree, startSequence, {}, hxSampleContentPlain, {}, {}, nullptr, startFacts},
      {hxSampleTutorialEndSequence, "sequence cache (tutorial level, \"end\")", "SeqFile",
       "version 2, no flags, 1 s, no channels or events", hxSampleNameFree, endSequence, {}, hxSampleContentPlain, {},
       {}, nullptr, endFacts},
      {hxSampleTutorialScriptTemplate, templateLoader, "EntFile", "one Script component: the tutorial's level script",
       hxSampleNameFree, scriptTemplate, {path(hxSampleTutorialScript)}},
      {hxSampleTutorialScript, "script host (script component)", "Lua source",
       "class SampleTutorial: chapter and area start, four lessons' prompts (dialog family 2), plays \"end\"",
       hxSampleNameFree, scriptFile, {}, hxSampleContentPlain, {}, {}, nullptr, tutorialScriptFacts},
  };
}
