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
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tools/content/audio_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_sounds.h"

namespace {

struct Playable;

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
  // The package's sound of that name (hxSampleSoundName) and music file, for the sound stand-in.
  Playable sound(const std::string& name);
  Playable music(const std::string& path);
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

// A voice's format block and data as the sound stand-in takes them.
struct Playable {
  std::vector<uint8_t> format, data;
  double seconds = 0;  // a sound's length
};

Playable SampleFormatsTest::sound(const std::string& name) {
  for (const hxSampleRow& row : hxSampleManifest()) {
    if (row.path.size() < 4 || row.path.compare(row.path.size() - 4, 4, ".ado") != 0) continue;
    if (hxSampleSoundName(row.path) != name) continue;
    uint32_t rate = 0;
    double seconds = 0;
    const std::vector<int16_t> samples = soundSamples(row.path.c_str(), &seconds, &rate);
    Playable playable{BgmFile::pcmFormat(1, rate, 16), std::vector<uint8_t>(samples.size() * 2), seconds};
    std::memcpy(playable.data.data(), samples.data(), playable.data.size());
    return playable;
  }
  ADD_FAILURE() << "no sound of the package is named " << name;
  return {};
}

Playable SampleFormatsTest::music(const std::string& path) {
  const std::vector<uint8_t>& bytes = file(path);
  TestHeap heap;
  hxAudioStream* stream = hxParseAudioStream(heap.get(), bytes.data(), bytes.size(), path.c_str());
  EXPECT_NE(stream, nullptr) << path;
  if (!stream) return {};
  Playable playable{std::vector<uint8_t>(stream->format, stream->format + hxSndAdpcmFormatBytes),
                    std::vector<uint8_t>(stream->data, stream->data + stream->dataSize)};
  hxFreeAudioStream(heap.get(), stream);
  return playable;
}

// What the sound stand-in's mixer plays through its capture sink (48 kHz stereo): the music, when
// given, looping from its start; after lead frames the sounds, every one started on that one
// sample at its full volume with the voice's first matrix (1 to each side, the gain a figure at
// the listener's side gets on that side: the most the pan gives) and no distance loss, the master
// at 1. The frames mixed from the sounds' start on; empty when the mixer refused a call.
std::vector<float> mixTogether(const Playable* music, uint32_t lead, const std::vector<Playable>& sounds,
                               uint32_t frames) {
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  hxSndEngine* engine = nullptr;
  hxSndVoice* master = nullptr;
  std::vector<float> out;
  const auto play = [&](const Playable& p, uint32_t loopCount) {
    hxSndVoice* voice = nullptr;
    const hxSndBuffer buffer{loopCount ? 0 : hxSndEndOfStream, uint32_t(p.data.size()), p.data.data(), 0, 0, 0, 0,
                             loopCount, nullptr};
    return hxSndCreateSourceVoice(engine, &voice, p.format.data(), uint32_t(p.format.size()), 0, 1.0f, nullptr,
                                  nullptr) == hxSndOk &&
           hxSndSubmitSourceBuffer(voice, &buffer) == hxSndOk && hxSndStart(voice) == hxSndOk;
  };
  bool playing = hxSndCreateEngine(&engine) == hxSndOk && hxSndInitialize(engine) == hxSndOk &&
                 hxSndCreateMasteringVoice(engine, &master, 0, 0) == hxSndOk && hxSndStartEngine(engine) == hxSndOk;
  if (playing && music) playing = play(*music, hxSndLoopInfinite);
  if (playing) hxSndRender(engine, lead, nullptr);
  for (const Playable& p : sounds) playing = playing && play(p, 0);
  if (playing) {
    out.resize(2 * size_t(frames));
    hxSndRender(engine, frames, out.data());
  }
  hxSndReleaseEngine(engine);
  EXPECT_TRUE(playing) << "the mixer plays every voice";
  return out;
}

// The sample where sign x sample is greatest.
size_t crest(const std::vector<float>& samples, float sign) {
  size_t at = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (sign * samples[i] > sign * samples[at]) at = i;
  return at;
}

// No moment of the played chapter reaches full scale: each set of sounds it sounds together,
// every one at its full volume on one side and started on one sample, over each music at the
// worst moment of its loudest passage. The mixer adds its voices, so that moment puts the music's
// crest on the sounds' own, of the same sign (each sign is tried): the sounds' mix alone finds
// their crest, the music's loop alone its crest, and the music then starts as far ahead of the
// sounds as its crest lies beyond theirs.
TEST_F(SampleFormatsTest, TheSoundsHeardTogetherStayBelowFullScaleOverEveryMusic) {
  constexpr uint32_t kRate = 48000;
  std::vector<std::pair<std::string, Playable>> musics;
  for (const hxSampleRow& row : hxSampleManifest())
    if (row.path.size() > 8 && row.path.compare(row.path.size() - 8, 8, ".bgm_win") == 0)
      musics.emplace_back(hxSampleSoundName(row.path), music(row.path));
  ASSERT_FALSE(musics.empty());
  std::vector<std::vector<float>> loops;  // each music's first pass through its loop
  for (const auto& [name, m] : musics) loops.push_back(mixTogether(&m, 0, {}, 5 * kRate));
  float loudest = 0;
  for (const std::vector<std::string>& set : hxSampleSoundsTogether) {
    std::vector<Playable> sounds;
    std::string names;
    uint32_t frames = 0;
    for (const std::string& name : set) {
      sounds.push_back(sound(name));
      names += " " + name;
      frames = std::max(frames, uint32_t(sounds.back().seconds * kRate) + 512);  // and a mixing pass more
    }
    const std::vector<float> alone = mixTogether(nullptr, 0, sounds, frames);
    if (alone.empty()) continue;
    float worst = 0;
    std::string worstMusic;
    for (size_t m = 0; m < musics.size(); ++m) {
      for (const float sign : {1.0f, -1.0f}) {
        const size_t soundsCrest = crest(alone, sign) / 2, musicCrest = crest(loops[m], sign) / 2;
        ASSERT_GE(musicCrest, soundsCrest) << "the music's crest lies in its first seconds";
        const uint32_t lead = uint32_t(musicCrest - soundsCrest);
        const std::vector<float> mix = mixTogether(&musics[m].second, lead, sounds, frames);
        float peak = 0;
        for (float x : mix) peak = std::max(peak, std::fabs(x));
        EXPECT_LT(peak, 1.0f) << names << " over " << musics[m].first;
        if (peak > worst) worst = peak, worstMusic = musics[m].first;
      }
    }
    float level = 0;
    for (float x : alone) level = std::max(level, std::fabs(x));
    std::fprintf(stderr, "sounds together:%s: %.4f alone, %.4f over %s\n", names.c_str(), double(level),
                 double(worst), worstMusic.c_str());
    loudest = std::max(loudest, worst);
  }
  std::fprintf(stderr, "the loudest moment: %.4f\n", double(loudest));
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(SampleFormatsTest, MenuMusicIsAnAdpcmLoopAtItsOwnTone) {
  expectMusic("action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", hxSampleMenuMusicHz);
}

// The combat's, the chapter start's and the cut-scenes' musics, each at a tone no other music
// uses, so that the sound a run pulls tells which one plays.
TEST_F(SampleFormatsTest, EachMusicHasATone) {
  expectMusic("action/audio/bgm/Kick_their_ass/Kick_their_ass.bgm_win", hxSampleCombatMusicHz);
  expectMusic("action/audio/bgm/Dark_Hall/Dark_Hall.bgm_win", hxSampleChapterMusicHz);
  expectMusic((std::string(hxSampleOpeningMusic) + "_win").c_str(), hxSampleOpeningMusicHz);
  expectMusic((std::string(hxSampleChapterEndMusic) + "_win").c_str(), hxSampleChapterEndMusicHz);
  const std::set<uint32_t> tones = {hxSampleMenuMusicHz, hxSampleCombatMusicHz, hxSampleChapterMusicHz,
                                    hxSampleOpeningMusicHz, hxSampleChapterEndMusicHz};
  EXPECT_EQ(tones.size(), 5u);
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
  const std::string chapterEnd = std::string(hxSampleChapterEndMusic) + "_win";
  for (const char* path : {"action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", hxSampleCombatMusic,
                           hxSampleChapterMusic, opening.c_str(), chapterEnd.c_str()}) {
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
