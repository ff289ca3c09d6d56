// Every harness of fuzz/ over its seeds and the stored reproducers of past findings: a reader
// that breaks again on one of them fails the ordinary test run (crashing it, or under the
// sanitizer build reporting the fault), and the failure names the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/seeds.h"

#define HX_HARNESS(name) extern "C" int fuzz_##name(const uint8_t* data, size_t size);
HX_HARNESS(entity_template)
HX_HARNESS(level)
HX_HARNESS(sequence)
HX_HARNESS(point_list)
HX_HARNESS(probe_grid)
HX_HARNESS(texture)
HX_HARNESS(shader_file)
HX_HARNESS(shader_set)
HX_HARNESS(shader_set_list)
HX_HARNESS(save_file)
HX_HARNESS(virtual_path)
HX_HARNESS(script_chunk)
HX_HARNESS(anim_clip)
HX_HARNESS(behavior_tree)
HX_HARNESS(blackboard_layout)
HX_HARNESS(game_save)
HX_HARNESS(settings)
HX_HARNESS(model)
HX_HARNESS(renderable)
HX_HARNESS(mesh_lod)
HX_HARNESS(physics_definition)
HX_HARNESS(anim_tree)
HX_HARNESS(anim_states)
HX_HARNESS(anim_layers)
HX_HARNESS(particle_effect)
HX_HARNESS(sound_file)
HX_HARNESS(music_file)
HX_HARNESS(text)
HX_HARNESS(shader_container)
HX_HARNESS(sound_format)
HX_HARNESS(script_api)
#undef HX_HARNESS

namespace {

struct Harness {
  const char* reader;
  int (*run)(const uint8_t*, size_t);
};

const Harness kHarnesses[] = {
    {"entity_template", fuzz_entity_template}, {"level", fuzz_level},
    {"sequence", fuzz_sequence},               {"point_list", fuzz_point_list},
    {"probe_grid", fuzz_probe_grid},           {"texture", fuzz_texture},
    {"shader_file", fuzz_shader_file},         {"shader_set", fuzz_shader_set},
    {"shader_set_list", fuzz_shader_set_list}, {"save_file", fuzz_save_file},
    {"virtual_path", fuzz_virtual_path},       {"script_chunk", fuzz_script_chunk},
    {"anim_clip", fuzz_anim_clip},             {"behavior_tree", fuzz_behavior_tree},
    {"blackboard_layout", fuzz_blackboard_layout}, {"game_save", fuzz_game_save},
    {"settings", fuzz_settings},               {"model", fuzz_model},
    {"renderable", fuzz_renderable},           {"mesh_lod", fuzz_mesh_lod},
    {"physics_definition", fuzz_physics_definition},
    {"anim_tree", fuzz_anim_tree},
    {"anim_states", fuzz_anim_states},         {"anim_layers", fuzz_anim_layers},
    {"particle_effect", fuzz_particle_effect},
    {"sound_file", fuzz_sound_file},           {"music_file", fuzz_music_file},
    {"text", fuzz_text},                       {"shader_container", fuzz_shader_container},
    {"sound_format", fuzz_sound_format},       {"script_api", fuzz_script_api},
};

// The input in its own exactly sized block, as libFuzzer hands it over, so that an over-read is
// caught by the sanitizer build.
void replay(const Harness& h, const std::string& what, const std::vector<uint8_t>& bytes) {
  std::fprintf(stderr, "replaying %s\n", what.c_str());  // the last line before a crash names the file
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  EXPECT_EQ(h.run(copy.get(), bytes.size()), 0) << what;
}

void PrintTo(const Harness& h, std::ostream* out) { *out << h.reader; }

class FuzzReplay : public testing::TestWithParam<Harness> {};

}  // namespace

TEST_P(FuzzReplay, SeedsAndStoredReproducersPassTheHarness) {
  const Harness& h = GetParam();
  const std::vector<FuzzSeed> seeds = fuzzSeeds(h.reader);
  EXPECT_FALSE(seeds.empty());
  for (const FuzzSeed& seed : seeds) replay(h, std::string("seed ") + h.reader + "/" + seed.name, seed.bytes);
  const std::filesystem::path folder = std::filesystem::path(HX_FUZZ_REGRESSIONS) / h.reader;
  if (!std::filesystem::exists(folder)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replay(h, entry.path().string(), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, testing::ValuesIn(kHarnesses),
                         [](const testing::TestParamInfo<Harness>& info) { return std::string(info.param.reader); });

// Reproducers are stored only under the name of a reader that has a harness.
TEST(FuzzRegressions, EveryFolderNamesAHarness) {
  std::set<std::string> readers;
  for (const Harness& h : kHarnesses) readers.insert(h.reader);
  for (const char* reader : kFuzzReaders) EXPECT_EQ(readers.count(reader), 1u) << reader;
  for (const auto& entry : std::filesystem::directory_iterator(HX_FUZZ_REGRESSIONS)) {
    if (entry.is_directory()) {
      EXPECT_EQ(readers.count(entry.path().filename().string()), 1u) << entry.path();
    }
  }
}
