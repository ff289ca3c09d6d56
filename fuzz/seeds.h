// Seeds of the harnesses, made by the same content writers the tests use, and the readers'
// names (the harness and seed folder names). The seed writer and the regression replay test
// both use them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};

// One entry per harness, as named in fuzz/README.md and fuzz/regressions/.
extern const char* const kFuzzReaders[31];

// The seeds of one reader; none for a name that is not a reader.
std::vector<FuzzSeed> fuzzSeeds(const std::string& reader);
// The files of one valid shader set below the drive "engine": its description
// "engine/shaders/a.set", its variant shaders and its texture.
std::vector<FuzzSeed> fuzzShaderSetFiles();
// The model files on the drive that renderable and mesh LOD descriptions name: the model
// "engine/fuzz/a.mdl", the renderables "engine/fuzz/a.rnd" (version 2) and "engine/fuzz/b.rnd"
// (version 1, with its list file "engine/fuzz/b.lst").
std::vector<FuzzSeed> fuzzModelFiles();
// The list file the renderable harness writes from the rest of its input.
extern const char kFuzzListFile[];
// The clips the anim-tree seeds name, as files below the drive "engine".
std::vector<FuzzSeed> fuzzAnimTreeClips();
// What the state-file and layer-file seeds name, as files below the drive "engine": those clips,
// trees over them and state files over the trees.
std::vector<FuzzSeed> fuzzAnimLayerFiles();
// What the effect seeds name, as files below the drive "engine": the texture kFuzzEffectTexture,
// the model files of fuzzModelFiles (kFuzzEffectModel among them) and the layer seeds below
// "engine/anim/" (kFuzzEffectLayers among them), whose state sets, trees and clips are
// fuzzAnimLayerFiles.
std::vector<FuzzSeed> fuzzParticleEffectFiles();
extern const char kFuzzEffectTexture[];
extern const char kFuzzEffectModel[];
extern const char kFuzzEffectLayers[];
// The class of the script nodes the behaviour-tree seeds name, engine/FuzzNode.lua: every hook
// present, execute running for two seconds and then succeeding.
extern const char kFuzzNodeClass[];

// The sound_format harness's input: a u8 count n and n bytes of a wave format block, then the
// control bytes {u16 play begin, u16 play length, u16 loop begin, u16 loop length, u8 loop count,
// u8 frequency ratio step (ratio (step + 1) / 64), u8 flags (bit 0: end of stream)}, then the
// buffer's bytes to the end.
constexpr size_t kFuzzSoundControlBytes = 11;
struct FuzzSoundInput {
  std::vector<uint8_t> format;
  uint16_t playBegin = 0, playLength = 0, loopBegin = 0, loopLength = 0;
  uint8_t loopCount = 0;
  uint8_t ratioStep = 63;  // 1
  bool endOfStream = true;
  std::vector<uint8_t> data;

  std::vector<uint8_t> bytes() const;
};
