/*
 * Tests the hxSnd audio layer through its C-style API. SoundTest sets a capture sink at 48,000 Hz,
 * builds and starts an engine with a mastering voice, and drives the mixer by hand. Its render
 * asks hxSndRender for a number of frames and returns them as interleaved stereo floats, so each
 * sample can be checked exactly. Formats are raw header bytes from pcmFormat or hxTestAdpcm, audio
 * is PCM or ADPCM bytes, buffers come from bufferOf, and a Recorder counts the callbacks the mixer
 * makes. Later groups check the 3D calculation through Spatial, and sinks whose own thread mixes
 * and calls back through ThreadedEngine.
 */
#include "platform/os/clock.h"
#include "platform/sound/sound.h"
#include "tools/content/adpcm_encoder.h"
#include "tools/content/byte_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds the 18-byte PCM format header: tag 1, channels, rate, bytes per second, block align and
// bits, then an extra size of 0. For 2 channels of 16 bits at 22,050 Hz the align is 4 and the
// byte rate 88,200, the same values the WAV test expects in its file header. This is why tests
// pass 18 as the format size.
std::vector<uint8_t> pcmFormat(uint32_t channels, uint32_t rate, uint32_t bits) {
  ByteWriter w;
  const uint32_t align = channels * bits / 8;
  w.u16(1).u16(uint16_t(channels)).u32(rate).u32(rate * align).u16(uint16_t(align)).u16(uint16_t(bits)).u16(0);
  return w.bytes();
}

// Writes one 16-bit word per sample in the order given, so stereo data must already be interleaved
// left, right.
std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
  ByteWriter w;
  for (int16_t s : samples) w.u16(uint16_t(s));
  return w.bytes();
}

// The buffer points into data and does not copy it, so data must stay alive and unchanged while a
// voice may still read it. By default it is a single end-of-stream buffer played once.
hxSndBuffer bufferOf(const std::vector<uint8_t>& data, uint32_t flags = hxSndEndOfStream, uint32_t loopCount = 0,
                     void* context = nullptr) {
  hxSndBuffer b{};
  b.flags = flags;
  b.audioBytes = uint32_t(data.size());
  b.audioData = data.data();
  b.loopCount = loopCount;
  b.context = context;
  return b;
}

// Counts every callback; buffer-end contexts in order.
struct Recorder : hxSndVoiceCallback {
  // The counters are atomic because under the threaded sinks the mixer thread calls back while the
  // test thread reads them in waitUntil.
  std::atomic<int> passStarts{0}, passEnds{0}, streamEnds{0}, bufferStarts{0}, bufferEnds{0}, loopEnds{0};
  std::vector<void*> endContexts;  // only read by single-threaded tests
  void onPassStart(uint32_t) override { ++passStarts; }
  void onPassEnd() override { ++passEnds; }
  void onStreamEnd() override { ++streamEnds; }
  void onBufferStart(void*) override { ++bufferStarts; }
  void onBufferEnd(void* context) override {
    ++bufferEnds;
    endContexts.push_back(context);
  }
  void onLoopEnd(void*) override { ++loopEnds; }
  void onVoiceError(void*, hxSndResult) override {}
};

// A capture-sink engine at 48,000 Hz with its mastering voice, started.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // wavPath is never set in any SoundTest, so the capture sink is given no file path here.
    hxSndSinkConfig config{hxSndSinkCapture, 48000, nullptr, wavPath};
    hxSndSetSink(&config);
    // Log messages are gathered into notes, which the ADPCM tests count.
    hxSndSetLog(&SoundTest::note, this);
    ASSERT_EQ(hxSndCreateEngine(&engine), hxSndOk);
    ASSERT_EQ(hxSndInitialize(engine), hxSndOk);
    // The mastering voice has to come after hxSndInitialize: the engine test shows one refused on
    // an uninitialised engine.
    ASSERT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 0), hxSndOk);
    ASSERT_EQ(hxSndStartEngine(engine), hxSndOk);
  }
  void TearDown() override {
    // Releasing the engine also releases any voices a test left alive, and the live count must
    // then be zero. The sink, log, faults and call log are process-wide, so they are reset here or
    // they would carry into the next test.
    hxSndReleaseEngine(engine);
    EXPECT_EQ(hxSndLiveVoiceCount(), 0u);
    hxSndSetSink(nullptr);
    hxSndSetLog(nullptr, nullptr);
    hxSndClearFaults();
    hxSndSetCallLog(false);
    hxSndClearCallLog();
  }
  // Static so that it fits the plain function pointer that hxSndSetLog takes along with a user
  // pointer.
  static void note(void* user, const char* message) { static_cast<SoundTest*>(user)->notes.push_back(message); }

  hxSndVoice* source(const std::vector<uint8_t>& format, hxSndVoiceCallback* callback = nullptr,
                     hxSndVoice* output = nullptr, uint32_t flags = 0, float maxRatio = 2.0f) {
    // A given output becomes the voice's one send. With none, the voice has no sends and plays
    // into the mastering voice, as the PCM test hears.
    hxSndSend send{0, output};
    hxSndSends sends{output ? 1u : 0u, &send};
    hxSndVoice* v = nullptr;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros work only in functions returning
    // void; on failure the caller gets the null v.
    EXPECT_EQ(hxSndCreateSourceVoice(engine, &v, format.data(), uint32_t(format.size()), flags, maxRatio, callback,
                                      &sends),
              hxSndOk);
    return v;
  }
  std::vector<float> render(uint32_t frames) {
    // Two floats per frame, left then right, for the stereo mastering voice.
    std::vector<float> out(2 * size_t(frames));
    EXPECT_EQ(hxSndRender(engine, frames, out.data()), frames);
    return out;
  }
  // Renders one frame at a time until the recorder hears its stream end; the frames rendered.
  uint32_t framesUntilStreamEnd(Recorder& r, uint32_t limit) {
    // Renders a single frame per call so the count is exact to the frame. It returns 0 if the
    // stream end does not come within limit frames.
    for (uint32_t n = 1; n <= limit; ++n) {
      render(1);
      if (r.streamEnds > 0) return n;
    }
    return 0;
  }

  const char* wavPath = nullptr;
  hxSndEngine* engine = nullptr;
  hxSndVoice* master = nullptr;
  std::vector<std::string> notes;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// PCM playback

TEST_F(SoundTest, PcmBuffersRenderTheirSamplesAtMatchingRates) {
  // Mono 8-bit: unsigned, 128 is silence, both sides get it at the default matrix.
  const std::vector<uint8_t> mono = {128, 192, 64, 255, 0};
  // Each 8-bit output is (byte - 128) / 128: 192 gives 0.5, 64 gives -0.5, 255 gives 127/128 and 0
  // gives -1. The sixth frame, after the five samples, is silence.
  hxSndVoice* a = source(pcmFormat(1, 48000, 8));
  hxSndBuffer ba = bufferOf(mono);
  ASSERT_EQ(hxSndSubmitSourceBuffer(a, &ba), hxSndOk);
  ASSERT_EQ(hxSndStart(a), hxSndOk);
  std::vector<float> out = render(6);
  const float expectMono[] = {0.0f, 0.5f, -0.5f, 127.0f / 128.0f, -1.0f, 0.0f};
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(out[2 * k], expectMono[k]) << k;
    EXPECT_FLOAT_EQ(out[2 * k + 1], expectMono[k]) << k;
  }
  // Destroyed before b starts, so nothing of a mixes into b's frames.
  ASSERT_EQ(hxSndDestroyVoice(a), hxSndOk);

  // Stereo 16-bit: left to left, right to right.
  const std::vector<uint8_t> stereo = pcm16({1000, -2000, 16384, -32768, 32767, 0});
  hxSndVoice* b = source(pcmFormat(2, 48000, 16));
  hxSndBuffer bb = bufferOf(stereo);
  ASSERT_EQ(hxSndSubmitSourceBuffer(b, &bb), hxSndOk);
  ASSERT_EQ(hxSndStart(b), hxSndOk);
  out = render(4);
  // Three frames of samples and then a silent fourth. Each value is divided by 32768, so -32768
  // maps to exactly -1.
  const float expectStereo[] = {1000, -2000, 16384, -32768, 32767, 0, 0, 0};
  for (uint32_t k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(out[k], expectStereo[k] / 32768.0f) << k;
}

TEST_F(SoundTest, FrequencyRatioScalesTheFramesABufferLasts) {
  // 2,205 frames at 22,050 Hz last 4,800 output frames at ratio 1 and half that at ratio 2.
  const std::vector<uint8_t> data(2205, 200);
  struct Case {
    float ratio;
    uint32_t flags;
    uint32_t expected;
  };
  const Case cases[] = {
      {1.0f, 0, 4800},
      {2.0f, 0, 2400},
      {4.0f, 0, 2400},                 // clamped to the voice's maximum of 2
      {2.0f, hxSndVoiceNoPitch, 4800},  // a no-pitch voice ignores it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    Recorder r;
    hxSndVoice* v = source(pcmFormat(1, 22050, 8), &r, nullptr, c.flags);
    hxSndBuffer b = bufferOf(data);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    ASSERT_EQ(hxSndSetFrequencyRatio(v, c.ratio), hxSndOk);
    ASSERT_EQ(hxSndStart(v), hxSndOk);
    const uint32_t frames = framesUntilStreamEnd(r, 6000);
    // A tolerance of 3 frames allows for where the resampler's position falls at the buffer's end.
    EXPECT_NEAR(double(frames), double(c.expected), 3.0);
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }
}

// A stop fades the voice out and a start fades it back in over a few milliseconds (see
// ALevelChangeMidWaveMovesOverAFewMilliseconds); 10 ms (480 frames) are let pass for each.
TEST_F(SoundTest, StopKeepsThePlaceAndAPlayedOutBufferStaysSilent) {
  constexpr uint32_t kFade = 480;
  std::vector<int16_t> ramp;
  // Frame k - 1 holds k × 50, so a sample's value shows its place: 550 is the eleventh.
  for (int k = 1; k <= 600; ++k) ramp.push_back(int16_t(k * 50));
  const std::vector<uint8_t> data = pcm16(ramp);
  Recorder r;
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
  hxSndBuffer b = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // These 10 frames play samples 1 to 10.
  render(10);
  ASSERT_EQ(hxSndStop(v), hxSndOk);
  render(kFade);
  std::vector<float> out = render(5);
  // Once the fade has passed, the stopped voice adds nothing at all.
  for (float s : out) EXPECT_EQ(s, 0.0f);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // The 590 samples left (11 to 600) fill frames 0 to 589. This shows the place was kept through
  // the stop and its fade.
  out = render(600);
  EXPECT_LT(out[0], 550.0f / 32768.0f) << "the eleventh sample, risen from silence";
  // By frame 480 the fade-in is over, and the frame holds sample 491 at full level: 491 × 50 /
  // 32768.
  EXPECT_FLOAT_EQ(out[2 * kFade], float(11 + kFade) * 50.0f / 32768.0f);
  EXPECT_FLOAT_EQ(out[2 * 589], 30000.0f / 32768.0f);
  // The samples before the stop and the rest after it make one pass of one buffer, so there is one
  // stream end and one buffer end.
  EXPECT_EQ(r.streamEnds, 1);
  EXPECT_EQ(r.bufferEnds, 1);

  // Stopping and starting a voice whose buffer has played out gives silence and fires no new
  // callbacks.
  ASSERT_EQ(hxSndStop(v), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  out = render(20);
  for (float s : out) EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(r.streamEnds, 1);
  EXPECT_EQ(r.bufferEnds, 1);
}

TEST_F(SoundTest, InfiniteLoopNeverEnds) {
  const std::vector<uint8_t> data = pcm16({1000, 2000, 3000});
  Recorder r;
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
  hxSndBuffer b = bufferOf(data, hxSndEndOfStream, hxSndLoopInfinite);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  std::vector<float> out;
  // Twenty renders of 150 frames make 3,000 frames, which is 1,000 turns of the 3-frame loop; each
  // render stays at 50 turns.
  for (int pass = 0; pass < 20; ++pass) {
    const std::vector<float> part = render(150);
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_EQ(r.streamEnds, 0);
  EXPECT_EQ(r.bufferEnds, 0);
  EXPECT_NEAR(r.loopEnds, 999, 1);
  // Frame k holds sample k % 3 with no gap or repeat at the seam where the loop turns.
  for (uint32_t k = 0; k < 3000; ++k) ASSERT_FLOAT_EQ(out[2 * k], float(1000 * (k % 3 + 1)) / 32768.0f) << k;
  // Passes longer than 64 turns report 64.
  render(512);
  EXPECT_NEAR(r.loopEnds, 999 + 64, 1);
}

TEST_F(SoundTest, PlayAndLoopRegionsPickTheFrames) {
  const std::vector<uint8_t> data = pcm16({10, 20, 30, 40, 50});
  struct Case {
    uint32_t playBegin, playLength, loopBegin, loopLength, loopCount;
    std::vector<int16_t> expected;
    int loopEnds;
  };
  // In the third case the loop covers frames 1 and 2 with a count of 2, so 20, 30 plays three
  // times before 40 and 50. In the fourth, play starts at frame 2 and the loop starts at 3,
  // running to the play end: 30, 40, 50, then 40, 50 once more.
  const Case cases[] = {
      {0, 0, 0, 0, 0, {10, 20, 30, 40, 50}, 0},
      {1, 3, 0, 0, 0, {20, 30, 40}, 0},
      {0, 0, 1, 2, 2, {10, 20, 30, 20, 30, 20, 30, 40, 50}, 2},
      {2, 0, 3, 0, 1, {30, 40, 50, 40, 50}, 1},  // loop length 0: to the play end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.size());
    Recorder r;
    hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
    hxSndBuffer b = bufferOf(data, hxSndEndOfStream, c.loopCount);
    b.playBegin = c.playBegin;
    b.playLength = c.playLength;
    b.loopBegin = c.loopBegin;
    b.loopLength = c.loopLength;
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    ASSERT_EQ(hxSndStart(v), hxSndOk);
    const uint32_t n = uint32_t(c.expected.size());
    // Two frames beyond the expected ones, so frame n can be checked for silence after the stream
    // end.
    const std::vector<float> out = render(n + 2);
    for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(out[2 * k], float(c.expected[k]) / 32768.0f) << k;
    EXPECT_EQ(out[2 * n], 0.0f);
    EXPECT_EQ(r.loopEnds, c.loopEnds);
    EXPECT_EQ(r.streamEnds, 1);
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }
}

TEST_F(SoundTest, BufferEndsComeOncePerBufferAndStreamEndOncePerEndOfStream) {
  const std::vector<uint8_t> data = pcm16({100, 200, 300, 400});
  int contexts[4];
  Recorder r;
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
  // Only the second and fourth buffers carry end-of-stream, so four buffers give two stream ends.
  const uint32_t flags[] = {0, hxSndEndOfStream, 0, hxSndEndOfStream};
  for (int k = 0; k < 4; ++k) {
    hxSndBuffer b = bufferOf(data, flags[k], 0, &contexts[k]);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  }
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // 100 frames is far more than the 16 frames the four buffers hold.
  render(100);
  EXPECT_EQ(r.bufferStarts, 4);
  EXPECT_EQ(r.bufferEnds, 4);
  EXPECT_EQ(r.streamEnds, 2);
  // Buffer ends come in submission order, each with its own buffer's context.
  EXPECT_EQ(r.endContexts, (std::vector<void*>{&contexts[0], &contexts[1], &contexts[2], &contexts[3]}));
  EXPECT_GT(r.passStarts, 0);
  // Every pass start is paired with a pass end.
  EXPECT_EQ(r.passStarts, r.passEnds);
}

TEST_F(SoundTest, FlushCallsBufferEndForEveryRemovedBuffer) {
  const std::vector<uint8_t> data = pcm16(std::vector<int16_t>(1000, 500));
  int contexts[3];
  Recorder r;
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
  for (int k = 0; k < 3; ++k) {
    hxSndBuffer b = bufferOf(data, 0, 0, &contexts[k]);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  }
  // A stopped voice loses all three; the ends come in the mixer's next pass.
  ASSERT_EQ(hxSndFlushSourceBuffers(v), hxSndOk);
  // No callback comes during the flush call itself.
  EXPECT_EQ(r.bufferEnds, 0);
  render(1);
  EXPECT_EQ(r.endContexts, (std::vector<void*>{&contexts[0], &contexts[1], &contexts[2]}));
  // The flushed buffers were submitted without end-of-stream, so no stream end follows.
  EXPECT_EQ(r.streamEnds, 0);

  // A started voice keeps the buffer it is playing.
  for (int k = 0; k < 3; ++k) {
    hxSndBuffer b = bufferOf(data, 0, 0, &contexts[k]);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  }
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // Ten frames into the first of three 1,000-frame buffers.
  render(10);
  r.endContexts.clear();
  ASSERT_EQ(hxSndFlushSourceBuffers(v), hxSndOk);
  const std::vector<float> out = render(10);
  // The first buffer is still playing, so only the second and third end, and the output keeps its
  // level of 500.
  EXPECT_EQ(r.endContexts, (std::vector<void*>{&contexts[1], &contexts[2]}));
  EXPECT_FLOAT_EQ(out[0], 500.0f / 32768.0f);
}

TEST_F(SoundTest, OneBufferOnTwoVoicesKeepsTwoReadPositions) {
  std::vector<int16_t> ramp;
  for (int k = 0; k < 400; ++k) ramp.push_back(int16_t(k * 50));
  const std::vector<uint8_t> data = pcm16(ramp);
  hxSndVoice* a = source(pcmFormat(1, 48000, 16));
  hxSndVoice* b = source(pcmFormat(1, 48000, 16));
  // a plays left only and b right only, so each channel shows one voice.
  const float leftOnly[] = {1.0f, 0.0f}, rightOnly[] = {0.0f, 1.0f};
  ASSERT_EQ(hxSndSetOutputMatrix(a, nullptr, 1, 2, leftOnly), hxSndOk);
  // b names the mastering voice outright while a passes null. Both are accepted for a voice with
  // no sends.
  ASSERT_EQ(hxSndSetOutputMatrix(b, master, 1, 2, rightOnly), hxSndOk);
  hxSndBuffer buffer = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(a, &buffer), hxSndOk);
  // The same hxSndBuffer, and so the same data, goes to both voices.
  ASSERT_EQ(hxSndSubmitSourceBuffer(b, &buffer), hxSndOk);
  ASSERT_EQ(hxSndStart(a), hxSndOk);
  render(100);
  // b starts 100 frames after a.
  ASSERT_EQ(hxSndStart(b), hxSndOk);
  const std::vector<float> out = render(200);
  for (uint32_t k = 0; k < 200; ++k) {
    // Left is a at sample 100 + k and right is b at sample k: each voice keeps its own read
    // position in the shared data.
    ASSERT_FLOAT_EQ(out[2 * k], float(ramp[100 + k]) / 32768.0f) << k;
    ASSERT_FLOAT_EQ(out[2 * k + 1], float(ramp[k]) / 32768.0f) << k;
  }
}

TEST_F(SoundTest, SubmixRateDoesNotChangeThePitch) {
  // A 1 kHz sine at 48,000 Hz through the 44,800 Hz submix: 2 zero crossings per millisecond.
  std::vector<int16_t> sine;
  // 9,600 frames at 48,000 Hz is 200 ms, which is 200 cycles of 1 kHz with two zero crossings
  // each, so 400. Sampling at k + 0.5 keeps any sample from landing exactly on zero.
  for (int k = 0; k < 9600; ++k) sine.push_back(int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 1000.0 * (k + 0.5) / 48000.0))));
  const std::vector<uint8_t> data = pcm16(sine);
  hxSndVoice* submix = nullptr;
  ASSERT_EQ(hxSndCreateSubmixVoice(engine, &submix, 2, 44800, nullptr), hxSndOk);
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), nullptr, submix);
  hxSndBuffer b = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  const std::vector<float> out = render(9600);
  int crossings = 0;
  // Counts sign changes on the left channel between one frame and the next.
  for (uint32_t k = 1; k < 9600; ++k) crossings += (out[2 * k - 2] < 0.0f) != (out[2 * k] < 0.0f);
  EXPECT_NEAR(crossings, 400, 1);
  // The submix outlives its sources only.
  EXPECT_EQ(hxSndDestroyVoice(submix), hxSndErrorInvalidCall);
  // Destroying the mastering voice is refused as well while v and the submix remain.
  EXPECT_EQ(hxSndDestroyVoice(master), hxSndErrorInvalidCall);
  ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  EXPECT_EQ(hxSndDestroyVoice(submix), hxSndOk);
}

TEST_F(SoundTest, GainIsVolumeTimesMatrixTimesSubmixThenMasterAndClipsOnlyAtTheSink) {
  const std::vector<uint8_t> data = pcm16(std::vector<int16_t>(64, 8192));  // 0.25
  hxSndVoice* submix = nullptr;
  ASSERT_EQ(hxSndCreateSubmixVoice(engine, &submix, 2, 48000, nullptr), hxSndOk);
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), nullptr, submix);
  hxSndBuffer b = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // Left level 2 and right level 0.25 from the mono source into the submix.
  const float levels[] = {2.0f, 0.25f};
  ASSERT_EQ(hxSndSetOutputMatrix(v, submix, 1, 2, levels), hxSndOk);
  ASSERT_EQ(hxSndSetVolume(v, 3.0f), hxSndOk);
  ASSERT_EQ(hxSndSetVolume(submix, 0.5f), hxSndOk);
  ASSERT_EQ(hxSndSetVolume(master, 0.5f), hxSndOk);
  std::vector<float> out = render(2);
  EXPECT_FLOAT_EQ(out[0], 0.375f);    // 0.25 x 3 x 2 x 0.5 x 0.5
  EXPECT_FLOAT_EQ(out[1], 0.046875f);  // 0.25 x 3 x 0.25 x 0.5 x 0.5
  // Above 1 before the master volume, inside after it: no clipping in between.
  ASSERT_EQ(hxSndSetVolume(submix, 4.0f), hxSndOk);
  ASSERT_EQ(hxSndSetVolume(master, 0.125f), hxSndOk);
  out = render(1);
  EXPECT_FLOAT_EQ(out[0], 0.75f);  // 0.25 x 3 x 2 x 4 = 6, x 0.125
  ASSERT_EQ(hxSndSetVolume(master, 1.0f), hxSndOk);
  out = render(1);
  // With the master at 1, the left mix of 6 reaches the sink unscaled and comes out limited to
  // exactly 1.0. The right side is 0.25 × 3 × 0.25 × 4 = 0.75, inside the range and unchanged.
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.75f);
}

// A voice's level never jumps in the middle of its wave: a stop (alone, or with the flush and the
// destroy that end a piece of music), a destroy, a resume and a change of volume or pan each move
// it over a few milliseconds, and the de-click leaves the level asked: silence, or the wave at its
// new gain, within 10 ms. The wave is a 1 kHz sine at 0.5, interrupted at its peak (frame 12 of
// its 48); its own largest step from one 48 kHz sample to the next is 2 x 0.5 x sin(pi / 48) =
// 0.0654, where a jump of the level steps by up to 0.5. A fade over milliseconds adds well under
// 5 % to the wave's own step. A destroyed voice's data is overwritten at once, as its owner may
// free it then.
TEST_F(SoundTest, ALevelChangeMidWaveMovesOverAFewMilliseconds) {
  // At frame 12 the sine is sin(2π × 12 / 48) = 1, its peak of 16384, or 0.5. kBlock is 960 frames
  // (20 ms at 48 kHz), and kSettled covers the last 480 frames (10 ms).
  constexpr uint32_t kFrames = 4800, kPeak = 12, kBlock = 960, kSettled = 480;
  std::vector<int16_t> sine(kFrames);
  for (uint32_t k = 0; k < kFrames; ++k) sine[k] = int16_t(std::lround(16384.0 * std::sin(2.0 * M_PI * k / 48.0)));
  // sin(π / 48) equals 2 × 0.5 × sin(π / 48), the wave's own largest step at amplitude 0.5.
  const float ownStep = float(std::sin(M_PI / 48.0));
  using Change = void (*)(hxSndVoice** v, std::vector<uint8_t>* data);
  const auto stop = [](hxSndVoice** v, std::vector<uint8_t>*) { ASSERT_EQ(hxSndStop(*v), hxSndOk); };
  struct Case {
    const char* name;
    Change change;
    Change later;  // after kBlock frames, or null
    float left, right;  // the sine's gains once the change is complete
    uint32_t held;      // frames the voice's place stood still
  };
  const Case cases[] = {
      {"stop", stop, nullptr, 0, 0, 0},
      {"destroy",
       [](hxSndVoice** v, std::vector<uint8_t>* data) {
         ASSERT_EQ(hxSndDestroyVoice(*v), hxSndOk);
         *v = nullptr;
         // Overwrites the samples at once; if the mixer went on reading them, the overwritten
         // values would show up as a jump.
         std::fill(data->begin(), data->end(), uint8_t(0x7F));
       },
       nullptr, 0, 0, 0},
      {"stop, flush and destroy",
       [](hxSndVoice** v, std::vector<uint8_t>* data) {
         ASSERT_EQ(hxSndStop(*v), hxSndOk);
         ASSERT_EQ(hxSndFlushSourceBuffers(*v), hxSndOk);
         ASSERT_EQ(hxSndDestroyVoice(*v), hxSndOk);
         *v = nullptr;
         std::fill(data->begin(), data->end(), uint8_t(0x7F));
       },
       nullptr, 0, 0, 0},
      {"resume after a stop", stop, [](hxSndVoice** v, std::vector<uint8_t>*) { ASSERT_EQ(hxSndStart(*v), hxSndOk); },
       1, 1, kBlock},
      {"volume 0.1", [](hxSndVoice** v, std::vector<uint8_t>*) { ASSERT_EQ(hxSndSetVolume(*v, 0.1f), hxSndOk); },
       nullptr, 0.1f, 0.1f, 0},
      {"pan to the left",
       [](hxSndVoice** v, std::vector<uint8_t>*) {
         const float left[] = {1.0f, 0.0f};
         ASSERT_EQ(hxSndSetOutputMatrix(*v, nullptr, 1, 2, left), hxSndOk);
       },
       nullptr, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = pcm16(sine);
    hxSndVoice* v = source(pcmFormat(1, 48000, 16));
    // Loops forever, so the wave cannot end on its own within the 1,932 frames rendered.
    hxSndBuffer b = bufferOf(data, hxSndEndOfStream, hxSndLoopInfinite);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    ASSERT_EQ(hxSndStart(v), hxSndOk);
    std::vector<float> out = render(kPeak);
    // The change lands at the peak, where a jump of the level would be largest.
    c.change(&v, &data);
    std::vector<float> more = render(kBlock);
    out.insert(out.end(), more.begin(), more.end());
    if (c.later) c.later(&v, &data);
    more = render(kBlock);
    out.insert(out.end(), more.begin(), more.end());
    float largest = 0;
    // Samples i and i - 2 are the same channel in successive frames. Neither side may step more
    // than 5 % beyond the wave's own largest step.
    for (size_t i = 2; i < out.size(); ++i) largest = std::max(largest, std::fabs(out[i] - out[i - 2]));
    EXPECT_LE(largest, 1.05f * ownStep);
    const uint32_t frames = uint32_t(out.size() / 2);
    for (uint32_t k = frames - kSettled; k < frames; ++k) {
      // (k - held) % kFrames is the looped sine delayed by held frames, scaled below by the case's
      // gain on each side.
      const float s = float(sine[(k - c.held) % kFrames]) / 32768.0f;
      ASSERT_FLOAT_EQ(out[2 * k], c.left * s) << k;
      ASSERT_FLOAT_EQ(out[2 * k + 1], c.right * s) << k;
    }
    // v is null after the destroy cases.
    if (v) {
      ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
    }
    // Also keeps any fading tail of this case out of the next case's frames.
    render(kBlock);  // its faded end
  }
}

// ---------------------------------------------------------------------------------------------
// MS-ADPCM

TEST_F(SoundTest, AdpcmBlocksDecodeToHandComputedSamples) {
  struct Case {
    const char* name;
    uint32_t channels, blockAlign;
    std::vector<uint8_t> block;
    std::vector<int16_t> expected;  // interleaved
  };
  // Mono trace: the header gives predictor 1, delta 16 and the values 100 then 50. Output begins
  // with the later header value 50, then 100, and the next sample is 2 × 100 - 50 = 150 plus code
  // 1 × 16, which is 166.
  const Case cases[] = {
      // Predictor 1 (512, -256): 2 s1 - s2, then the code times delta; 8 is -8 and grows delta.
      {"mono", 1, 9,
       ByteWriter().u8(1).u16(16).u16(100).u16(50).u8(0x12).u8(0xF8).bytes(),
       {50, 100, 166, 264, 346, 300}},
      // Left predictor 0 (256, 0); right predictor 6 (392, -232), whose -392 >> 8 is -2 (the shift
      // rounds down) and whose delta 20 adapts to 17.
      {"stereo", 2, 16,
       ByteWriter().u8(0).u8(6).u16(16).u16(20).u16(10).u16(uint16_t(-1)).u16(0).u16(0).u8(0x1F).u8(0x70).bytes(),
       {0, 0, 10, -1, 26, -22, 138, -33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxSndVoice* v = source(hxTestAdpcm::format(c.channels, 48000, c.blockAlign));
    hxSndBuffer b = bufferOf(c.block);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    ASSERT_EQ(hxSndStart(v), hxSndOk);
    // A 9-byte mono block is a 7-byte header plus two bytes of four codes, giving six frames. The
    // 16-byte stereo block is a 14-byte header plus four codes, two per channel, giving four
    // frames.
    const uint32_t frames = uint32_t(c.expected.size() / c.channels);
    const std::vector<float> out = render(frames);
    for (uint32_t k = 0; k < frames; ++k)
      for (uint32_t side = 0; side < 2; ++side)
        EXPECT_EQ(out[2 * k + side], float(c.expected[k * c.channels + side % c.channels]) / 32768.0f) << k;
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }
}

TEST_F(SoundTest, AdpcmRoundTripsASineWithinTheFormatsError) {
  for (uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    // A block of 256 bytes per channel.
    const uint32_t frames = 4000, align = 256 * channels;
    std::vector<int16_t> samples;
    for (uint32_t k = 0; k < frames; ++k)
      for (uint32_t c = 0; c < channels; ++c)
        samples.push_back(int16_t(std::lround(9000.0 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * k / 48000.0))));
    const std::vector<uint8_t> data = hxTestAdpcm::encode(samples.data(), frames, channels, align);
    hxSndVoice* v = source(hxTestAdpcm::format(channels, 48000, align));
    hxSndBuffer b = bufferOf(data);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    ASSERT_EQ(hxSndStart(v), hxSndOk);
    const std::vector<float> out = render(frames);
    double worst = 0.0, squares = 0.0;
    for (uint32_t k = 0; k < frames; ++k)
      for (uint32_t c = 0; c < channels; ++c) {
        // Error in 16-bit sample units.
        const double error = out[2 * k + c] * 32768.0 - samples[k * channels + c];
        worst = std::max(worst, std::fabs(error));
        squares += error * error;
      }
    EXPECT_LT(worst, 600.0);  // a few steps of a 4-bit code at this slope
    // The root-mean-square error must stay below 90.
    EXPECT_LT(std::sqrt(squares / (frames * channels)), 90.0);
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }
}

TEST_F(SoundTest, AdpcmPartialLastBlockAndBadPredictor) {
  // Mono blocks of 9 bytes hold 6 frames; a last block keeps the frames its complete header and
  // whole bytes give, the rest is dropped (logged once per voice).
  const std::vector<uint8_t> good = ByteWriter().u8(0).u16(16).u16(300).u16(200).u8(0x11).u8(0x11).bytes();
  // The header gives 200 and 300, then each code 1 with predictor 0 adds 16: 316, 332, 348, 364.
  const int16_t pattern[6] = {200, 300, 316, 332, 348, 364};
  struct Case {
    uint32_t extra;  // bytes of a third block
    uint32_t frames;
  };
  // A mono header is 7 bytes. Five extra bytes are a cut header and keep nothing, so 12 frames.
  // Seven bytes are a whole header and add its two samples, so 14. Eight bytes add one byte of two
  // codes more, so 16.
  const Case cases[] = {{0, 12}, {5, 12}, {7, 14}, {8, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    notes.clear();
    std::vector<uint8_t> data = good;
    data.insert(data.end(), good.begin(), good.end());
    data.insert(data.end(), good.begin(), good.begin() + c.extra);
    Recorder r;
    hxSndVoice* v = source(hxTestAdpcm::format(1, 48000, 9), &r);
    hxSndBuffer b = bufferOf(data);
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    // The same buffer is queued twice, so the pattern plays twice, yet the note about the dropped
    // bytes still comes once for the voice.
    ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    ASSERT_EQ(hxSndStart(v), hxSndOk);
    const std::vector<float> out = render(2 * c.frames + 4);
    for (uint32_t k = 0; k < 2 * c.frames; ++k)
      ASSERT_EQ(out[2 * k], float(pattern[(k % c.frames) % 6]) / 32768.0f) << k;
    for (uint32_t k = 2 * c.frames; k < 2 * c.frames + 4; ++k) EXPECT_EQ(out[2 * k], 0.0f) << k;
    EXPECT_EQ(r.streamEnds, 2);
    EXPECT_EQ(notes.size(), c.extra ? 1u : 0u);
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }

  // The stream end comes as the last frame is read.
  Recorder r;
  hxSndVoice* v = source(hxTestAdpcm::format(1, 48000, 9), &r);
  hxSndBuffer b = bufferOf(good);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // The block has 6 frames; the stream end comes after 5 or 6 of them have been rendered.
  EXPECT_NEAR(double(framesUntilStreamEnd(r, 20)), 5.5, 0.5);
  ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  render(480);  // the frame it had read and not yet played still sounds, after it is gone

  // A predictor index of 7 silences its block only, logged once.
  notes.clear();
  std::vector<uint8_t> data = good;
  data[0] = 7;
  data.insert(data.end(), good.begin(), good.end());
  // A copy of the bad first block is appended as a third block.
  data.insert(data.end(), data.begin(), data.begin() + 9);
  v = source(hxTestAdpcm::format(1, 48000, 9));
  b = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  const std::vector<float> out = render(18);
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(out[2 * k], 0.0f) << k;
  // The good second block decodes as usual, starting at 200.
  EXPECT_EQ(out[2 * 6], 200.0f / 32768.0f);
  EXPECT_EQ(out[2 * 12], 0.0f);
  // Two bad blocks bring a single note.
  EXPECT_EQ(notes.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Refusals and failure injection

TEST_F(SoundTest, FormatsOutsideTheSupportedSetAreRefused) {
  // Writes a 16-bit value low byte first at offset at. In pcmFormat's layout, 0 is the tag, 2 the
  // channels, 12 the align, 14 the bits and 16 the extra size.
  auto patch = [](std::vector<uint8_t> f, size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
    return f;
  };
  const std::vector<uint8_t> pcm = pcmFormat(1, 22050, 16), adpcm = hxTestAdpcm::format(2, 44100, 512);
  struct Case {
    const char* name;
    std::vector<uint8_t> format;
    hxSndResult expected;
  };
  // A header one byte short of 18, or an ADPCM one cut to 49 bytes, is an invalid argument. The
  // other cases are well-sized headers holding values that are refused as unsupported.
  const Case cases[] = {
      {"tag 3", patch(pcm, 0, 3), hxSndErrorUnsupportedFormat},
      {"3 channels", patch(pcmFormat(1, 22050, 8), 2, 3), hxSndErrorUnsupportedFormat},
      {"0 channels", patch(pcm, 2, 0), hxSndErrorUnsupportedFormat},
      {"24 bits", pcmFormat(1, 22050, 24), hxSndErrorUnsupportedFormat},
      {"rate 0", pcmFormat(1, 0, 16), hxSndErrorUnsupportedFormat},
      {"pcm alignment", patch(pcm, 12, 4), hxSndErrorUnsupportedFormat},
      {"short header", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 17), hxSndErrorInvalidArg},
      {"adpcm cut short", std::vector<uint8_t>(adpcm.begin(), adpcm.begin() + 49), hxSndErrorInvalidArg},
      {"adpcm 8 bits", patch(adpcm, 14, 8), hxSndErrorUnsupportedFormat},
      {"adpcm extra size", patch(adpcm, 16, 30), hxSndErrorUnsupportedFormat},
      {"adpcm samples per block", patch(adpcm, 18, 1000), hxSndErrorUnsupportedFormat},
      {"adpcm alignment", patch(adpcm, 12, 513), hxSndErrorUnsupportedFormat},
      {"adpcm alignment below header", patch(patch(adpcm, 12, 14), 18, 2), hxSndErrorUnsupportedFormat},
      {"adpcm 6 coefficients", patch(adpcm, 20, 6), hxSndErrorUnsupportedFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // v starts non-null so the test can see that a refused call writes null into it.
    hxSndVoice* v = reinterpret_cast<hxSndVoice*>(1);
    EXPECT_EQ(hxSndCreateSourceVoice(engine, &v, c.format.data(), uint32_t(c.format.size()), 0, 2.0f, nullptr, nullptr),
              c.expected);
    EXPECT_EQ(v, nullptr);
  }
  // No refused format left a voice behind.
  EXPECT_EQ(hxSndLiveVoiceCount(), 1u);  // the mastering voice
  hxSndVoice* v = source(adpcm);  // the unpatched blocks are fine
  EXPECT_NE(v, nullptr);
}

TEST_F(SoundTest, RefusedBuffersAndCallsLeaveTheVoiceAsItWas) {
  const std::vector<uint8_t> data = pcm16({100, 200, 300, 400});
  Recorder r;
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
  hxSndVoice* submix = nullptr;
  ASSERT_EQ(hxSndCreateSubmixVoice(engine, &submix, 2, 22050, nullptr), hxSndOk);
  // Applies one change to an otherwise good buffer.
  auto with = [&](auto change) {
    hxSndBuffer b = bufferOf(data);
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    hxSndBuffer buffer;
  };
  // The data is 4 mono 16-bit frames in 8 bytes. So 7 bytes is half a frame, a play begin of 4 is
  // at the very end, and 1 + 4 runs one frame past it.
  const Case cases[] = {
      {"half a frame", with([](hxSndBuffer& b) { b.audioBytes = 7; })},
      {"no data", with([](hxSndBuffer& b) { b.audioData = nullptr; })},
      {"unknown flag", with([](hxSndBuffer& b) { b.flags = 0x41; })},
      {"play begins past the end", with([](hxSndBuffer& b) { b.playBegin = 4; })},
      {"play runs past the end", with([](hxSndBuffer& b) { b.playBegin = 1, b.playLength = 4; })},
      {"loop without a count", with([](hxSndBuffer& b) { b.loopBegin = 1; })},
      {"loop past the play end", with([](hxSndBuffer& b) { b.loopCount = 1, b.playLength = 2, b.loopLength = 3; })},
      {"loop count 256", with([](hxSndBuffer& b) { b.loopCount = 256; })},
      {"empty with a play region", with([](hxSndBuffer& b) { b.audioBytes = 0, b.playLength = 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hxSndSubmitSourceBuffer(v, &c.buffer), hxSndErrorInvalidArg);
  }
  EXPECT_EQ(hxSndSubmitSourceBuffer(v, nullptr), hxSndErrorInvalidArg);
  const float bad[] = {NAN, 1.0f};
  const float fine[] = {1.0f, 1.0f};
  EXPECT_EQ(hxSndSetOutputMatrix(v, nullptr, 1, 2, bad), hxSndErrorInvalidArg);
  // A mono voice refuses 2 source channels, and 1 destination does not match the mastering voice's
  // 2.
  EXPECT_EQ(hxSndSetOutputMatrix(v, nullptr, 2, 2, fine), hxSndErrorInvalidArg);
  EXPECT_EQ(hxSndSetOutputMatrix(v, nullptr, 1, 1, fine), hxSndErrorInvalidArg);
  // v has no sends, so the submix is not among its outputs.
  EXPECT_EQ(hxSndSetOutputMatrix(v, submix, 1, 2, fine), hxSndErrorInvalidArg);  // not its output
  EXPECT_EQ(hxSndSetOutputMatrix(submix, nullptr, 1, 2, fine), hxSndErrorInvalidCall);
  EXPECT_EQ(hxSndStart(submix), hxSndErrorInvalidCall);
  EXPECT_EQ(hxSndSetVolume(v, INFINITY), hxSndErrorInvalidArg);
  EXPECT_EQ(hxSndSetFrequencyRatio(v, NAN), hxSndErrorInvalidArg);

  // Nothing was queued by the refusals: the one good buffer plays alone at full level.
  hxSndBuffer good = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &good), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  const std::vector<float> out = render(8);
  // Full level: none of the refused volume or matrix calls took effect.
  EXPECT_FLOAT_EQ(out[0], 100.0f / 32768.0f);
  EXPECT_EQ(r.bufferEnds, 1);

  // The queue holds 64 buffers.
  for (uint32_t k = 0; k < hxSndMaxQueuedBuffers; ++k) ASSERT_EQ(hxSndSubmitSourceBuffer(v, &good), hxSndOk);
  EXPECT_EQ(hxSndSubmitSourceBuffer(v, &good), hxSndErrorInvalidCall);
}

TEST_F(SoundTest, EmptyBufferEndsAtOnceWhateverItsLoopCount) {
  Recorder r;
  hxSndVoice* v = source(pcmFormat(2, 48000, 16), &r);
  // Zero bytes and null data, accepted where the no-data case above, with 8 bytes, was refused.
  hxSndBuffer empty{};
  empty.flags = hxSndEndOfStream;
  empty.loopCount = hxSndLoopInfinite;
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &empty), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  const std::vector<float> out = render(1);
  EXPECT_EQ(r.bufferEnds, 1);
  EXPECT_EQ(r.streamEnds, 1);
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(SoundTest, DestroyedVoiceCallsNothingMore) {
  const std::vector<uint8_t> data = pcm16(std::vector<int16_t>(100, 1));
  Recorder r;
  hxSndVoice* v = source(pcmFormat(1, 48000, 16), &r);
  hxSndBuffer b = bufferOf(data);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  render(10);
  ASSERT_EQ(hxSndFlushSourceBuffers(v), hxSndOk);  // two buffer ends pending
  // Counts the callbacks so far, so any that arrive after the destroy would show.
  const int before = r.passStarts + r.passEnds + r.bufferEnds + r.bufferStarts;
  ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  render(1000);
  // The two buffer ends the flush left pending are never delivered once the voice is gone.
  EXPECT_EQ(r.passStarts + r.passEnds + r.bufferEnds + r.bufferStarts, before);
}

TEST_F(SoundTest, DestroyingAVoiceFromItsCallbackIsRefused) {
  struct Destroyer final : Recorder {
    hxSndVoice* voice = nullptr;
    hxSndResult result = hxSndOk;
    // Runs on the thread that calls hxSndRender, inside the mixer's pass.
    void onStreamEnd() override { result = hxSndDestroyVoice(voice); }
  } d;
  const std::vector<uint8_t> data = pcm16({1, 2});
  d.voice = source(pcmFormat(1, 48000, 16), &d);
  hxSndBuffer b = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(d.voice, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(d.voice), hxSndOk);
  render(4);
  // The destroy from inside the callback was refused.
  EXPECT_EQ(d.result, hxSndErrorInvalidCall);
  // Outside the callback the same voice destroys normally.
  EXPECT_EQ(hxSndDestroyVoice(d.voice), hxSndOk);
}

TEST_F(SoundTest, InjectedCreationFailuresLeaveNoVoiceBehind) {
  const std::vector<uint8_t> format = pcmFormat(1, 22050, 16);
  const uint32_t live = hxSndLiveVoiceCount();
  hxSndVoice* v = reinterpret_cast<hxSndVoice*>(1);
  // A count of 1 fails the next call of that kind with the given result.
  hxSndInjectFault(hxSndFaultCreateSubmixVoice, 1, hxSndErrorOutOfMemory);
  EXPECT_EQ(hxSndCreateSubmixVoice(engine, &v, 2, 22050, nullptr), hxSndErrorOutOfMemory);
  EXPECT_EQ(v, nullptr);
  // A count of 2 lets the first call succeed and fails the second, with hxSndErrorFail when no
  // result is given.
  hxSndInjectFault(hxSndFaultCreateSourceVoice, 2);
  // 18 bytes: the PCM header without anything after it.
  ASSERT_EQ(hxSndCreateSourceVoice(engine, &v, format.data(), 18, 0, 2.0f, nullptr, nullptr), hxSndOk);
  hxSndVoice* w = reinterpret_cast<hxSndVoice*>(1);
  EXPECT_EQ(hxSndCreateSourceVoice(engine, &w, format.data(), 18, 0, 2.0f, nullptr, nullptr), hxSndErrorFail);
  EXPECT_EQ(w, nullptr);
  // Only the voice that was created counts as live.
  EXPECT_EQ(hxSndLiveVoiceCount(), live + 1);
  ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  EXPECT_EQ(hxSndLiveVoiceCount(), live);

  hxSnd3D instance{};
  hxSndInjectFault(hxSndFault3DInitialize, 1);
  EXPECT_EQ(hxSnd3DInitialize(hxSndChannelMaskStereo, hxSndSpeedOfSound, &instance), hxSndErrorFail);
  // The failed initialise leaves the instance as zeroed as it began.
  EXPECT_EQ(instance.channelMask, 0u);
}

TEST(SoundEngine, InjectedEngineFailuresReturnErrors) {
  hxSndSinkConfig config{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&config);
  // A non-null starting value, so the test sees the failing call write null.
  hxSndEngine* engine = reinterpret_cast<hxSndEngine*>(1);
  hxSndInjectFault(hxSndFaultCreateEngine, 1);
  EXPECT_EQ(hxSndCreateEngine(&engine), hxSndErrorFail);
  EXPECT_EQ(engine, nullptr);

  ASSERT_EQ(hxSndCreateEngine(&engine), hxSndOk);
  hxSndVoice* master = reinterpret_cast<hxSndVoice*>(1);
  EXPECT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 0), hxSndErrorInvalidCall);  // not initialised
  EXPECT_EQ(master, nullptr);
  hxSndInjectFault(hxSndFaultInitialize, 1);
  EXPECT_EQ(hxSndInitialize(engine), hxSndErrorFail);
  // The injected fault is spent, so the retry succeeds.
  ASSERT_EQ(hxSndInitialize(engine), hxSndOk);
  hxSndDeviceDetails details{};
  ASSERT_EQ(hxSndGetDeviceDetails(engine, 0, &details), hxSndOk);
  // With a sink rate of 0 in the config, the device details report two channels at 48,000 Hz.
  EXPECT_EQ(details.channelMask, 0x3u);
  EXPECT_EQ(details.channels, 2u);
  EXPECT_EQ(details.sampleRate, 48000u);
  EXPECT_EQ(hxSndGetDeviceDetails(engine, 1, &details), hxSndErrorInvalidArg);
  hxSndInjectFault(hxSndFaultCreateMasteringVoice, 1);
  EXPECT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 0), hxSndErrorFail);
  // An explicit rate of 44,100 is refused, while 2 channels at 48,000, matching the device
  // details, is accepted below.
  EXPECT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 44100), hxSndErrorInvalidArg);
  EXPECT_EQ(hxSndLiveVoiceCount(), 0u);
  ASSERT_EQ(hxSndCreateMasteringVoice(engine, &master, 2, 48000), hxSndOk);
  EXPECT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 0), hxSndErrorInvalidCall);  // one only
  hxSndInjectFault(hxSndFaultStartEngine, 1);
  // The failed start leaves the engine stopped.
  EXPECT_EQ(hxSndStartEngine(engine), hxSndErrorFail);
  // A stopped engine mixes nothing.
  std::vector<float> out(8, 1.0f);
  // Rendering still reports 4 frames and overwrites the 1.0 fill with zeros, and no frames count
  // as mixed.
  EXPECT_EQ(hxSndRender(engine, 4, out.data()), 4u);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
  EXPECT_EQ(hxSndFramesMixed(engine), 0u);
  hxSndReleaseEngine(engine);  // releases the mastering voice with it
  EXPECT_EQ(hxSndLiveVoiceCount(), 0u);
  hxSndSetSink(nullptr);
}

TEST_F(SoundTest, CallLogRecordsEveryCall) {
  hxSndSetCallLog(true);
  const std::vector<uint8_t> data = pcm16({1, 2});
  hxSndVoice* v = source(pcmFormat(1, 22050, 16));
  hxSndBuffer b = bufferOf(data);
  hxSndSubmitSourceBuffer(v, &b);
  hxSndSetFrequencyRatio(v, 1.5f);
  hxSndStart(v);
  hxSndStop(v);
  hxSndSetVolume(v, 0.5f);
  const float levels[] = {0.25f, 0.75f};
  hxSndSetOutputMatrix(v, nullptr, 1, 2, levels);
  hxSndFlushSourceBuffers(v);
  hxSndDestroyVoice(v);
  // Nothing is left to feed the mastering voice, so it can be destroyed; TearDown then releases
  // the engine without it.
  hxSndDestroyVoice(master);
  std::string log = hxSndCallLog();
  // Voice names carry a process-wide serial; take it from the first line.
  const size_t at = log.find("source");
  ASSERT_NE(at, std::string::npos);
  // The name runs from source to the end of the first line: the result of createSourceVoice.
  const std::string name = log.substr(at, log.find('\n', at) - at);
  // Each call makes one line: the call, its arguments with - for null pointers, and = 0 for the
  // result. Failed and successful calls alike are logged.
  const std::string expected =
      "createSourceVoice(tag=1,ch=1,rate=22050,bits=16,align=2,flags=0x0,max=2,-,-) = 0 " + name + "\n" +
      "submitSourceBuffer(" + name + ",flags=0x40,bytes=4,play=0+0,loop=0+0*0) = 0\n" +
      "setFrequencyRatio(" + name + ",1.5) = 0\n" +
      "start(" + name + ") = 0\n" +
      "stop(" + name + ") = 0\n" +
      "setVolume(" + name + ",0.5) = 0\n" +
      "setOutputMatrix(" + name + ",-,1,2,[0.25,0.75]) = 0\n" +
      "flushSourceBuffers(" + name + ") = 0\n" +
      "destroyVoice(" + name + ") = 0\n" +
      "destroyVoice(master) = 0\n";
  EXPECT_EQ(log, expected);
}

TEST(SoundEngine, WavFileHoldsTheRenderedFrames) {
  TempDir dir;
  const std::string path = dir.file("out.wav");
  // A capture sink at 22,050 Hz, given a file path this time.
  hxSndSinkConfig config{hxSndSinkCapture, 22050, nullptr, path.c_str()};
  hxSndSetSink(&config);
  hxSndEngine* engine = nullptr;
  hxSndVoice* master = nullptr;
  ASSERT_EQ(hxSndCreateEngine(&engine), hxSndOk);
  ASSERT_EQ(hxSndInitialize(engine), hxSndOk);
  ASSERT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 0), hxSndOk);
  ASSERT_EQ(hxSndStartEngine(engine), hxSndOk);
  const std::vector<uint8_t> format = pcmFormat(2, 22050, 16), data = pcm16({16384, -16384, 32767, 0});
  hxSndVoice* v = nullptr;
  // 18 bytes: the bare stereo 16-bit PCM header.
  ASSERT_EQ(hxSndCreateSourceVoice(engine, &v, format.data(), 18, 0, 2.0f, nullptr, nullptr), hxSndOk);
  hxSndBuffer b = bufferOf(data);
  ASSERT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
  ASSERT_EQ(hxSndStart(v), hxSndOk);
  // A null output array: the three frames go only to the sink.
  ASSERT_EQ(hxSndRender(engine, 3, nullptr), 3u);
  // The engine is released before the file is read.
  hxSndReleaseEngine(engine);
  hxSndSetSink(nullptr);

  // 36 + 12: the data is 3 frames of 4 bytes each. The third frame is zeros, because the buffer
  // held only 2 frames.
  const std::vector<uint8_t> expected = ByteWriter()
                                            .raw("RIFF", 4).u32(36 + 12).raw("WAVEfmt ", 8).u32(16).u16(1).u16(2)
                                            .u32(22050).u32(88200).u16(4).u16(16).raw("data", 4).u32(12)
                                            .u16(16384).u16(uint16_t(-16384)).u16(32767).u16(0).u16(0).u16(0)
                                            .bytes();
  EXPECT_EQ(dir.read("out.wav"), expected);
}

// ---------------------------------------------------------------------------------------------
// 3D calculation

namespace {

// The listener sits at the origin facing +z with +y up. The emitter is mono, faces +z, and has
// scalers of 1 for distance and Doppler. dsp asks for a 1 × 2 matrix, and run moves the emitter
// and computes both the matrix and Doppler.
struct Spatial {
  hxSnd3D instance{};
  hxSndListener listener{{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
  hxSndEmitter emitter{nullptr, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 1, nullptr, 1.0f, 1.0f};
  float matrix[4] = {};
  hxSndDspSettings dsp{matrix, 1, 2, 0.0f};
  Spatial() { EXPECT_EQ(hxSnd3DInitialize(hxSndChannelMaskStereo, hxSndSpeedOfSound, &instance), hxSndOk); }
  hxSndResult run(hxSndVector at) {
    emitter.position = at;
    return hxSnd3DCalculate(&instance, &listener, &emitter, hxSnd3DCalculateMatrix | hxSnd3DCalculateDoppler, &dsp);
  }
  // The root of the sum of squares, the source's total gain when panned at constant power.
  float gain() const { return std::sqrt(matrix[0] * matrix[0] + matrix[1] * matrix[1]); }
};

}  // namespace

TEST(Sound3D, PanIsMirroredAndCentredAtTheListener) {
  Spatial s;
  ASSERT_EQ(s.run({0, 0, 0}), hxSndOk);
  EXPECT_EQ(s.matrix[0], s.matrix[1]);
  // At the listener there is no direction, so both sides get sqrt(0.5) and the total gain is 1.
  EXPECT_NEAR(s.matrix[0], std::sqrt(0.5f), 1e-6f);
  const hxSndVector places[] = {{3, 0, 1}, {0.5f, 2, -4}, {10, -1, 0}, {0.01f, 0, 0.2f}};
  for (const hxSndVector& p : places) {
    ASSERT_EQ(s.run(p), hxSndOk);
    const float left = s.matrix[0], right = s.matrix[1];
    // Facing +z with +y up, +x lies to the listener's right.
    EXPECT_GT(right, left);  // to the listener's right
    ASSERT_EQ(s.run({-p.x, p.y, p.z}), hxSndOk);
    // Mirroring x swaps the two sides exactly.
    EXPECT_EQ(s.matrix[0], right);
    EXPECT_EQ(s.matrix[1], left);
  }
  // Turning the listener to face +x puts a source at +z on the left.
  s.listener.front = {1, 0, 0};
  ASSERT_EQ(s.run({0, 0, 5}), hxSndOk);
  EXPECT_GT(s.matrix[0], s.matrix[1]);
}

// The pan comes from the azimuth in the listener's frame, however high or low the source: 4 m
// right and 3 m up is as hard right as 5 m right. At distance 5 (scaler 1) the gain is 0.2; at
// azimuth 30 degrees p = sin 30 = 0.5, so left = 0.2 cos(3 pi / 8) and right = 0.2 cos(pi / 8).
TEST(Sound3D, PanFollowsTheAzimuthWhateverTheElevation) {
  const float hardLeft = 0.0f, hardRight = 0.2f;
  const float halfLeft = 0.2f * 0.38268343f, halfRight = 0.2f * 0.92387953f;
  struct Case {
    float elevation, azimuth;  // degrees; azimuth 0 ahead, 90 to the right
    float left, right;
  };
  // Azimuth 150, behind and to the right, pans like 30 because sin 150 = sin 30 = 0.5. Azimuth -90
  // is hard left.
  const Case cases[] = {
      {0, 90, hardLeft, hardRight},   {30, 90, hardLeft, hardRight},  {60, 90, hardLeft, hardRight},
      {89, 90, hardLeft, hardRight},  {30, 30, halfLeft, halfRight},  {60, 30, halfLeft, halfRight},
      {89, 30, halfLeft, halfRight},  {-60, 30, halfLeft, halfRight}, {60, -90, hardRight, hardLeft},
      {60, 150, halfLeft, halfRight},
  };
  Spatial s;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "elevation " << c.elevation << ", azimuth " << c.azimuth);
    const double e = c.elevation * M_PI / 180, a = c.azimuth * M_PI / 180;
    // The emitter is always 5 m away, at elevation e and azimuth a.
    ASSERT_EQ(s.run({float(5 * std::cos(e) * std::sin(a)), float(5 * std::sin(e)), float(5 * std::cos(e) * std::cos(a))}),
              hxSndOk);
    EXPECT_NEAR(s.matrix[0], c.left, 1e-6f);
    EXPECT_NEAR(s.matrix[1], c.right, 1e-6f);
  }
  // 4 m right and 3 m up is 5 m away and hard right.
  ASSERT_EQ(s.run({4, 3, 0}), hxSndOk);
  EXPECT_NEAR(s.matrix[0], 0.0f, 1e-6f);
  EXPECT_NEAR(s.matrix[1], 0.2f, 1e-6f);
  ASSERT_EQ(s.run({0, -5, 0}), hxSndOk);  // straight below: no azimuth, the centre
  EXPECT_NEAR(s.matrix[0], 0.2f * std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(s.matrix[1], 0.2f * std::sqrt(0.5f), 1e-6f);
}

TEST(Sound3D, GainFallsWithDistanceBeyondTheScaler) {
  Spatial s;
  s.emitter.curveDistanceScaler = 2.0f;
  float previous = 0.0f;
  const float distances[] = {0.5f, 2.0f, 4.0f, 8.0f, 16.0f};
  for (float d : distances) {
    ASSERT_EQ(s.run({0, 0, d}), hxSndOk);
    // Within 2 m the gain is 1; beyond, it is 2 / d: 0.5 at 4 m, 0.25 at 8 m and 0.125 at 16 m.
    EXPECT_NEAR(s.gain(), d <= 2.0f ? 1.0f : 2.0f / d, 1e-6f) << d;
    if (d > 2.0f) {
      EXPECT_LT(s.gain(), previous);
    }
    previous = s.gain();
  }
}

TEST(Sound3D, ConeSilencesOutsideItsOuterAngle) {
  Spatial s;
  // Inner angle π/2 and outer π, with volumes 1 and 0: full inside 45 degrees off the axis, silent
  // from 90, and linear in between, so 67.5 degrees gives 0.5.
  const hxSndCone cone{float(M_PI) / 2, float(M_PI), 1.0f, 0.0f};
  s.emitter.cone = &cone;
  s.emitter.front = {0, 0, -1};  // the emitter at z 1 faces the listener
  struct Case {
    hxSndVector at;
    float gain;
  };
  const float r = 0.5f;  // inside the scaler: distance does not matter
  const Case cases[] = {
      {{0, 0, r}, 1.0f},                                      // on the axis
      {{r * std::sin(0.6f), 0, r * std::cos(0.6f)}, 1.0f},     // 34 degrees: inside half the inner angle
      {{r * std::sin(1.178f), 0, r * std::cos(1.178f)}, 0.5f},  // 67.5 degrees: half way
      {{r, 0, 0}, 0.0f},                                      // 90 degrees: the outer edge
      {{0, 0, -r}, 0.0f},                                     // behind the emitter
  };
  for (const Case& c : cases) {
    ASSERT_EQ(s.run(c.at), hxSndOk);
    EXPECT_NEAR(s.gain(), c.gain, 2e-3f) << c.at.x << "," << c.at.z;
  }
  // A stereo emitter ignores the cone and needs its azimuths.
  float azimuths[2] = {0.0f, 0.0f};
  s.emitter.channelCount = 2;
  s.dsp.srcChannelCount = 2;
  // A stereo emitter with no channel azimuths is refused.
  EXPECT_EQ(s.run({0, 0, -r}), hxSndErrorInvalidArg);
  s.emitter.channelAzimuths = azimuths;
  // The emitter sits 2 m right and r behind the listener.
  ASSERT_EQ(s.run({2, 0, -r}), hxSndOk);
  // Both channels sit at the emitter: each reaches the left side alike, and the right alike.
  EXPECT_EQ(s.matrix[0], s.matrix[1]);
  EXPECT_EQ(s.matrix[2], s.matrix[3]);
  EXPECT_GT(s.matrix[2], s.matrix[0]);
  // Entries 0 and 2 are one channel's left and right. At distance hypot(2, r), beyond the scaler
  // of 1, their combined gain is 1 / distance.
  EXPECT_NEAR(std::hypot(s.matrix[0], s.matrix[2]), 1.0f / std::hypot(2.0f, r), 1e-6f);
}

TEST(Sound3D, DopplerRisesWhenApproachingAndIsOneWithoutScaler) {
  Spatial s;
  struct Case {
    hxSndVector emitterVelocity, listenerVelocity;
    float scaler;
    bool above, below;
  };
  const Case cases[] = {
      {{0, 0, -30}, {0, 0, 0}, 1.0f, true, false},   // emitter at +z moving towards the listener
      {{0, 0, 30}, {0, 0, 0}, 1.0f, false, true},    // moving away
      {{0, 0, 0}, {0, 0, 30}, 1.0f, true, false},    // listener moving towards it
      {{0, 0, -30}, {0, 0, 30}, 0.0f, false, false},  // scaler 0: exactly 1
      {{30, 0, 0}, {0, 0, 0}, 1.0f, false, false},   // across the axis: 1
      {{0, 0, -1e9f}, {0, 0, 0}, 1.0f, true, false},  // faster than sound: kept finite
  };
  for (const Case& c : cases) {
    s.emitter.velocity = c.emitterVelocity;
    s.listener.velocity = c.listenerVelocity;
    s.emitter.dopplerScaler = c.scaler;
    // The emitter is 10 m ahead on +z; each case sets all three values, so nothing carries over
    // from the case before.
    ASSERT_EQ(s.run({0, 0, 10}), hxSndOk);
    EXPECT_TRUE(std::isfinite(s.dsp.dopplerFactor));
    if (c.above) {
      EXPECT_GT(s.dsp.dopplerFactor, 1.0f);
    } else if (c.below) {
      EXPECT_LT(s.dsp.dopplerFactor, 1.0f);
    } else {
      EXPECT_EQ(s.dsp.dopplerFactor, 1.0f);
    }
  }
  s.emitter.velocity = {0, 0, -30};
  s.emitter.dopplerScaler = 1.0f;
  ASSERT_EQ(s.run({0, 0, 10}), hxSndOk);
  // A 30 m/s approach gives c / (c - 30) with c = 343.21.
  EXPECT_FLOAT_EQ(s.dsp.dopplerFactor, 343.21f / (343.21f - 30.0f));
}

// (c - s vL) / (c - s vE) at any speed, with only the denominator kept above 0 (at c / 1024, the
// widest frequency ratio a voice takes): an emitter 10 m ahead approaching at 0.6 c gives
// 1 / 0.4 = 2.5, receding at 2 c gives 1 / 3, approaching at 2 c gives 1024; a listener
// receding at 2 c gives (c - 2c) / c = -1.
TEST(Sound3D, DopplerKeepsOnlyItsDenominatorAboveZero) {
  const float c = hxSndSpeedOfSound;
  struct Case {
    const char* name;
    float emitterZ, listenerZ;  // velocities along z; the emitter sits at +z
    float factor;
  };
  const Case cases[] = {
      {"emitter approaching at 0.6 c", -0.6f * c, 0, 2.5f},
      {"emitter receding at 2 c", 2 * c, 0, 1.0f / 3.0f},
      {"emitter approaching at 2 c", -2 * c, 0, 1024.0f},
      {"listener receding at 2 c", 0, -2 * c, -1.0f},
  };
  Spatial s;
  for (const Case& k : cases) {
    s.emitter.velocity = {0, 0, k.emitterZ};
    s.listener.velocity = {0, 0, k.listenerZ};
    ASSERT_EQ(s.run({0, 0, 10}), hxSndOk);
    // A tolerance relative to the factor, since the factors range from -1 to 1,024.
    EXPECT_NEAR(s.dsp.dopplerFactor, k.factor, std::fabs(k.factor) * 1e-5f) << k.name;
  }
}

TEST(Sound3D, RefusedCalculationsWriteNothing) {
  Spatial s;
  s.matrix[0] = s.matrix[1] = 7.0f;
  s.dsp.dopplerFactor = 7.0f;
  const hxSndCone badCone{2.0f, 1.0f, 1.0f, 0.0f};
  struct Case {
    const char* name;
    void (*change)(Spatial&);
  };
  const Case cases[] = {
      {"nan front", [](Spatial& t) { t.emitter.front.x = NAN; }},
      {"zero scaler", [](Spatial& t) { t.emitter.curveDistanceScaler = 0.0f; }},
      {"negative doppler", [](Spatial& t) { t.emitter.dopplerScaler = -1.0f; }},
      {"3 channels", [](Spatial& t) { t.emitter.channelCount = 3, t.dsp.srcChannelCount = 3; }},
      {"count mismatch", [](Spatial& t) { t.dsp.srcChannelCount = 2; }},
      {"1 destination", [](Spatial& t) { t.dsp.dstChannelCount = 1; }},
      {"no matrix", [](Spatial& t) { t.dsp.matrix = nullptr; }},
      {"inf listener", [](Spatial& t) { t.listener.velocity.y = INFINITY; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Spatial for each case, with 7 written into the outputs so the test can see they are
    // left untouched.
    Spatial t;
    t.matrix[0] = t.matrix[1] = 7.0f;
    t.dsp.dopplerFactor = 7.0f;
    c.change(t);
    EXPECT_EQ(t.run({1, 2, 3}), hxSndErrorInvalidArg);
    EXPECT_EQ(t.matrix[0], 7.0f);
    EXPECT_EQ(t.matrix[1], 7.0f);
    EXPECT_EQ(t.dsp.dopplerFactor, 7.0f);
  }
  // An inner angle of 2 above an outer angle of 1 is refused.
  s.emitter.cone = &badCone;
  EXPECT_EQ(s.run({1, 2, 3}), hxSndErrorInvalidArg);
  // A flag value of 0x2 alone is refused, as is a channel mask of 0x7 for initialising.
  EXPECT_EQ(hxSnd3DCalculate(&s.instance, &s.listener, &s.emitter, 0x2, &s.dsp), hxSndErrorInvalidArg);
  EXPECT_EQ(hxSnd3DInitialize(0x7, hxSndSpeedOfSound, &s.instance), hxSndErrorInvalidArg);
}

// ---------------------------------------------------------------------------------------------
// Threaded sinks

namespace {

struct ThreadedEngine {
  hxSndEngine* engine = nullptr;
  hxSndVoice* master = nullptr;
  explicit ThreadedEngine(hxSndSinkKind kind) {
    // Names SDL's dummy audio driver for the device sink and gives no file path.
    hxSndSinkConfig config{kind, 48000, "dummy", nullptr};
    hxSndSetSink(&config);
    EXPECT_EQ(hxSndCreateEngine(&engine), hxSndOk);
    EXPECT_EQ(hxSndInitialize(engine), hxSndOk);
    // The engine is not started here; each test starts it after queuing its voice.
    EXPECT_EQ(hxSndCreateMasteringVoice(engine, &master, 0, 0), hxSndOk);
  }
  ~ThreadedEngine() {
    hxSndReleaseEngine(engine);
    hxSndSetSink(nullptr);
  }
  // A started voice playing data (which must outlive it) once, heard by r.
  hxSndVoice* play(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data, Recorder* r) {
    hxSndVoice* v = nullptr;
    EXPECT_EQ(hxSndCreateSourceVoice(engine, &v, format.data(), uint32_t(format.size()), 0, 2.0f, r, nullptr), hxSndOk);
    hxSndBuffer b = bufferOf(data);
    EXPECT_EQ(hxSndSubmitSourceBuffer(v, &b), hxSndOk);
    EXPECT_EQ(hxSndStart(v), hxSndOk);
    return v;
  }
};

// Atomic because testClock is read on the mixer thread while the test thread sets it.
std::atomic<uint64_t> gTestClock{0};
uint64_t testClock(void*) { return gTestClock.load(); }

}  // namespace

TEST(SoundEngine, SdlDeviceWithTheDummyDriverPlaysABuffer) {
  ThreadedEngine t(hxSndSinkDevice);
  // The device opened, so the sink stayed a device.
  ASSERT_EQ(hxSndEngineSink(t.engine), hxSndSinkDevice);
  // 1,100 frames at 22,050 Hz is about 50 ms of sound.
  const std::vector<uint8_t> format = pcmFormat(1, 22050, 16), data = pcm16(std::vector<int16_t>(1100, 3000));
  Recorder r;
  hxSndVoice* v = t.play(format, data, &r);
  ASSERT_EQ(hxSndStartEngine(t.engine), hxSndOk);
  waitUntil("the voice's stream end", [&] { return r.streamEnds.load() == 1; });
  EXPECT_EQ(r.bufferEnds, 1);
  ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
}

// A stack overflow in a voice's callback is reported as in any other thread of the game: the
// thread that mixes has a signal stack under either sink, SDL's audio thread too (SDL starts its
// threads without one).
TEST(SoundEngine, VoicesAreCalledBackOnAThreadWithASignalStack) {
  struct StackWatch : Recorder {
    std::atomic<bool> signalStack{false};
    void onStreamEnd() override {
      stack_t now = {};
      // sigaltstack with a null new stack only reads the current one. SS_DISABLE clear means this
      // thread has a signal stack installed.
      signalStack = sigaltstack(nullptr, &now) == 0 && !(now.ss_flags & SS_DISABLE);
      Recorder::onStreamEnd();
    }
  };
  const std::vector<uint8_t> format = pcmFormat(1, 48000, 16), data = pcm16(std::vector<int16_t>(480, 100));
  for (hxSndSinkKind kind : {hxSndSinkDevice, hxSndSinkNull}) {
    SCOPED_TRACE(kind);
    ThreadedEngine t(kind);
    ASSERT_EQ(hxSndEngineSink(t.engine), kind);
    StackWatch w;
    hxSndVoice* v = t.play(format, data, &w);
    ASSERT_EQ(hxSndStartEngine(t.engine), hxSndOk);
    waitUntil("the voice's stream end", [&] { return w.streamEnds.load() == 1; });
    EXPECT_TRUE(w.signalStack);
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }
}

TEST(SoundEngine, NullSinkKeepsTimeWhenTheDeviceDoesNotOpen) {
  std::vector<std::string> notes;
  // Static so the capture-less lambda, passed as a plain function pointer, can still reach it from
  // the mixer's thread.
  static std::mutex notesLock;
  hxSndSetLog(
      [](void* user, const char* m) {
        std::lock_guard<std::mutex> l(notesLock);
        static_cast<std::vector<std::string>*>(user)->push_back(m);
      },
      &notes);
  gTestClock = 1000;
  // The OS counter now reads gTestClock. By the numbers below it counts nanoseconds: 50,000,000 is
  // 50 ms, which is 2,400 frames at 48,000 Hz.
  hxOsSetCounterSource(testClock, nullptr);
  // Opening the device fails once, so the engine falls back to the null sink with one note.
  hxSndInjectFault(hxSndFaultOpenDevice, 1);
  {
    ThreadedEngine t(hxSndSinkDevice);
    EXPECT_EQ(hxSndEngineSink(t.engine), hxSndSinkNull);
    {
      std::lock_guard<std::mutex> l(notesLock);
      EXPECT_EQ(notes.size(), 1u);
    }
    // 100 ms of sound.
    const std::vector<uint8_t> format = pcmFormat(1, 48000, 16), data = pcm16(std::vector<int16_t>(4800, 100));
    Recorder r;
    hxSndVoice* v = t.play(format, data, &r);
    ASSERT_EQ(hxSndStartEngine(t.engine), hxSndOk);
    // Half way: the mixer has done exactly what the clock allows, and the sound goes on.
    gTestClock = 1000 + 50000000;
    // Exactly 2,400 frames: the mixer never runs ahead of the clock.
    waitUntil("the mixer to catch up with the clock", [&] { return hxSndFramesMixed(t.engine) == 2400; });
    EXPECT_EQ(r.streamEnds, 0);
    EXPECT_EQ(r.bufferEnds, 0);
    gTestClock = 1000 + 101000000;
    waitUntil("the voice's stream end", [&] { return r.streamEnds.load() == 1; });
    EXPECT_EQ(r.bufferEnds, 1);
    // 101 ms is 4,848 frames: the 4,800 of the buffer and 48 of silence after it.
    EXPECT_EQ(hxSndFramesMixed(t.engine), 4848u);
    ASSERT_EQ(hxSndDestroyVoice(v), hxSndOk);
  }
  // The counter is restored only after the engine has been released inside the block above.
  hxOsSetCounterSource(nullptr, nullptr);
  hxSndSetLog(nullptr, nullptr);
}

TEST(SoundEngine, VoicesDestroyedWhileTheirCallbacksRun) {
  // A callback that fails the test when it runs after its voice was destroyed. The records stay
  // alive to the end, so a late call is seen in every build (the sanitizer builds also watch
  // the voices' own memory).
  struct Watch final : hxSndVoiceCallback {
    std::atomic<bool> destroyed{false};
    std::atomic<int>* late;
    std::atomic<int>* heard;
    void hear() {
      ++*heard;
      if (destroyed.load()) ++*late;
    }
    void onPassStart(uint32_t) override { hear(); }
    void onPassEnd() override { hear(); }
    void onStreamEnd() override { hear(); }
    void onBufferStart(void*) override { hear(); }
    void onBufferEnd(void*) override { hear(); }
    void onLoopEnd(void*) override { hear(); }
    void onVoiceError(void*, hxSndResult) override { hear(); }
  };
  const std::vector<uint8_t> format = pcmFormat(2, 44100, 16), data = pcm16(std::vector<int16_t>(128, 700));
  for (hxSndSinkKind kind : {hxSndSinkDevice, hxSndSinkNull}) {
    SCOPED_TRACE(kind);
    std::atomic<int> late{0}, heard{0};
    std::vector<std::unique_ptr<Watch>> watches;
    {
      ThreadedEngine t(kind);
      hxSndVoice* submix = nullptr;
      ASSERT_EQ(hxSndCreateSubmixVoice(t.engine, &submix, 2, 44100, nullptr), hxSndOk);
      hxSndSend send{0, submix};
      hxSndSends sends{1, &send};
      ASSERT_EQ(hxSndStartEngine(t.engine), hxSndOk);
      // At least 20 rounds, and up to 200 until 50 callbacks have been heard.
      for (int round = 0; round < 200 && (round < 20 || heard.load() < 50); ++round) {
        hxSndVoice* voices[8];
        for (int k = 0; k < 8; ++k) {
          watches.push_back(std::make_unique<Watch>());
          watches.back()->late = &late;
          watches.back()->heard = &heard;
          ASSERT_EQ(hxSndCreateSourceVoice(t.engine, &voices[k], format.data(), 18, 0, 2.0f, watches.back().get(),
                                           &sends),
                    hxSndOk);
          // Odd voices loop forever, while even ones play their three buffers once.
          hxSndBuffer b = bufferOf(data, hxSndEndOfStream, k % 2 ? hxSndLoopInfinite : 0);
          for (int n = 0; n < 3; ++n) ASSERT_EQ(hxSndSubmitSourceBuffer(voices[k], &b), hxSndOk);
          ASSERT_EQ(hxSndStart(voices[k]), hxSndOk);
        }
        // The mixer has begun calling the round's voices back (the voices before are destroyed):
        // the destroys below meet it doing so.
        const int before = heard.load();
        waitUntil("the mixer to call back one of the round's voices", [&] { return heard.load() > before; });
        for (int k = 0; k < 8; ++k) {
          // Every third voice is flushed first, leaving buffer ends pending when it is destroyed.
          if (k % 3 == 0) hxSndFlushSourceBuffers(voices[k]);
          ASSERT_EQ(hxSndDestroyVoice(voices[k]), hxSndOk);
          // Set only after the destroy returns; any callback for this voice after that point
          // counts as late.
          watches[watches.size() - 8 + size_t(k)]->destroyed = true;
        }
      }
      // The submix is destroyed last, after all the voices that sent to it are gone.
      ASSERT_EQ(hxSndDestroyVoice(submix), hxSndOk);
    }
    EXPECT_EQ(late.load(), 0);
    EXPECT_GT(heard.load(), 0);
  }
}
