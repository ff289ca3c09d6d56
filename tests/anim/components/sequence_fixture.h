// A world with the real sequence player (the other per-world systems are the framework's fakes,
// the camera blender's calls going to the journal) and recording sequence targets the test may
// switch on. Sequences are written with SeqFile, read through the fixture's sequence cache and
// added to the player directly; the world's release gives them back to the cache.
#pragma once
#include <string>
#include <vector>

#include "engine/anim/components/sequence.h"
#include "engine/anim/components/sequence_player.h"
#include "engine/render/camera.h"
#include "tests/framework/level_fixture.h"

class SequenceWorld : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    hxGameWorld::destroy(world);
    ownTable = *systems.worldSystems;
    ownTable.sequences = &hxSequencePlayerWorldOps;
    ownTable.sequenceTargets = {};
    static const hxWorldCameraBlenderOps blender = {
        *[](hxGameWorld*) { return reinterpret_cast<hxGameCameraBlender*>(new int); },
        *[](hxGameWorld*, hxGameCameraBlender* b) { delete reinterpret_cast<int*>(b); },
        *[](hxGameCameraBlender*, hxCameraRayQuery, void*) {}, *[](hxGameCameraBlender*, float) {},
        *[](hxGameCameraBlender*, float blend, hxCameraSourceFunction, void* user) {
          targetJournal->push_back("camera.add " + nameOf(user) + " " + std::to_string(blend));
        },
        *[](hxGameCameraBlender*, float blend, hxCameraSourceFunction, void* user) {
          targetJournal->push_back("camera.remove " + nameOf(user) + " " + std::to_string(blend));
        }};
    ownTable.cameraBlender = &blender;
    systems.worldSystems = &ownTable;
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    player = world->sequencePlayer;
    ASSERT_NE(player, nullptr);
    currentPlayer = player;
    targetJournal = &journal;
    targetCamera = &drivenCamera;
    drivenCamera.setPerspectiveProjection(1.0f, 2.0f, 0.5f, 100.0f);
  }

  // Registers recording entries for every target kind.
  void registerTargets() {
    ownTable.sequenceTargets.camera = [](hxGameEntityComponent*) { return targetCamera; };
    ownTable.sequenceTargets.setLightColour = [](hxGameEntityComponent* c, uint32_t index, float v) {
      targetJournal->push_back("light " + std::to_string(c->tag) + " " + std::to_string(index) + " " + std::to_string(v));
    };
    ownTable.sequenceTargets.enableParticles = [](hxGameEntityComponent* c, bool on) {
      targetJournal->push_back("particles " + std::to_string(c->tag) + " " + std::to_string(on));
    };
    ownTable.sequenceTargets.playAudio = [](hxGameEntityComponent* c, bool play) {
      targetJournal->push_back("audio " + std::to_string(c->tag) + " " + std::to_string(play));
    };
  }

  // The instance of file, added to the player under name at matrix and time.
  hxSequence* add(const char* name, const SeqFile& file, const Matrix4x4& matrix = hxMatrix4x4Identity(),
                  float time = 0.0f) {
    const std::string path = std::string(name) + std::to_string(fileCount++) + ".seq";
    put(path, file.bytes());
    hxSequence* s = sequences.get(("pkg/" + path).c_str());
    EXPECT_NE(s, nullptr) << name;
    if (s) player->addSequence(name, s, matrix, world, time);
    return s;
  }

  // An entity of type with a component of type and tag, in the world.
  hxGameEntity* withComponent(const char* name, uint32_t type, uint32_t tag) {
    hxGameEntity* entity = make(name);
    RecordingComponent* c = addRecording(entity, name, PriorityDefault, tag);
    c->type = type;
    entity->addTransform();
    EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    return entity;
  }

  static std::string nameOf(void* sequence) {
    for (uint64_t i = 0; i < currentPlayer->sequences.size; ++i)
      if (currentPlayer->sequences[i] == sequence) return currentPlayer->names[i];
    return "?";
  }

  static inline hxSequencePlayer* currentPlayer = nullptr;
  static inline std::vector<std::string>* targetJournal = nullptr;
  static inline hxGfxCamera* targetCamera = nullptr;
  hxWorldSystemTable ownTable;
  hxSequencePlayer* player = nullptr;
  hxGfxCamera drivenCamera;
  int fileCount = 0;
};

// Files built from parts: blob names get their offsets from name().
struct SeqBuilder {
  SeqFile file;
  uint32_t name(const std::string& text) {
    const uint32_t offset = uint32_t(file.blob.size());
    file.blob += text;
    file.blob.push_back('\0');
    return offset;
  }
  // A channel of target acting on entity (or "" for none) whose first segment goes from (0, y0)
  // to (t1, y1) with kind; further keys are added with key().
  uint32_t channel(const std::string& entity, uint32_t target, float y0, float t1, float y1,
                   uint32_t kind = KeyStep, uint32_t tag = 0) {
    const uint32_t index = uint32_t(file.channelNameOffsets.size());
    file.channelNameOffsets.push_back(name(entity));
    file.channelTargets.push_back(target);
    file.channelTags.push_back(tag);
    const uint32_t a = value({y0}), b = value(kind == KeyCurve ? std::vector<float>{y1, y0, y1, t1 / 3, 2 * t1 / 3}
                                                                   : std::vector<float>{y1});
    file.keys.push_back({index, 0.0f, a, KeyStep});
    file.keys.push_back({index, t1, b, kind});
    if (kind == KeyCurve) ++file.curveChannels;
    return index;
  }
  uint32_t value(const std::vector<float>& values) {
    const uint32_t offset = uint32_t(file.valuePool.size());
    file.valuePool.insert(file.valuePool.end(), values.begin(), values.end());
    return offset;
  }
  // A key record fetched at fetch.
  void key(uint32_t channel, float time, const std::vector<float>& values, uint32_t kind, float fetch) {
    file.keys.push_back({channel, time, value(values), kind, fetch});
  }
  // An event with its words: numbers, or names given as strings.
  struct Word {
    Word(uint64_t n) : number(n) {}
    Word(int n) : number(uint64_t(n)) {}
    Word(const char* text) : text(text) {}
    uint64_t number = 0;
    const char* text = nullptr;
  };
  void event(float time, uint32_t kind, std::vector<Word> words) {
    file.events.push_back({time, kind});
    for (const Word& w : words)
      file.eventData.push_back(w.text ? SeqFile::EventData{0, name(w.text)} : SeqFile::EventData{w.number});
  }
};

inline uint64_t floatWord(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
