// Private records of the sound device, shared by its sources. Everything in hxSndEngine and
// hxSndVoice is guarded by the engine's lock unless a comment says otherwise.
#pragma once
#include "platform/sound/sound.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Source frames one mixing run of a voice may read: above the most a frame can step (200,000 Hz
// x ratio 1,024 / the lowest sink rate of 8,000 Hz = 25,600) plus the window.
constexpr uint32_t hxSndScratchFrames = 32768;
constexpr uint32_t hxSndMinSinkRate = 8000, hxSndMaxSinkRate = 192000;

enum class hxSndKind : uint8_t { Mastering, Submix, Source };

struct hxSndFormat {
  uint32_t tag, channels, rate, bits, blockAlign;
  uint32_t samplesPerBlock;  // MS-ADPCM
  int32_t coef[7][2];
};

// A submitted buffer with its regions resolved to frames.
struct hxSndQueued {
  hxSndBuffer buffer;
  uint32_t frames;      // frames the data holds
  uint32_t playEnd;
  uint32_t loopBegin, loopEnd;
  uint32_t loopsLeft;  // hxSndLoopInfinite: without end
  uint32_t cursor;     // next frame to read
  bool started;
};

// One event for a voice's callback, collected during a pass and delivered after it.
struct hxSndEvent {
  hxSndVoice* voice;
  uint32_t kind;
  void* context;
};
enum : uint32_t {
  hxSndEventPassStart,
  hxSndEventPassEnd,
  hxSndEventStreamEnd,
  hxSndEventBufferStart,
  hxSndEventBufferEnd,
  hxSndEventLoopEnd,
};

// Where a source voice stands in its queue: the queued buffers with their cursors, the
// interpolation window (frame cur and the one after it) and the loop ends counted this pass.
// The de-click reads ahead from it and puts it back whole, so that a stopped voice resumes where
// it stood; the decoded MS-ADPCM block is a cache keyed by its buffer and index, and stays out.
struct hxSndReading {
  hxSndQueued queue[hxSndMaxQueuedBuffers];
  uint32_t head = 0, count = 0;
  float cur[2] = {}, nxt[2] = {};
  bool curValid = false, nxtValid = false;
  double frac = 0.0;
  uint32_t loopEndsThisPass = 0;
};

struct hxSndVoice {
  hxSndEngine* engine;
  hxSndKind kind;
  char name[16];
  float volume = 1.0f;
  uint32_t channels = 2, rate = 0;
  hxSndVoice* output = nullptr;  // null for the mastering voice
  uint32_t inputs = 0;           // voices sending here

  // Source voices.
  hxSndFormat format{};
  uint32_t flags = 0;
  float maxRatio = 1.0f, ratio = 1.0f;
  hxSndVoiceCallback* callback = nullptr;
  float matrix[4] = {};  // [dst x channels + src]
  bool running = false;
  hxSndReading reading;
  std::vector<void*> flushed;  // contexts of flushed buffers, for their buffer end
  // The decoded MS-ADPCM block the reader is in.
  std::vector<int16_t> block;
  const uint8_t* blockData = nullptr;
  uint32_t blockIndex = 0;
  bool loggedPredictor = false, loggedPartial = false;
  // The de-click: the voice's own gains (volume x matrix) move from rampFrom to rampTo over the
  // engine's ramp, rampLeft frames of it still to go. A fresh voice (not mixed since it started at
  // the beginning of its data) takes its gains as they stand at its first frame.
  float rampFrom[4] = {}, rampTo[4] = {};
  uint32_t rampLeft = 0;
  bool fresh = true;

  // Callbacks in flight: counted under the lock; dead is read by the mixer without it.
  uint32_t inCallbacks = 0;
  std::atomic<bool> dead{false};
};

struct hxSndEngine {
  std::mutex lock;
  std::condition_variable idle;  // a voice left its callbacks
  bool initialized = false, started = false;
  hxSndSinkKind sink = hxSndSinkCapture;
  uint32_t rate = 48000;
  hxSndVoice* master = nullptr;
  std::vector<hxSndVoice*> submixes, sources;  // in creation order: the mix order
  uint64_t framesMixed = 0;

  // Mixer-owned (one mixer at a time): scratch sum and the events of the current pass.
  std::vector<float> sum;
  std::vector<float> source;  // a voice's source frames for one run: hxSndScratchFrames x 2
  std::vector<hxSndEvent> events;
  std::vector<hxSndVoice*> touched;
  // The de-click's length in frames, and the faded ends of voices stopped or destroyed mid-wave
  // still to be heard: rampFrames frames each, added from the next frame mixed on (guarded by the
  // lock; quiet while such an end is read, so that it raises no callback).
  uint32_t rampFrames = 0;
  std::vector<float> tail, tailScratch;
  uint32_t tailFrames = 0;
  hxSndReading savedReading;  // a voice's reading while the de-click reads ahead of it
  bool quiet = false;

  // SDL device (0 when none).
  uint32_t device = 0;
  bool sdlAudio = false;
  // Null sink thread.
  std::thread thread;
  bool quit = false;
  std::condition_variable wake;
  uint64_t clockBase = 0, clockFrames = 0;  // counter value at start, frames mixed since
  // WAV file (mixer-owned while open).
  FILE* wav = nullptr;
  uint64_t wavFrames = 0;
};

// Diagnostics and test control (engine.cpp).
void hxSndNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool hxSndLogging();
void hxSndLogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool hxSndShouldFail(hxSndFault kind, hxSndResult* result);
extern std::atomic<uint32_t> hxSndLiveVoices;

// The mixer (voice.cpp): mixes frames into out (stereo float, clipped; may be null), writes the
// WAV file, then delivers the pass's callbacks. Called by exactly one thread at a time.
void hxSndMix(hxSndEngine* engine, float* out, uint32_t frames);
// Sizes the mixer's scratch (before the sink first mixes).
void hxSndPrepareMixer(hxSndEngine* engine);
// Frees every voice of an engine whose mixer no longer runs.
void hxSndFreeVoices(hxSndEngine* engine);
// Parses a format; hxSndOk or the refusal.
hxSndResult hxSndParseFormat(const void* bytes, uint32_t size, hxSndFormat* out);
// Decodes one MS-ADPCM block of size bytes (a whole block, or a last partial one whose header
// is complete) into out: hxSndFramesIn(size) frames x channels samples. A predictor index of 7
// or more refuses the block: out is silence and the result false.
bool hxSndDecodeAdpcmBlock(const hxSndFormat& format, const uint8_t* data, uint32_t size, int16_t* out);
// Frames held by size bytes of the format's data.
uint32_t hxSndFramesIn(const hxSndFormat& format, uint32_t size);
