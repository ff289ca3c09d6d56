// Sound device stand-in: a software mixer with an engine, one mastering voice, submix voices and
// source voices fed from queues of caller-owned buffers, callbacks on the mixer thread, and our
// own 3D calculation (distance, cone, stereo pan, Doppler). It writes to a sink: the SDL2 audio
// device, a null sink that keeps time on its own thread, or a capture sink that tests pull from.
//
// Threads: every call may come from any thread while the mixer runs; the engine locks its own
// voice and queue state, and calls the callbacks without holding that lock. The mixer thread is
// SDL's audio thread, the null sink's thread, or the thread calling hxSndRender. Memory comes
// from the C++ heap (the device sits below the engine heaps). Every change applies at once.
//
// Choices this stand-in makes (the mixing, positioning and resampling are the device's own):
// - Output: stereo, channel mask 0x3, at the sink's rate (48,000 Hz unless a test sets
//   another). The SDL device and the capture sink get 32-bit float frames; the WAV file gets
//   16-bit PCM (x 32768, so 16-bit sources come back unchanged). The sum of the voices is
//   clipped to [-1, 1] only there, after the master volume.
// - Resampler: every source voice is resampled straight to the output rate by linear
//   interpolation between consecutive source frames, at a step of source rate x frequency ratio
//   / output rate. A submix voice's input rate is routing only and never changes the pitch.
//   Across buffer joins the interpolation reads on into the next buffer; after the last frame
//   of the queue it holds that frame. A ratio change applies from the next mixing pass (512
//   frames at most).
// - Gain: voice volume x output matrix x the submix's volume, then the master volume.
// - De-click: a source voice's own gain (volume x matrix) never jumps while it is heard. A change
//   moves it linearly over 4 ms from where it stands; a stop or a destroy of a voice heard
//   mid-wave fades out the 4 ms it would play next (read at once from its data, which it does
//   not hold afterwards; its place is kept) and a start from a place it had reached rises from
//   silence over 4 ms. A voice that begins at its data's first frame sounds it as it stands, at
//   the gains set before, and the submix and master volumes apply at once.
// - Default output matrix (before any hxSndSetOutputMatrix): mono goes at 1 to both sides;
//   stereo goes left to left and right to right.
// - Pan law (hxSnd3DCalculate): constant power. p = the sine of the emitter's azimuth in the
//   listener's frame (offset . right over the length of the offset's part in the listener's
//   front-right plane), in [-1, 1], whatever its elevation; a = (p + 1) x pi/4; left gain
//   cos a, right gain sin a. The centre is 0.7071 on both sides; distance 0 and a source
//   straight above or below are the centre.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Results (32-bit codes; negative = failure)

typedef int32_t hxSndResult;
constexpr hxSndResult hxSndOk = 0;
constexpr hxSndResult hxSndErrorFail = int32_t(0x80004005u);
constexpr hxSndResult hxSndErrorOutOfMemory = int32_t(0x8007000Eu);
constexpr hxSndResult hxSndErrorInvalidArg = int32_t(0x80070057u);
constexpr hxSndResult hxSndErrorInvalidCall = int32_t(0x88960001u);  // wrong voice kind or state
constexpr hxSndResult hxSndErrorUnsupportedFormat = int32_t(0x88890008u);
inline bool hxSndSucceeded(hxSndResult r) { return r >= 0; }

struct hxSndEngine;
struct hxSndVoice;

// ---------------------------------------------------------------------------------------------
// Engine

constexpr uint32_t hxSndChannelMaskStereo = 0x3;

struct hxSndDeviceDetails {
  uint32_t channelMask;  // always hxSndChannelMaskStereo
  uint32_t channels;     // always 2
  uint32_t sampleRate;   // the sink's rate
};

// The factory: a new engine with one reference, not yet initialised.
hxSndResult hxSndCreateEngine(hxSndEngine** out);
// Opens the sink chosen by hxSndSetSink. When the SDL device cannot be opened the engine runs on
// the null sink instead (logged once) and still succeeds.
hxSndResult hxSndInitialize(hxSndEngine* engine);
// Device 0 only.
hxSndResult hxSndGetDeviceDetails(hxSndEngine* engine, uint32_t index, hxSndDeviceDetails* out);
// Mixing runs between start and stop; a stopped engine outputs silence and calls no callback.
hxSndResult hxSndStartEngine(hxSndEngine* engine);
void hxSndStopEngine(hxSndEngine* engine);
// Closes the sink, destroys every voice left (waiting for their callbacks) and frees the engine.
void hxSndReleaseEngine(hxSndEngine* engine);

// ---------------------------------------------------------------------------------------------
// Voices

// A voice's one output: a submix voice or the mastering voice. A null or empty list sends to the
// mastering voice.
struct hxSndSend {
  uint32_t flags;  // 0
  hxSndVoice* output;
};
struct hxSndSends {
  uint32_t count;  // 0 or 1
  const hxSndSend* sends;
};

// The callbacks of a source voice, called on the mixer thread without the engine's lock, in
// this slot order. Per mixing pass a started voice gets pass start, then the events of its
// buffers in the order they happened, then pass end:
// - buffer start when its first frame is read; buffer end once per buffer consumed (when its last
//   frame has been read, at most one output frame before that frame is heard) and once per
//   buffer removed by hxSndFlushSourceBuffers; loop end at each turn of a loop (at most
//   hxSndMaxLoopEndsPerPass a pass: a loop of a few frames turns faster than that);
// - stream end once, after the buffer end of a buffer flagged hxSndEndOfStream;
// - voice error is never called by this device.
// No callback of a voice starts after hxSndDestroyVoice has marked it; none may destroy a voice.
class hxSndVoiceCallback {
 public:
  virtual void onPassStart(uint32_t bytesRequired) = 0;  // bytesRequired is always 0
  virtual void onPassEnd() = 0;
  virtual void onStreamEnd() = 0;
  virtual void onBufferStart(void* context) = 0;
  virtual void onBufferEnd(void* context) = 0;
  virtual void onLoopEnd(void* context) = 0;
  virtual void onVoiceError(void* context, hxSndResult error) = 0;
  virtual ~hxSndVoiceCallback() = default;
};

// channels 0 or 2 and rate 0 or the sink's rate (0 = the default). One per engine.
hxSndResult hxSndCreateMasteringVoice(hxSndEngine* engine, hxSndVoice** out, uint32_t channels, uint32_t rate);
// 2 channels; rate 1,000-200,000 Hz; sends to the mastering voice (which must exist).
hxSndResult hxSndCreateSubmixVoice(hxSndEngine* engine, hxSndVoice** out, uint32_t channels, uint32_t rate,
                                   const hxSndSends* sends);

// Wave formats, read from raw little-endian bytes: an 18-byte header {u16 tag, u16 channels,
// u32 rate, u32 bytes per second, u16 block alignment, u16 bits, u16 extra size} and, for
// MS-ADPCM, 32 extension bytes {u16 samples per block, u16 coefficient count 7, 7 x {i16, i16}}.
// PCM (tag 1): 1 or 2 channels of 8-bit unsigned or 16-bit signed samples, block alignment =
// channels x bits / 8. MS-ADPCM (tag 2): 1 or 2 channels, 4 bits, samples per block =
// (block alignment - 7 x channels) x 2 / channels + 2. Rates 1,000-200,000 Hz. Anything else is
// refused with hxSndErrorUnsupportedFormat. The bytes are read during the call only.
constexpr uint32_t hxSndFormatPcm = 1;
constexpr uint32_t hxSndFormatAdpcm = 2;
constexpr uint32_t hxSndFormatHeaderBytes = 18;
constexpr uint32_t hxSndAdpcmFormatBytes = 50;

// Source voice flags: only hxSndVoiceNoPitch means anything here; other bits are ignored.
constexpr uint32_t hxSndVoiceNoPitch = 0x2;
constexpr uint32_t hxSndMaxQueuedBuffers = 64;
constexpr uint32_t hxSndMaxLoopEndsPerPass = 64;
constexpr float hxSndMinFrequencyRatio = 1.0f / 1024.0f;
constexpr float hxSndMaxFrequencyRatio = 1024.0f;

// maxRatio in [1/1024, 1024]; callback may be null; the send goes to a submix or the mastering
// voice. The frequency ratio starts at 1, the volume at 1, the matrix at the default.
hxSndResult hxSndCreateSourceVoice(hxSndEngine* engine, hxSndVoice** out, const void* format, uint32_t formatBytes,
                                   uint32_t flags, float maxRatio, hxSndVoiceCallback* callback,
                                   const hxSndSends* sends);
// Removes the voice and returns once the mixer is out of its callbacks. Refused
// (hxSndErrorInvalidCall) for a voice other voices still send to, and from inside a callback.
hxSndResult hxSndDestroyVoice(hxSndVoice* voice);

// Linear; finite values up to 2^24 in size. Any voice.
hxSndResult hxSndSetVolume(hxSndVoice* voice, float volume);

// Source voices only --------------------------------------------------------------------------

constexpr uint32_t hxSndEndOfStream = 0x40;
constexpr uint32_t hxSndLoopInfinite = 255;

// A buffer's data belongs to the caller and is not copied: it must stay until its buffer end.
// Play and loop positions are in frames (play length 0 = to the end, loop length 0 = to the end
// of the play region); loop count 0 plays once, 1-254 repeats the loop that often, 255 without
// end. PCM byte counts must be whole frames. An MS-ADPCM buffer that is not whole blocks plays
// its whole blocks and the complete frames of a last block whose header is complete (logged once
// per voice). An empty buffer ends at once, whatever its loop count.
struct hxSndBuffer {
  uint32_t flags;  // 0 or hxSndEndOfStream
  uint32_t audioBytes;
  const uint8_t* audioData;
  uint32_t playBegin, playLength;
  uint32_t loopBegin, loopLength;
  uint32_t loopCount;
  void* context;  // handed to the buffer callbacks
};

// Queues the buffer behind the others (at most hxSndMaxQueuedBuffers).
hxSndResult hxSndSubmitSourceBuffer(hxSndVoice* voice, const hxSndBuffer* buffer);
// Stop keeps the voice's place: a later start resumes at the same frame (both fade, see the
// de-click above). A voice whose queue has played out stays silent until a buffer is submitted.
hxSndResult hxSndStart(hxSndVoice* voice);
hxSndResult hxSndStop(hxSndVoice* voice);
// Removes every queued buffer, except the one playing on a started voice; the mixer calls buffer
// end for each removed one in its next pass.
hxSndResult hxSndFlushSourceBuffers(hxSndVoice* voice);
// Clamped to [1/1024, the voice's maximum]; ignored (hxSndOk) on a no-pitch voice.
hxSndResult hxSndSetFrequencyRatio(hxSndVoice* voice, float ratio);
// destination null or the voice's output; srcChannels = the voice's channels, dstChannels 2;
// levels[dst x srcChannels + src].
hxSndResult hxSndSetOutputMatrix(hxSndVoice* voice, hxSndVoice* destination, uint32_t srcChannels,
                                 uint32_t dstChannels, const float* levels);

// ---------------------------------------------------------------------------------------------
// 3D calculation. Vectors are in a left-handed frame (x right, y up, z forward for a listener
// facing +z); the listener's right is top x front. Distance gain is 1 up to the curve distance
// scaler d0, then d0 / d. The cone applies to one-channel emitters only: the inner volume within
// half the inner angle of the emitter's front, the outer volume beyond half the outer angle,
// linear between. Channels of a multi-channel emitter all sit at its position (no channel
// radius), so its azimuths are required but do not move them. Doppler factor =
// (c - s vL) / (c - s vE), vL and vE the velocities on the emitter-to-listener axis, the
// denominator kept at least c / 1024 (an emitter at or beyond the speed of sound), the numerator
// as it is (a voice takes a ratio below its minimum as that minimum), and exactly 1 for s = 0 or
// distance 0. An orientation that is not a
// frame (zero or parallel vectors) centres the sound; a cone without a front is ignored.

struct hxSndVector {
  float x, y, z;
};
struct hxSndCone {
  float innerAngle, outerAngle;  // radians, full angles
  float innerVolume, outerVolume;
};
struct hxSndListener {
  hxSndVector front, top, position, velocity;
};
struct hxSndEmitter {
  const hxSndCone* cone;  // null: none
  hxSndVector front, top, position, velocity;
  uint32_t channelCount;        // 1 or 2
  const float* channelAzimuths;  // channelCount values; may be null for one channel
  float curveDistanceScaler;    // > 0
  float dopplerScaler;          // >= 0
};
struct hxSndDspSettings {
  float* matrix;              // srcChannelCount x dstChannelCount, [dst x src count + src]
  uint32_t srcChannelCount;   // = the emitter's channel count
  uint32_t dstChannelCount;   // 2
  float dopplerFactor;        // written
};
struct hxSnd3D {
  uint32_t channelMask;
  float speedOfSound;
};

constexpr uint32_t hxSnd3DCalculateMatrix = 0x1;
constexpr uint32_t hxSnd3DCalculateDoppler = 0x20;
constexpr float hxSndSpeedOfSound = 343.21f;

// channelMask must be stereo (0x3); speed of sound positive.
hxSndResult hxSnd3DInitialize(uint32_t channelMask, float speedOfSound, hxSnd3D* out);
// flags: hxSnd3DCalculateMatrix and/or hxSnd3DCalculateDoppler. A refused call writes nothing.
hxSndResult hxSnd3DCalculate(const hxSnd3D* instance, const hxSndListener* listener, const hxSndEmitter* emitter,
                             uint32_t flags, hxSndDspSettings* dsp);

// ---------------------------------------------------------------------------------------------
// Sinks, chosen process-wide before hxSndInitialize. The default is the SDL device at 48,000 Hz
// (SDL's own driver choice), written also to the WAV file named by the environment variable
// HX_SOUND_WAV when it is set.

enum hxSndSinkKind : uint32_t {
  hxSndSinkDevice,   // SDL2's audio device; SDL's audio thread mixes
  hxSndSinkNull,     // a thread of its own mixes at the output rate by the OS clock, frames dropped
  hxSndSinkCapture,  // no thread: hxSndRender mixes on the caller's thread
};

struct hxSndSinkConfig {
  hxSndSinkKind kind;
  uint32_t rate;        // 0 = 48,000; others are held to 8,000-192,000
  const char* driver;   // SDL audio driver name ("dummy"), null = SDL's choice; copied
  const char* wavPath;  // also write every output frame as 16-bit stereo PCM here; null = none
};
// Null restores the default.
void hxSndSetSink(const hxSndSinkConfig* config);
// The sink the engine runs on (a failed device shows as hxSndSinkNull).
hxSndSinkKind hxSndEngineSink(hxSndEngine* engine);

// Capture sink: mixes frames on the calling thread (one thread at a time) and writes them
// (stereo float, interleaved; out may be null); the callbacks run on that thread before it
// returns. Returns the frames written, 0 on an engine with another sink. A stopped engine gives
// silence.
uint32_t hxSndRender(hxSndEngine* engine, uint32_t frames, float* out);
// Frames mixed since initialisation (any sink), for tests.
uint64_t hxSndFramesMixed(hxSndEngine* engine);

// ---------------------------------------------------------------------------------------------
// Tests and diagnostics

// Where the device's messages go (null: standard error). Process-wide.
typedef void (*hxSndLogFunction)(void* user, const char* message);
void hxSndSetLog(hxSndLogFunction function, void* user);

// Failure injection: the nth call of a kind from the arming (1 = the next) fails with result.
enum hxSndFault : uint32_t {
  hxSndFaultCreateEngine,
  hxSndFaultInitialize,
  hxSndFaultOpenDevice,  // the SDL device does not open: the engine falls back to the null sink
  hxSndFaultStartEngine,
  hxSndFaultCreateMasteringVoice,
  hxSndFaultCreateSubmixVoice,
  hxSndFaultCreateSourceVoice,
  hxSndFault3DInitialize,
  hxSndFaultCount
};
// nth 0 disarms the kind.
void hxSndInjectFault(hxSndFault kind, uint32_t nth, hxSndResult result = hxSndErrorFail);
void hxSndClearFaults();

// The call log: one line per call, "name(arguments) = result", voices by name ("master",
// "submix2", "source5"). Process-wide; off until switched on. Read it while no call is made.
void hxSndSetCallLog(bool on);
const char* hxSndCallLog();
void hxSndClearCallLog();

// Voices created and not yet destroyed, across engines (leak checks).
uint32_t hxSndLiveVoiceCount();
