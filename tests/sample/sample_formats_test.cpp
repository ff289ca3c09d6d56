// The generated package read back with the engine's own readers: each file is accepted and
// holds what its manifest row says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_files.h"
#include "engine/audio/audio_records.h"
#include "platform/sound/internal.h"
#include "tests/sample/sample_package.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_sounds.h"

namespace {

class SampleFormatsTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    package = sharedSamplePackage();
    ASSERT_FALSE(package.empty());
  }
  // An MS-ADPCM loop of 3 to 6 seconds whose fundamental is hz.
  void expectMusic(const char* path, uint32_t hz);
  // The samples a music's stream voice plays in one pass: every block of its data decoded in
  // order, as the stream submits them before it wraps to the data's start.
  std::vector<int16_t> decodedMusic(const char* path);
  // A sound's samples as the engine's reader takes them: 16-bit mono at rate, or none.
  std::vector<int16_t> soundSamples(const char* path, double* seconds = nullptr, uint32_t* rate = nullptr);
  // The package's file, read when first asked for.
  const std::vector<uint8_t>& file(const std::string& path) {
    auto found = files.find(path);
    if (found == files.end()) found = files.emplace(path, readFileBytes(package + "/" + path)).first;
    EXPECT_FALSE(found->second.empty()) << path;
    return found->second;
  }
  std::string package;
  std::map<std::string, std::vector<uint8_t>> files;
};

// Upward zero crossings per second: the fundamental of a tone whose partials lie above it.
double crossingsPerSecond(const std::vector<int16_t>& samples, uint32_t rate) {
  uint32_t crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) crossings += samples[i - 1] < 0 && samples[i] >= 0;
  return double(crossings) * rate / double(samples.size());
}

TEST_F(SampleFormatsTest, UiSoundsAreShortPcmTones) {
  struct Case {
    const char* path;
    uint32_t hz;
    double seconds;
  };
  const Case cases[] = {
      {"action/audio/sfx/ui/ui_confirm/ui_confirm.ado", 880, 0.12},
      {"action/audio/sfx/ui/ui_select/ui_select.ado", 660, 0.06},
      {"action/audio/sfx/ui/ui_error/ui_error.ado", 180, 0.2},
      {"action/audio/sfx/ui/ui_pause/ui_pause.ado", 440, 0.1},
      {"action/audio/sfx/ui/ui_grade_1/ui_grade_1.ado", 587, 0.08},
      {"action/audio/sfx/ui/ui_grade_2/ui_grade_2.ado", 784, 0.3},
      {"action/audio/sfx/fx/area_end/area_end.ado", 523, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    double seconds = 0;
    uint32_t rate = 0;
    const std::vector<int16_t> samples = soundSamples(c.path, &seconds, &rate);
    EXPECT_EQ(samples.size(), uint32_t(c.seconds * rate));
    EXPECT_NEAR(crossingsPerSecond(samples, rate), c.hz, c.hz * 0.05);
  }
  EXPECT_EQ(log.count(), 0u);
}

std::vector<int16_t> SampleFormatsTest::soundSamples(const char* path, double* seconds, uint32_t* rate) {
  const std::vector<uint8_t>& bytes = file(path);
  TestHeap heap;
  hxAudioPcm* pcm = hxParseAudioPcm(heap.get(), bytes.data(), bytes.size(), path);
  EXPECT_NE(pcm, nullptr) << path;
  if (!pcm) return {};
  EXPECT_EQ(pcm->channels, 1u) << path;
  EXPECT_EQ(pcm->bitsPerSample, 16u) << path;
  std::vector<int16_t> samples(pcm->byteCount / 2);
  std::memcpy(samples.data(), pcm->samples(), pcm->byteCount);
  if (seconds) *seconds = double(samples.size()) / pcm->sampleRate;
  if (rate) *rate = pcm->sampleRate;
  hxFree(heap.get(), pcm);
  return samples;
}

// The loudest moment of a fight stays within full scale at the game's default volumes (the
// master at 1.0, the groups and the voices at 1): the boss's slam lands on the player and a
// grunt's strike on the companion while the player's strike fells a foe (the slam, the two cries,
// the swing, the impact and the fall), all starting in the same sample at the pan's centre
// (0.7071 on each side, a figure ahead within its 10 m), over the combat music at its peak, as it
// may be at any moment of its loop. The sounds share one rate, so the mixer's interpolation of
// their sum never leaves the range of the sum's samples.
TEST_F(SampleFormatsTest, TheLoudestFightStaysWithinFullScale) {
  std::vector<double> sum;
  for (const char* path : {hxSampleSlamSound, hxSampleHurtSound, hxSampleCompanionHurtSound, hxSampleSwingSound,
                           hxSampleImpactSound, hxSampleDefeatSound}) {
    const std::vector<int16_t> samples = soundSamples(path);
    sum.resize(std::max(sum.size(), samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) sum[i] += samples[i] / 32768.0;
  }
  double sounds = 0, music = 0;
  for (double s : sum) sounds = std::max(sounds, std::fabs(s) * 0.70710678);
  for (int16_t s : decodedMusic(hxSampleCombatMusic)) music = std::max(music, std::fabs(s / 32768.0));
  std::fprintf(stderr, "the loudest fight: the sounds' sum peaks at %.3f on a side, the music at %.3f\n", sounds,
               music);
  EXPECT_LT(sounds + music, 1.0);
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(SampleFormatsTest, MenuMusicIsAnAdpcmLoopAtItsOwnTone) {
  expectMusic("action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", hxSampleMenuMusicHz);
}

// The combat's and the chapter start's musics, each at a tone no other music uses, so that the
// sound a run pulls tells which one plays.
TEST_F(SampleFormatsTest, EachMusicHasATone) {
  expectMusic("action/audio/bgm/Kick_their_ass/Kick_their_ass.bgm_win", hxSampleCombatMusicHz);
  expectMusic("action/audio/bgm/Dark_Hall/Dark_Hall.bgm_win", hxSampleChapterMusicHz);
  const std::set<uint32_t> tones = {hxSampleMenuMusicHz, hxSampleCombatMusicHz, hxSampleChapterMusicHz};
  EXPECT_EQ(tones.size(), 3u);
  EXPECT_EQ(log.count(), 0u);
}

std::vector<int16_t> SampleFormatsTest::decodedMusic(const char* path) {
  const std::vector<uint8_t>& bytes = file(path);
  TestHeap heap;
  hxAudioStream* stream = hxParseAudioStream(heap.get(), bytes.data(), bytes.size(), path);
  EXPECT_NE(stream, nullptr);
  if (!stream) return {};
  hxSndFormat format{};
  EXPECT_EQ(hxSndParseFormat(stream->format, hxSndAdpcmFormatBytes, &format), hxSndOk);
  EXPECT_EQ(format.tag, hxSndFormatAdpcm);
  EXPECT_EQ(format.channels, 1u);
  EXPECT_EQ(format.rate, 22050u);
  EXPECT_EQ(stream->dataSize % format.blockAlign, 0u);
  std::vector<int16_t> samples;
  for (uint32_t at = 0; at + format.blockAlign <= stream->dataSize; at += format.blockAlign) {
    std::vector<int16_t> block(format.samplesPerBlock);
    EXPECT_TRUE(hxSndDecodeAdpcmBlock(format, stream->data + at, format.blockAlign, block.data()));
    samples.insert(samples.end(), block.begin(), block.end());
  }
  hxFreeAudioStream(heap.get(), stream);
  return samples;
}

void SampleFormatsTest::expectMusic(const char* path, uint32_t hz) {
  SCOPED_TRACE(path);
  const std::vector<int16_t> samples = decodedMusic(path);
  const double seconds = double(samples.size()) / 22050;
  EXPECT_GE(seconds, 3.0);
  EXPECT_LE(seconds, 6.0);
  EXPECT_NEAR(crossingsPerSecond(samples, 22050), hz, hz * 0.05);
  EXPECT_EQ(log.count(), 0u);
}

// A music loops by wrapping to its data's start: the wave must run on through the wrap as it
// runs inside the loop. Within 0.1 s either side of the wrap no step from one sample to the next
// and no bend (the change of that step) may be larger than the largest of the rest of the loop.
// A loop that ends in a part-filled last block plays the block's silent rest before it wraps:
// the wave stops dead and starts again, two bends the loop never makes (heard as a click).
TEST_F(SampleFormatsTest, EveryMusicLoopsWithoutAClick) {
  const std::string opening = std::string(hxSampleOpeningMusic) + "_win";
  for (const char* path : {"action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", hxSampleCombatMusic,
                           hxSampleChapterMusic, opening.c_str()}) {
    SCOPED_TRACE(path);
    const std::vector<int16_t> s = decodedMusic(path);
    const int64_t n = int64_t(s.size()), seam = 2205;
    ASSERT_GT(n, 4 * seam);
    const auto at = [&](int64_t i) { return int32_t(s[size_t((i % n + n) % n)]); };
    const auto step = [&](int64_t i) { return std::abs(at(i) - at(i - 1)); };
    const auto bend = [&](int64_t i) { return std::abs(at(i + 1) - 2 * at(i) + at(i - 1)); };
    int32_t bodyStep = 0, bodyBend = 0, seamStep = 0, seamBend = 0;
    for (int64_t i = seam; i < n - seam; ++i) {
      bodyStep = std::max(bodyStep, step(i));
      bodyBend = std::max(bodyBend, bend(i));
    }
    for (int64_t i = n - seam; i < n + seam; ++i) {
      seamStep = std::max(seamStep, step(i));
      seamBend = std::max(seamBend, bend(i));
    }
    std::fprintf(stderr, "%s: %lld samples; largest step %d in the loop, %d at the wrap; largest bend %d, %d\n", path,
                 (long long)n, bodyStep, seamStep, bodyBend, seamBend);
    EXPECT_LE(seamStep, bodyStep);
    EXPECT_LE(seamBend, bodyBend);
  }
  EXPECT_EQ(log.count(), 0u);
}

}  // namespace
