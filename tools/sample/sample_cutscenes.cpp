// The cut-scenes' rows. Each scene is described once (its entities and its sequence: channels
// with their keys, events with their data) and both its files and the facts the generator checks
// are made from that description.
//
// The sequence writer's layout: every channel's first segment is a step from time 0 to time 0 at
// its start value, so the first segments all lie in the step region as the reader requires; each
// later key is fetched when the segment before it begins (the previous key's time) and moves its
// channel's record into the region of its kind, and a last step key holds the final value to the
// end (a segment's value goes on past its end key). A curve key eases: its control values the two
// ends' values, its control times a quarter in from each end (exact in binary, so the time cubic
// is a true cubic rather than a line with rounding noise in its leading terms).
#include "tools/sample/sample_cutscenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "action/data/level_table.h"
#include "engine/anim/components/sequence.h"
#include "engine/core/hash.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"

namespace {

constexpr float kPi = 3.14159265358979f;

constexpr const char* kHeroTemplate = hxSampleCharacter("hero").templatePath;
constexpr const char* kWitchTemplate = hxSampleCharacter("witch").templatePath;
constexpr const char* kAmbientTemplate = "action/level/cutscene/common/ambient.ent";
constexpr const char* kOpeningDirector = "action/level/cutscene/opening/level/director.ent";
constexpr const char* kChapterEndDirector = "action/level/cutscene/ch1_end/level/director.ent";
// The attribute of a director naming its scene: the sentence image number of its dialog.
constexpr const char* kSceneAttribute = "dlgI";

// ---- the scenes' description

struct Key {
  float time, value;
  uint32_t kind;  // hxSequenceKeyKind of the segment ending here
};
struct Channel {
  std::string entity;
  uint32_t target;
  uint32_t tag;           // a camera channel's component
  float start;            // the value from time 0
  std::vector<Key> keys;  // later keys, by time
};
// An event word: a name in the string blob, or a number.
struct Word {
  std::string name;
  uint32_t number = 0;
  bool isName = false;
};
Word name(const std::string& text) { return {text, 0, true}; }
Word num(uint32_t value) { return {{}, value, false}; }
Word real(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return num(bits);
}
struct Event {
  float time;
  uint32_t kind;
  std::vector<Word> words;
};

struct Scene {
  const char* sequence;  // its name in the level
  const char* path;
  float length, blendOut;
  std::vector<Channel> channels;  // the transform channels first
  std::vector<Event> events;
};

// An ease between two values over [from, to].
std::vector<Key> ease(float to, float value) { return {{to, value, KeyCurve}}; }

Event setCamera(float time, const char* entity) {
  return {time, SequenceEventSetCamera, {name(entity), num(tag("_cam"))}};
}
Event animState(float time, const char* entity, const char* state) {
  return {time, SequenceEventAnimState, {name(entity), num(tag("anim")), num(0), num(0), num(hxHashFnv1a(state))}};
}
Event line(float time, const char* event) { return {time, SequenceEventEntityEvent, {name("Director"), name(event)}}; }

// The camera's rotation looking from eye at target: its -z axis along the view (x pitch, y yaw).
struct Look {
  float ax, ay;
};
Look lookAt(Vector3 eye, Vector3 target) {
  const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {std::asin(dy / length), std::atan2(-dx, -dz)};
}
// A figure facing along (dx, dz): its front is its +z.
float facing(float dx, float dz) { return std::atan2(dx, dz); }

// Where the figures stand: their centre hxSampleCharacterCentre above the floor.
constexpr float kStand = hxSampleCharacterCentre;
// The opening: the hero walks in from the west wall to the centre, the witch appears east of it.
constexpr Vector3 kHeroFrom = {-8.5f, kStand, -3.0f}, kHeroTo = {-0.6f, kStand, 0.0f};
constexpr Vector3 kWitchAt = {1.6f, kStand, 0.0f};
// The wide shot looks over the hall from the north-west, the hero's walk in its middle, so the
// portraits that slide in at the first line leave the hero in sight.
constexpr Vector3 kWideEye = {-5.0f, 7.0f, 8.0f}, kWideTarget = {-4.0f, 0.0f, -2.0f};
// The two-shot looks down on the two so they stand in the upper half, above the dialog box and
// between the portraits' tops.
constexpr Vector3 kTwoShotEye = {0.5f, 3.2f, 5.5f}, kTwoShotTarget = {0.5f, 0.5f, 0.0f};
// The chapter-1 end: both stand side by side and walk north; the camera, in front of them, circles
// them from the north-east to the north-west and backs away as they come.
constexpr float kEndFromZ = -3.0f, kEndToZ = 2.0f, kEndHeroX = -1.0f, kEndWitchX = 1.0f;
constexpr float kEndWalkFrom = 3.0f;
constexpr Vector3 kEndAmbient = {-4.5f, 1.5f, -7.0f};

Matrix4x4 placedFacing(Vector3 at, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, at.x, at.y, at.z, 1}};
}
Matrix4x4 cameraAt(Vector3 eye, Look look) {
  // R = Rx(ax) Ry(ay), rows as the sequence's tracks build them.
  const float cx = std::cos(look.ax), sx = std::sin(look.ax), cy = std::cos(look.ay), sy = std::sin(look.ay);
  return {{cy, 0, -sy, 0, sx * sy, cx, sx * cy, 0, cx * sy, -sx, cx * cy, 0, eye.x, eye.y, eye.z, 1}};
}

const Scene& openingScene() {
  static const Scene scene = [] {
    const Look wide = lookAt(kWideEye, kWideTarget), twoShot = lookAt(kTwoShotEye, kTwoShotTarget);
    const float walk = facing(kHeroTo.x - kHeroFrom.x, kHeroTo.z - kHeroFrom.z), east = kPi / 2;
    Scene s{"opening", hxSampleOpeningSequence, hxSampleOpeningSeconds, 0.5f, {}, {}};
    s.channels = {
        {"Hero", ChannelTranslationX, 0, kHeroFrom.x, {{5, kHeroTo.x, KeyLinear}}},
        {"Hero", ChannelTranslationZ, 0, kHeroFrom.z, {{5, kHeroTo.z, KeyLinear}}},
        {"Hero", ChannelRotationY, 0, walk, {{5, walk, KeyLinear}, {6, east, KeyCurve}}},
        {"CutCam", ChannelTranslationX, 0, kWideEye.x, ease(6, kTwoShotEye.x)},
        {"CutCam", ChannelTranslationY, 0, kWideEye.y, ease(6, kTwoShotEye.y)},
        {"CutCam", ChannelTranslationZ, 0, kWideEye.z, ease(6, kTwoShotEye.z)},
        {"CutCam", ChannelRotationX, 0, wide.ax, ease(6, twoShot.ax)},
        {"CutCam", ChannelRotationY, 0, wide.ay, ease(6, twoShot.ay)},
        {"CutCam", ChannelCameraFov, tag("_cam"), hxSampleOpeningFovWide,
         {{6, hxSampleOpeningFovWide, KeyLinear}, {10, hxSampleOpeningFovNarrow, KeyLinear}}},
    };
    s.events = {
        setCamera(0, "CutCam"),
        animState(0, "Hero", "walk"),
        line(hxSampleOpeningLines[0], "line1"),
        {4.5f, SequenceEventShowEntity,
         {name("Witch"), num(1), real(1), real(1), real(1), real(0), real(-kPi / 2), real(0), real(kWitchAt.x),
          real(kWitchAt.y), real(kWitchAt.z)}},
        animState(5, "Hero", "idle"),
        line(hxSampleOpeningLines[1], "line2"),
        {6, SequenceEventParticleEnable, {name("Ambient"), num(tag("efct")), num(1)}},
        animState(8, "Witch", "strike"),
        line(hxSampleOpeningLines[2], "line3"),
        line(hxSampleOpeningClose, "close"),
    };
    return s;
  }();
  return scene;
}

// The camera circles the walkers at a fixed distance from the point between them, from the
// north-east to the north-west, looking at that point: so far from the two that each stays whole
// in the picture. Its track is a line from key to key; the keys lie close enough on the circle
// that no chord comes much nearer.
struct OrbitPoint {
  float time, angle;
};
constexpr OrbitPoint kOrbit[] = {{0, kPi / 3}, {2, 5 * kPi / 12}, {4, kPi / 2}, {6, 7 * kPi / 12}, {8, 2 * kPi / 3}};
constexpr float kOrbitRadius = 5.5f, kOrbitY = 3.0f, kOrbitTargetY = 1.0f;
// The point between the walkers at time t: they stand until kEndWalkFrom, then walk at an even pace.
float walkersZ(float t) {
  const float f = std::clamp((t - kEndWalkFrom) / (hxSampleChapterEndSeconds - kEndWalkFrom), 0.0f, 1.0f);
  return kEndFromZ + (kEndToZ - kEndFromZ) * f;
}
Vector3 orbitTarget(const OrbitPoint& p) { return {0, kOrbitTargetY, walkersZ(p.time)}; }
Vector3 orbitEye(const OrbitPoint& p) {
  return {kOrbitRadius * std::cos(p.angle), kOrbitY, walkersZ(p.time) + kOrbitRadius * std::sin(p.angle)};
}
Look orbitLook(const OrbitPoint& p) { return lookAt(orbitEye(p), orbitTarget(p)); }

const Scene& chapterEndScene() {
  static const Scene scene = [] {
    Scene s{"ch1_end", hxSampleChapterEndSequence, hxSampleChapterEndSeconds, 0.5f, {}, {}};
    const auto orbit = [](float (*value)(const OrbitPoint&)) {
      std::vector<Key> keys;
      for (size_t k = 1; k < std::size(kOrbit); ++k) keys.push_back({kOrbit[k].time, value(kOrbit[k]), KeyLinear});
      return keys;
    };
    const auto x = [](const OrbitPoint& p) { return orbitEye(p).x; };
    const auto z = [](const OrbitPoint& p) { return orbitEye(p).z; };
    const auto ax = [](const OrbitPoint& p) { return orbitLook(p).ax; };
    const auto ay = [](const OrbitPoint& p) { return orbitLook(p).ay; };
    const std::vector<Key> walk = {{kEndWalkFrom, kEndFromZ, KeyLinear}, {hxSampleChapterEndSeconds, kEndToZ, KeyLinear}};
    s.channels = {
        {"Hero", ChannelTranslationZ, 0, kEndFromZ, walk},
        {"Witch", ChannelTranslationZ, 0, kEndFromZ, walk},
        {"CutCam", ChannelTranslationX, 0, x(kOrbit[0]), orbit(x)},
        {"CutCam", ChannelTranslationZ, 0, z(kOrbit[0]), orbit(z)},
        {"CutCam", ChannelRotationX, 0, ax(kOrbit[0]), orbit(ax)},
        {"CutCam", ChannelRotationY, 0, ay(kOrbit[0]), orbit(ay)},
    };
    s.events = {
        setCamera(0, "CutCam"),
        animState(0, "Hero", "idle"),
        animState(0, "Witch", "idle"),
        line(hxSampleChapterEndLines[0], "line1"),
        animState(kEndWalkFrom, "Hero", "walk"),
        animState(kEndWalkFrom, "Witch", "walk"),
        line(hxSampleChapterEndLines[1], "line2"),
        line(hxSampleChapterEndClose, "close"),
    };
    return s;
  }();
  return scene;
}

// ---- the sequence file

SeqFile sequenceFile(const Scene& scene) {
  SeqFile f;
  f.flags = uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera);
  f.length = scene.length;
  f.blendIn = 0;
  f.blendOut = scene.blendOut;
  std::map<std::string, uint32_t> offsets;
  const auto intern = [&](const std::string& text) {
    const auto found = offsets.find(text);
    if (found != offsets.end()) return found->second;
    const uint32_t at = uint32_t(f.blob.size());
    f.blob += text;
    f.blob += '\0';
    offsets[text] = at;
    return at;
  };
  // The channels: names, targets, tags; the transform channels' tracks, one per entity.
  std::vector<std::string> trackEntities;
  for (uint32_t c = 0; c < scene.channels.size(); ++c) {
    const Channel& ch = scene.channels[c];
    f.channelNameOffsets.push_back(intern(ch.entity));
    f.channelTargets.push_back(ch.target);
    f.channelTags.push_back(ch.tag);
    if (ch.target > ChannelTranslationZ) continue;
    const auto track = std::find(trackEntities.begin(), trackEntities.end(), ch.entity);
    if (track == trackEntities.end()) {
      trackEntities.push_back(ch.entity);
      f.trackNameIndices.push_back(c);
    }
    f.transformChannelTracks.push_back(uint32_t(std::find(trackEntities.begin(), trackEntities.end(), ch.entity) -
                                                trackEntities.begin()));
  }
  // The first segments, then every later key in the order of its fetch time.
  const auto value = [&](const std::vector<float>& block) {
    const uint32_t at = uint32_t(f.valuePool.size());
    f.valuePool.insert(f.valuePool.end(), block.begin(), block.end());
    return at;
  };
  std::vector<SeqFile::Key> later;
  for (uint32_t c = 0; c < scene.channels.size(); ++c) {
    const Channel& ch = scene.channels[c];
    const uint32_t start = value({ch.start});
    f.keys.push_back({c, 0.0f, start, KeyStep});
    f.keys.push_back({c, 0.0f, start, KeyStep});
    float t0 = 0, y0 = ch.start;
    bool curves = false;
    for (const Key& k : ch.keys) {
      std::vector<float> block = {k.value};
      if (k.kind == KeyCurve) {
        block = {k.value, y0, k.value, t0 + (k.time - t0) / 4, k.time - (k.time - t0) / 4};
        curves = true;
      }
      later.push_back({c, k.time, value(block), k.kind, t0});
      t0 = k.time, y0 = k.value;
    }
    // A segment goes on past its end key (a line extrapolates): the last value is held to the end.
    if (t0 < scene.length) later.push_back({c, scene.length, value({y0}), KeyStep, t0});
    f.curveChannels += curves ? 1 : 0;
  }
  std::stable_sort(later.begin(), later.end(),
                   [](const SeqFile::Key& a, const SeqFile::Key& b) { return a.fetch < b.fetch; });
  f.keys.insert(f.keys.end(), later.begin(), later.end());
  // The events in time order with their words.
  std::vector<Event> events = scene.events;
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
  for (const Event& e : events) {
    f.events.push_back({e.time, e.kind});
    for (const Word& w : e.words)
      f.eventData.push_back(w.isName ? SeqFile::EventData{0, intern(w.name)} : SeqFile::EventData{w.number});
  }
  return f;
}

// What the checks read of a sequence: its channels' entities and its events.
hxSampleFacts sequenceFacts(const Scene& scene) {
  hxSampleFacts facts;
  facts.sequenceFlags = sequenceFile(scene).flags;
  for (const Channel& ch : scene.channels) facts.channels.push_back(ch.entity);
  for (const Event& e : scene.events) {
    hxSampleEventFact fact{e.kind, e.words.empty() ? std::string() : e.words[0].name};
    if (e.words.size() > 1) fact.tag = e.words[1].number;
    if (e.kind == SequenceEventAnimState) fact.stateHash = e.words[4].number;
    facts.events.push_back(fact);
  }
  return facts;
}

std::vector<uint8_t> openingSequence() { return sequenceFile(openingScene()).bytes(); }
std::vector<uint8_t> chapterEndSequence() { return sequenceFile(chapterEndScene()).bytes(); }
hxSampleFacts openingSequenceFacts() { return sequenceFacts(openingScene()); }
hxSampleFacts chapterEndSequenceFacts() { return sequenceFacts(chapterEndScene()); }

// ---- the levels

struct Placed {
  const char* name;
  const char* templatePath;
  Matrix4x4 matrix;
  bool inWorld = true;
};

// The hall of area 1-1: its floor (without the light map), walls, crates, sun and sky.
std::vector<Placed> hall() {
  std::vector<Placed> out;
  for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries()) {
    for (const char* kept : {hxSampleFloorTemplate, hxSampleWallTemplate, hxSampleCrateTemplate, hxSampleSunTemplate,
                             hxSampleSkyTemplate})
      if (std::strcmp(e.templatePath, kept) == 0) out.push_back({e.name, e.templatePath, e.matrix});
  }
  return out;
}

std::vector<Placed> openingEntries() {
  std::vector<Placed> out = hall();
  const float walk = facing(kHeroTo.x - kHeroFrom.x, kHeroTo.z - kHeroFrom.z);
  out.push_back({"Ambient", kAmbientTemplate, translation(0, 1.5f, 0)});
  out.push_back({"Hero", kHeroTemplate, placedFacing(kHeroFrom, walk)});
  out.push_back({"Witch", kWitchTemplate, placedFacing(kWitchAt, -kPi / 2), false});
  out.push_back({"CutCam", hxSampleCameraTemplate, cameraAt(kWideEye, lookAt(kWideEye, kWideTarget))});
  out.push_back({"Director", kOpeningDirector, translation(0, 0, 0)});
  return out;
}

std::vector<Placed> chapterEndEntries() {
  std::vector<Placed> out = hall();
  // The smoke rises behind the walkers as the camera sees them, not in their way.
  out.push_back({"Ambient", hxSampleAmbientTemplate, translation(kEndAmbient.x, kEndAmbient.y, kEndAmbient.z)});
  out.push_back({"Hero", kHeroTemplate, placedFacing({kEndHeroX, kStand, kEndFromZ}, 0)});
  out.push_back({"Witch", kWitchTemplate, placedFacing({kEndWitchX, kStand, kEndFromZ}, 0)});
  out.push_back({"CutCam", hxSampleCameraTemplate, cameraAt(orbitEye(kOrbit[0]), orbitLook(kOrbit[0]))});
  out.push_back({"Director", kChapterEndDirector, translation(0, 0, 0)});
  return out;
}

std::vector<uint8_t> levelFile(const std::vector<Placed>& entries, const Scene& scene) {
  LvlFile f;
  for (const Placed& p : entries) {
    LvlFile::Entry entry;
    entry.path = p.templatePath;
    entry.name = p.name;
    entry.matrix = p.matrix;
    entry.flags = p.inWorld ? 1 : 0;
    f.entries.push_back(entry);
  }
  f.sequences = {{scene.path, scene.sequence}};
  return f.bytes();
}

hxSampleFacts levelFacts(const std::vector<Placed>& entries, const Scene& scene) {
  hxSampleFacts facts;
  for (const Placed& p : entries) facts.entities.push_back({p.name, p.templatePath});
  facts.sequences = {{scene.path, scene.sequence}};
  return facts;
}

std::vector<uint8_t> openingLevel() { return levelFile(openingEntries(), openingScene()); }
std::vector<uint8_t> chapterEndLevel() { return levelFile(chapterEndEntries(), chapterEndScene()); }
hxSampleFacts openingLevelFacts() { return levelFacts(openingEntries(), openingScene()); }
hxSampleFacts chapterEndLevelFacts() { return levelFacts(chapterEndEntries(), chapterEndScene()); }

std::vector<hxSampleFieldName> levelNames(const std::vector<Placed>& entries) {
  std::vector<hxSampleFieldName> names;
  for (const Placed& p : entries) {
    names.push_back({"entity name", p.name, hxSampleEntityNameMax});
    names.push_back({"template path", p.templatePath, hxSampleContentStringMax});
  }
  return names;
}

// ---- the templates

// A director: its script, and the scene's sentence image number as an attribute the script reads.
template <uint32_t Image>
std::vector<uint8_t> directorTemplate() {
  EntFile f;
  std::vector<uint8_t> value(4);
  const int32_t image = int32_t(Image);
  std::memcpy(value.data(), &image, 4);
  f.blocks.push_back({AttributeS32, tag(kSceneAttribute), value});
  f.components.push_back({TypeScript, tag("scpt"), {EntFile::text(hxSampleCutSceneScript)}});
  return f.bytes();
}
hxSampleFacts directorFacts() {
  hxSampleFacts facts;
  facts.components = {{tag("scpt"), TypeScript, {}}};
  return facts;
}

// The opening's ambient effect: dynamic, so the sequence reaches it, and off until it turns it on.
std::vector<uint8_t> ambientTemplate() {
  EntFile f;
  EntFile::Component c{TypeParticleEffect, tag("efct"), {EntFile::text(hxSampleAmbientEffect)}};
  const Matrix4x4 identity = hxMatrix4x4Identity();
  for (float v : identity.m) c.properties.push_back(hxSampleReal(v));
  c.properties.push_back(hxSampleWord(0));
  f.components.push_back(c);
  return f.bytes();
}
hxSampleFacts ambientFacts() {
  hxSampleFacts facts;
  facts.components = {{tag("efct"), TypeParticleEffect, {}}};
  return facts;
}

// ---- the script and the music

std::vector<uint8_t> directorScript() {
  const std::string text = hxSampleScriptSource(hxSampleCutSceneScript);
  return std::vector<uint8_t>(text.begin(), text.end());
}
hxSampleFacts scriptFacts() {
  hxSampleFacts facts;
  for (const hxSampleDialogFamily& family : hxSampleDialogFamilies()) {
    if (family.image != hxSampleOpeningDialog && family.image != hxSampleChapterEndDialog) continue;
    const std::vector<hxSampleSentenceFact> sentences = hxSampleDialogFacts(family.image, family.sentences());
    facts.sentences.insert(facts.sentences.end(), sentences.begin(), sentences.end());
  }
  return facts;
}

// Each scene's music by its dialog family: the director loads and fades it in as the scene begins.
struct SceneMusic {
  uint32_t image;
  const char* path;
  std::vector<uint8_t> (*bytes)();
};
template <uint32_t Hz>
std::vector<uint8_t> music() {
  return hxSampleMusic(Hz);
}
constexpr SceneMusic kSceneMusics[] = {
    {hxSampleOpeningDialog, hxSampleOpeningMusic, music<hxSampleOpeningMusicHz>},
    {hxSampleChapterEndDialog, hxSampleChapterEndMusic, music<hxSampleChapterEndMusicHz>},
};

}  // namespace

std::string hxSampleCutSceneScenes() {
  std::string table = "{";
  for (const SceneMusic& scene : kSceneMusics) {
    for (const hxSampleDialogFamily& family : hxSampleDialogFamilies()) {
      if (family.image != scene.image) continue;
      table += "[" + std::to_string(family.image) + "] = {sentences = " + hxSampleDialogLuaTable(family.sentences()) +
               ", music = \"" + scene.path + "\"}, ";
    }
  }
  return table + "}";
}

std::vector<hxSampleRow> hxSampleCutSceneRows() {
  const char* const templateLoader = "entity manager (template cache)";
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  return {
      {hxSampleOpeningLevel, "cut-scene state (world manager's level cache), level index 0", "LvlFile",
       "version 3: the hall of 1-1 by template (floor without light map, walls, crates, sun, sky), Ambient (off), "
       "Hero, Witch (not in the world at start), CutCam, Director; the sequence opening",
       hxSampleNameFree, openingLevel, levelNames(openingEntries()), hxSampleContentPlain, {}, {}, nullptr,
       openingLevelFacts},
      {hxSampleOpeningSequence, "level resource cache (sequence of level 0)", "SeqFile",
       "auto-play, camera, 12 s, blend-out 0.5 s: the hero walks in and turns east, the camera dollies to a two-shot "
       "and narrows (fov 1.05 to 0.75 rad), the witch appears at 4.5 s, Director's line1-3 and close",
       hxSampleNameFree, openingSequence, {}, hxSampleContentPlain, {}, {}, nullptr, openingSequenceFacts},
      {hxSampleChapterEndLevel, "cut-scene state (world manager's level cache), level index 6", "LvlFile",
       "version 3: the hall of 1-1 by template, Ambient, Hero, Witch, CutCam, Director; the sequence ch1_end",
       hxSampleNameFree, chapterEndLevel, levelNames(chapterEndEntries()), hxSampleContentPlain, {}, {}, nullptr,
       chapterEndLevelFacts},
      {hxSampleChapterEndSequence, "level resource cache (sequence of level 6)", "SeqFile",
       "auto-play, camera, 8 s, blend-out 0.5 s: the camera circles the two from the north-east to the north-west, "
       "backing away as both walk north from 3 s, "
       "Director's line1-2 and close",
       hxSampleNameFree, chapterEndSequence, {}, hxSampleContentPlain, {}, {}, nullptr, chapterEndSequenceFacts},
      {kAmbientTemplate, templateLoader, "EntFile", "dynamic; the ambient ParticleEffect tagged efct, off",
       hxSampleNameFree, ambientTemplate, {path(hxSampleAmbientEffect)}, hxSampleContentPlain, {}, {}, nullptr,
       ambientFacts},
      {kOpeningDirector, templateLoader, "EntFile", "dlgI 1 (S32); Script SampleCutScene", hxSampleNameFree,
       directorTemplate<hxSampleOpeningDialog>, {path(hxSampleCutSceneScript)}, hxSampleContentPlain, {}, {}, nullptr,
       directorFacts},
      {kChapterEndDirector, templateLoader, "EntFile", "dlgI 3 (S32); Script SampleCutScene", hxSampleNameFree,
       directorTemplate<hxSampleChapterEndDialog>, {path(hxSampleCutSceneScript)}, hxSampleContentPlain, {}, {},
       nullptr, directorFacts},
      {hxSampleCutSceneScript, "script host (script component)", "Lua source",
       "class SampleCutScene: the scene's sentences and music by its director's dlgI, shown at line events",
       hxSampleNameFree, directorScript, {}, hxSampleContentPlain, {}, {}, nullptr, scriptFacts},
      {std::string(hxSampleOpeningMusic) + "_win", "cut-scene state (music the opening's script loads)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 4 s loop of a 196 Hz tone with its fifth", hxSampleNameFree, kSceneMusics[0].bytes},
      {std::string(hxSampleChapterEndMusic) + "_win", "cut-scene state (music the chapter-1 end's script loads)",
       "BgmFile", "MS-ADPCM mono 22050 Hz, 4 s loop of a 262 Hz tone with its fifth", hxSampleNameFree,
       kSceneMusics[1].bytes},
  };
}
