// The package's files: one row each, with what loads it, the writer that makes it and the rule
// for its content. A missing or extra file is a one-row change here.
#include <cstdint>
#include <vector>

#include "tools/content/adpcm_encoder.h"
#include "tools/content/audio_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_shop.h"
#include "tools/sample/sample_tutorial.h"

namespace {

// Sines from + and * alone, so every machine computes the same samples (no library sine).
constexpr double kPi = 3.14159265358979323846;

double sine(double x) {
  const double turns = x / (2 * kPi);
  x -= 2 * kPi * double(int64_t(turns < 0 ? turns - 0.5 : turns + 0.5));  // now in [-pi, pi]
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n < 12; ++n) {
    term = -term * x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// A tone of count samples at rate: amplitude (of 32767), a 5 ms rise, a fall over the last
// quarter, and a second partial an octave up at a quarter of the level.
std::vector<int16_t> tone(double hz, uint32_t rate, uint32_t count, double amplitude) {
  std::vector<int16_t> out(count);
  const uint32_t rise = rate / 200, fallStart = count - count / 4;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(rate);
    double gain = 1;
    if (i < rise) gain = double(i) / double(rise);
    if (i >= fallStart) gain = double(count - i) / double(count - fallStart);
    const double v = sine(2 * kPi * hz * t) + 0.25 * sine(4 * kPi * hz * t);
    out[i] = int16_t(int32_t(v * 0.8 * amplitude * gain));
  }
  return out;
}

constexpr uint32_t kSoundRate = 22050;

}  // namespace

std::vector<uint8_t> hxSampleSound(double hz, double seconds) {
  const std::vector<int16_t> samples = tone(hz, kSoundRate, uint32_t(seconds * kSoundRate), 12000);
  AdoFile f;
  f.channels = 1;
  f.rate = kSoundRate;
  f.bits = 16;
  f.samples.clear();
  for (int16_t s : samples) {
    f.samples.push_back(uint8_t(uint16_t(s) & 0xFF));
    f.samples.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return f.bytes();
}

namespace {

std::vector<uint8_t> uiConfirm() { return hxSampleSound(880, 0.12); }
std::vector<uint8_t> uiSelect() { return hxSampleSound(660, 0.06); }
std::vector<uint8_t> uiError() { return hxSampleSound(180, 0.2); }
std::vector<uint8_t> uiPause() { return hxSampleSound(440, 0.1); }
std::vector<uint8_t> uiGradeRow() { return hxSampleSound(587, 0.08); }
std::vector<uint8_t> uiGrade() { return hxSampleSound(784, 0.3); }

constexpr uint32_t kMusicBlockAlign = 512;
constexpr uint32_t kMusicSeconds = 4;

}  // namespace

// A loop of whole periods (so it repeats without a click): the tone with a slow swell.
std::vector<uint8_t> hxSampleMusic(uint32_t hz) {
  const uint32_t count = kMusicSeconds * kSoundRate;
  std::vector<int16_t> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(kSoundRate);
    const double swell = 0.75 + 0.25 * sine(2 * kPi * t / kMusicSeconds);
    const double v = sine(2 * kPi * hz * t) + 0.3 * sine(2 * kPi * 1.5 * hz * t);
    samples[i] = int16_t(int32_t(v * 7000 * swell));
  }
  BgmFile f;
  f.format = BgmFile::adpcmFormat(1, kSoundRate, kMusicBlockAlign);
  f.data = hxTestAdpcm::encode(samples.data(), count, 1, kMusicBlockAlign);
  return f.bytes();
}

namespace {

std::vector<uint8_t> menuMusic() { return hxSampleMusic(hxSampleMenuMusicHz); }

std::vector<hxSampleRow> menuSoundRows() {
  return {
      {"action/audio/sfx/ui/ui_confirm/ui_confirm.ado", "main-menu screen", "AdoFile",
       "16-bit PCM mono 22050 Hz, 880 Hz tone, 0.12 s", hxSampleNameFree, uiConfirm},
      {"action/audio/sfx/ui/ui_select/ui_select.ado", "scroll list", "AdoFile",
       "16-bit PCM mono 22050 Hz, 660 Hz tone, 0.06 s", hxSampleNameFree, uiSelect},
      {"action/audio/sfx/ui/ui_error/ui_error.ado", "scroll list", "AdoFile",
       "16-bit PCM mono 22050 Hz, 180 Hz tone, 0.2 s", hxSampleNameFree, uiError},
      {"action/audio/sfx/ui/ui_pause/ui_pause.ado", "pause menu", "AdoFile",
       "16-bit PCM mono 22050 Hz, 440 Hz tone, 0.1 s", hxSampleNameFree, uiPause},
      {"action/audio/sfx/ui/ui_grade_1/ui_grade_1.ado", "area- and chapter-result panels (a row)", "AdoFile",
       "16-bit PCM mono 22050 Hz, 587 Hz tone, 0.08 s", hxSampleNameFree, uiGradeRow},
      {"action/audio/sfx/ui/ui_grade_2/ui_grade_2.ado", "area- and chapter-result panels (the grade)", "AdoFile",
       "16-bit PCM mono 22050 Hz, 784 Hz tone, 0.3 s", hxSampleNameFree, uiGrade},
      {"action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", "main-menu state (music)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 512-byte blocks, 4 s loop of a 220 Hz tone with its fifth", hxSampleNameFree,
       menuMusic},
  };
}

std::vector<hxSampleRow> allRows() {
  std::vector<hxSampleRow> rows;
  for (std::vector<hxSampleRow> (*block)() :
       {menuSoundRows, hxSampleTextureRows, hxSampleShaderRows, hxSampleLevelRows, hxSampleCombatRows, hxSampleCharacterRows,
        hxSampleCutSceneRows, hxSampleTutorialRows, hxSampleAiRows, hxSampleAreaRows, hxSampleBossRows,
        hxSampleShopRows})
    for (hxSampleRow& row : block()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace

const std::vector<hxSampleRow>& hxSampleManifest() {
  static const std::vector<hxSampleRow> rows = allRows();
  return rows;
}
