// Every sound and music loop of the sample package is made here, from + and * alone: the UI's
// tones, the music loops, and the fight's tones and noise bursts.
#include "tools/sample/sample_sounds.h"

#include <cstdint>
#include <vector>

#include "tools/content/adpcm_encoder.h"
#include "tools/content/audio_files.h"

namespace {

// Sines from + and * alone, so every machine computes the same samples (no library sine).
constexpr double kPiDouble = 3.14159265358979323846;

double sine(double x) {
  const double turns = x / (2 * kPiDouble);
  x -= 2 * kPiDouble * double(int64_t(turns < 0 ? turns - 0.5 : turns + 0.5));  // now in [-pi, pi]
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
    const double v = sine(2 * kPiDouble * hz * t) + 0.25 * sine(4 * kPiDouble * hz * t);
    out[i] = int16_t(int32_t(v * 0.8 * amplitude * gain));
  }
  return out;
}

constexpr uint32_t kSoundRate = 22050;

std::vector<uint8_t> pcmFile(const std::vector<int16_t>& samples) {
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

// A stream plays every block of its data whole, then wraps to the first: a loop that ended
// inside its last block would play the block's silent rest first, a gap heard as a click at every
// wrap. 496-byte blocks hold 980 samples, and 4 s at 22050 Hz are 90 of them.
constexpr uint32_t kMusicBlockAlign = 496;
constexpr uint32_t kMusicSeconds = 4;
static_assert(kMusicSeconds * kSoundRate % ((kMusicBlockAlign - 7) * 2 + 2) == 0, "a music loop fills whole blocks");

}  // namespace

std::vector<uint8_t> hxSampleSound(double hz, double seconds) {
  return pcmFile(tone(hz, kSoundRate, uint32_t(seconds * kSoundRate), 9000));
}

// A loop of whole periods in whole blocks (so it repeats without a click): the tone with a slow
// swell. It peaks at about 0.15 of full scale: the bed the sounds play over (see kSounds).
std::vector<uint8_t> hxSampleMusic(uint32_t hz) {
  const uint32_t count = kMusicSeconds * kSoundRate;
  std::vector<int16_t> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(kSoundRate);
    const double swell = 0.75 + 0.25 * sine(2 * kPiDouble * t / kMusicSeconds);
    const double v = sine(2 * kPiDouble * hz * t) + 0.3 * sine(2 * kPiDouble * 1.5 * hz * t);
    samples[i] = int16_t(int32_t(v * 4000 * swell));
  }
  BgmFile f;
  f.format = BgmFile::adpcmFormat(1, kSoundRate, kMusicBlockAlign);
  f.data = hxTestAdpcm::encode(samples.data(), count, 1, kMusicBlockAlign);
  return f.bytes();
}

namespace {

// ---- the fight's sounds

// A burst of seconds: a tone gliding from hz0 to hz1 (0: none) and a noise, each at its level (of
// 32767); the noise is smoothed by a one-pole filter (0 leaves it white, near 1 darkens it) and
// drawn from a seed of the sound's own, so that bursts starting together do not add up as one. It
// rises over 2 ms, so that it is heard at once, and dies away to silence by its end (the square
// of the time left), so that it ends without a click.
struct Burst {
  double seconds, hz0, hz1, toneLevel, noiseLevel, smooth;
};

std::vector<int16_t> burst(const Burst& b, uint32_t seed) {
  const uint32_t count = uint32_t(b.seconds * kSoundRate), rise = kSoundRate / 500;
  std::vector<int16_t> out(count);
  double phase = 0, noise = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const double along = double(i) / double(count);
    phase += 2 * kPiDouble * (b.hz0 + (b.hz1 - b.hz0) * along) / kSoundRate;
    // The one generator of the engine's rule: the 15 bits from bit 16.
    seed = seed * 214013u + 2531011u;
    const double white = double((seed >> 16) & 0x7FFF) / 16384.0 - 1.0;
    noise = b.smooth * noise + (1 - b.smooth) * white;
    const double left = 1 - along;
    const double gain = (i < rise ? double(i) / double(rise) : 1.0) * left * left;
    const double v = (b.toneLevel * sine(phase) + b.noiseLevel * noise / (1 - b.smooth)) * gain;
    out[i] = int16_t(int32_t(v > 32767 ? 32767 : (v < -32767 ? -32767 : v)));
  }
  return out;
}

// Each sound: its file, the burst, and what its row says it is. The levels, the UI's tones' and
// the musics' keep every set of sounds the chapter sounds together (hxSampleSoundsTogether) below
// full scale at the game's default volumes, each sound at its full volume on one side (a figure
// beside the listener) and all started on one sample, over any music's loudest passage, with a
// fifth of full scale to spare. Two voices of one sound started together add up as one sound of
// twice the level: the impact, which two figures struck at once sound, and the swing carry less
// than the others. The cries and the impact keep their noise, which marks each hit's onset; their
// tones carry the level.
struct FightSound {
  const char* path;
  Burst burst;
  const char* rule;
};
const FightSound kSounds[] = {
    {hxSampleSwingSound, {0.12, 0, 0, 0, 2500, 0.7}, "a strike's swing: 0.12 s of dark noise"},
    {hxSampleImpactSound, {0.15, 140, 90, 3500, 3000, 0.3},
     "a foe struck: 0.15 s, a thud gliding 140 to 90 Hz under a noise burst"},
    {hxSampleHurtSound, {0.2, 330, 220, 3500, 3500, 0.3},
     "the player struck: 0.2 s, a cry gliding 330 to 220 Hz over a noise burst"},
    {hxSampleCompanionHurtSound, {0.2, 520, 400, 3000, 3000, 0.3},
     "the companion struck: 0.2 s, a cry gliding 520 to 400 Hz over a noise burst"},
    {hxSampleDefeatSound, {0.6, 260, 70, 4000, 600, 0.8}, "a figure falls: 0.6 s, a tone falling 260 to 70 Hz"},
    {hxSampleDodgeSound, {0.1, 0, 0, 0, 800, 0.85}, "a grunt's side-step: 0.1 s of soft dark noise"},
    {hxSampleSlamSound, {0.45, 70, 40, 5000, 1800, 0.7},
     "the boss's slam: 0.45 s, a boom falling 70 to 40 Hz under dark noise"},
};

template <size_t S>
std::vector<uint8_t> fightSound() {
  return pcmFile(burst(kSounds[S].burst, 0x5EED + uint32_t(S) * 7919));
}

}  // namespace

std::string hxSampleSoundName(const std::string& path) {
  const size_t slash = path.rfind('/') + 1, dot = path.find('.', slash);
  return path.substr(slash, dot == std::string::npos ? std::string::npos : dot - slash);
}

const std::vector<std::vector<std::string>> hxSampleSoundsTogether = {
    {"hurt", "impact", "impact", "slam", "swing"},   // the boss fight
    {"impact", "impact", "slam", "swing", "swing"},  // the boss slams as the player and the companion strike
    {"hurt", "impact", "impact", "swing", "swing"},  // 1-2's grunts and the companion
    {"defeat", "hurt", "impact", "impact", "swing"},  // the player falls in 1-2 as the fight goes on
    {"hurt", "hurt", "swing", "swing"},               // two grunts strike the player at once (1-3's far wall)
    {"impact", "impact", "swing", "swing", "swing"},  // 1-3 after the checkpoint
    {"area_end", "defeat", "impact", "swing"},        // the last foe of 1-1 falls
    {"area_end", "defeat", "impact", "impact", "swing", "swing"},  // 1-3's last grunt falls mid-fight
    {"defeat", "hurt_witch", "impact", "swing"},      // 1-3 after the checkpoint
    {"hurt", "swing", "ui_pause"},                    // a fight paused
    {"ui_grade_1", "ui_grade_1"},                     // the result panels' rows
    {"ui_confirm"},
    {"ui_select"},
    {"ui_grade_2"},
};

std::vector<hxSampleRow> hxSampleSoundRows() {
  const char* const loader = "audio manager (the figures' AudioEmitterInfo components)";
  return {
      {kSounds[0].path, loader, "AdoFile", kSounds[0].rule, hxSampleNameFree, fightSound<0>},
      {kSounds[1].path, loader, "AdoFile", kSounds[1].rule, hxSampleNameFree, fightSound<1>},
      {kSounds[2].path, loader, "AdoFile", kSounds[2].rule, hxSampleNameFree, fightSound<2>},
      {kSounds[3].path, loader, "AdoFile", kSounds[3].rule, hxSampleNameFree, fightSound<3>},
      {kSounds[4].path, loader, "AdoFile", kSounds[4].rule, hxSampleNameFree, fightSound<4>},
      {kSounds[5].path, loader, "AdoFile", kSounds[5].rule, hxSampleNameFree, fightSound<5>},
      {kSounds[6].path, loader, "AdoFile", kSounds[6].rule, hxSampleNameFree, fightSound<6>},
  };
}
