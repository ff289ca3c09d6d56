/*
 * Drives the audio backend's command handlers through the AudioTest fixture and checks the result
 * in the recorded device calls and in the voice and buffer records. Tests build sounds and
 * emitters, queue handler commands and flush them, then parse the call log with helpers such as
 * ratios and chunks, or render frames so that device callbacks run. AudioBackendTest covers submix
 * routing, cones, Doppler, z negation, command order within a batch and the end flag.
 * AudioStreamTest adds streamed music over a fixed ADPCM format. AudioSilentTest covers failed
 * start-ups and refused voices, which fall back to the shared inert voice.
 */
#include "tests/audio/audio_fixture.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265f;

class AudioBackendTest : public AudioTest {
 protected:
  // Starts the backend for every test of this fixture, so the submixes it creates are in the call
  // log before any test body runs.
  void SetUp() override {
    AudioTest::SetUp();
    start();
  }
  hxAudioVoice* voiceOf(hxAudioEmitter* emitter) { return emitter->voice.load(); }
  hxAudioBuffer* bufferOf(hxAudioSound* sound) { return sound->buffer.load(); }
  // The ratios the device was given, in order.
  static std::vector<float> ratios() {
    std::vector<float> found;
    for (const std::string& line : callsStartingWith("setFrequencyRatio(")) {
      float ratio = 0.0f;
      // The ratio is read after the first comma of the logged call. A line that does not parse
      // leaves 0.0f, which then fails the comparison instead of being skipped.
      std::sscanf(line.c_str() + line.find(',') + 1, "%f", &ratio);
      found.push_back(ratio);
    }
    return found;
  }
};

// Rate classes 11,025, 22,050, 44,100 and 44,800 Hz, each with groups 0, 1 and 2 in turn; a
// source of a rate of its own class goes to that class's submix of its group, any other to 44,800.
TEST_F(AudioBackendTest, SourcesGoToTheSubmixOfTheirRateClassAndGroup) {
  const std::vector<std::string> submixes = callsStartingWith("createSubmixVoice(");
  // Four rate classes times three groups gives 12 submixes, created class by class.
  ASSERT_EQ(submixes.size(), 12u);
  const char* rates[] = {"11025", "22050", "44100", "44800"};
  for (uint32_t i = 0; i < 12; ++i)
    EXPECT_EQ(submixes[i].rfind(std::string("createSubmixVoice(2,") + rates[i / 3] + ",", 0), 0u) << submixes[i];
  struct Case {
    uint32_t rate, group, rateClass;
  };
  // 48,000 and 8,000 Hz match no class and expect class 3. The submix index is rateClass × 3 +
  // group; for example, {8000, 2, 3} maps to submix 11 and {11025, 1, 0} to submix 1.
  const Case cases[] = {{48000, 1, 3}, {11025, 1, 0}, {11025, 2, 0}, {44100, 0, 2}, {22050, 1, 1}, {8000, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The log is cleared on each pass so that exactly one createSourceVoice is found for this
    // case's emitter.
    hxSndClearCallLog();
    hxAudioSound* sound = makeSound(1, c.rate, 64);
    hxAudioEmitter* emitter = makeEmitter(sound, c.group);
    audio->flush();
    const std::vector<std::string> made = callsStartingWith("createSourceVoice(");
    ASSERT_EQ(made.size(), 1u);
    const std::string submix = AudioTest::voiceOf(submixes[c.rateClass * 3 + c.group]);
    // The source's create call must end with this submix as its send target and a result of 0.
    EXPECT_NE(made[0].find("," + submix + ") = 0"), std::string::npos) << made[0] << " sends to " << submix;
    EXPECT_EQ(bufferOf(sound)->rateClass, c.rateClass);
    destroyEmitter(emitter);
    audio->destroySound(sound);
  }
  audio->flush();
}

TEST_F(AudioBackendTest, ConeOnlyBelowAFullTurnAndAzimuthsOnlyForStereo) {
  struct Case {
    uint32_t channels;
    float inner, outer;
    bool cone;
  };
  // 7.0 is more than a full turn (2π is about 6.28), so it gets no cone, just like
  // hxAudioNoConeAngle. The π and 1.5π pair gets a cone for both mono and stereo sources.
  const Case cases[] = {{1, hxAudioNoConeAngle, hxAudioNoConeAngle, false},
                        {1, 7.0f, 7.0f, false},
                        {1, kPi, 1.5f * kPi, true},
                        {2, kPi, 1.5f * kPi, true},
                        {2, hxAudioNoConeAngle, hxAudioNoConeAngle, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, inner " << c.inner);
    hxAudioSound* sound = makeSound(c.channels, 22050, 64, false, c.inner, c.outer, 3.0f);
    hxAudioEmitter* emitter = makeEmitter(sound, 1);
    audio->flush();
    hxAudioBuffer* buffer = bufferOf(sound);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->cone != nullptr, c.cone);
    if (c.cone) {
      EXPECT_EQ(buffer->cone->innerAngle, c.inner);
      EXPECT_EQ(buffer->cone->outerAngle, c.outer);
      // A cone keeps full volume inside the inner angle and falls to silence outside the outer
      // angle.
      EXPECT_EQ(buffer->cone->innerVolume, 1.0f);
      EXPECT_EQ(buffer->cone->outerVolume, 0.0f);
    }
    hxAudioVoice* voice = voiceOf(emitter);
    ASSERT_NE(voice, &hxAudioInertVoice);
    // The voice points at the buffer's cone record; it does not hold its own copy. It is null
    // whenever the buffer has none.
    EXPECT_EQ(voice->emitter.cone, buffer->cone);
    EXPECT_EQ(voice->emitter.curveDistanceScaler, 3.0f);
    EXPECT_EQ(voice->emitter.channelCount, c.channels);
    if (c.channels == 1) {
      // Mono sources leave the azimuth table unset. Stereo sources get two entries, both 0.
      EXPECT_EQ(voice->emitter.channelAzimuths, nullptr);
    } else {
      ASSERT_NE(voice->emitter.channelAzimuths, nullptr);
      EXPECT_EQ(voice->emitter.channelAzimuths[0], 0.0f);
      EXPECT_EQ(voice->emitter.channelAzimuths[1], 0.0f);
    }
    destroyEmitter(emitter);
    audio->destroySound(sound);
    audio->flush();
  }
}

// An emitter rushing at a still listener: group 0 keeps its pitch, group 1 gets the Doppler
// factor in its ratio, and a later pitch is multiplied by the last factor.
TEST_F(AudioBackendTest, DopplerOnlyOutsideGroupZeroAndALaterPitchKeepsTheLastFactor) {
  // The listener sits at the origin facing -z, with no velocity.
  queue(hxAudioBackend::setListener, hxAudioSetListenerArgs{{0, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}});
  for (uint32_t group : {0u, 1u}) {
    SCOPED_TRACE(group);
    hxAudioSound* sound = makeSound(1, 22050, 64, true);
    hxAudioEmitter* emitter = makeEmitter(sound, group);
    audio->flush();
    hxSndClearCallLog();
    // The emitter sits 10 units along -z from the listener and moves at 100 units along +z,
    // straight toward it. Group 1 should therefore raise its pitch.
    queue(hxAudioBackend::update3D, hxAudioUpdate3DArgs{{0, 0, -10}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}, &emitter->voice});
    queue(hxAudioBackend::setPitch, hxAudioVoiceValueArgs{&emitter->voice, 1.5f});
    audio->flush();
    // Group 0 must keep a factor of exactly 1. In group 1, an approach at this speed is expected
    // to give a factor above 1.2.
    const float doppler = voiceOf(emitter)->lastDoppler;
    if (group == 0) EXPECT_EQ(doppler, 1.0f);
    else EXPECT_GT(doppler, 1.2f) << "approaching raises the pitch";
    const std::vector<float> given = ratios();
    // The first ratio comes from update3D and the second from setPitch. The second is the new
    // pitch times the last Doppler factor: 1.5 × doppler.
    ASSERT_EQ(given.size(), 2u);
    EXPECT_NEAR(given[0], doppler, 1e-5f);  // the log prints six digits
    EXPECT_NEAR(given[1], 1.5f * doppler, 1e-5f);
    // The stored pitch excludes the Doppler factor, so a later update can reapply a new one.
    EXPECT_EQ(voiceOf(emitter)->pitch, 1.5f);
    destroyEmitter(emitter);
    audio->destroySound(sound);
  }
  audio->flush();
}

// The 3D placement reaches the device with z negated: a source on the game's right of a listener
// facing -z is heard on the right.
TEST_F(AudioBackendTest, PlacementNegatesZ) {
  queue(hxAudioBackend::setListener, hxAudioSetListenerArgs{{0, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}});
  hxAudioSound* sound = makeSound(1, 22050, 64, true);
  hxAudioEmitter* emitter = makeEmitter(sound, 1);
  // From a listener facing -z with y up, the point (5, 0, -5) lies ahead and to the right.
  queue(hxAudioBackend::update3D, hxAudioUpdate3DArgs{{5, 0, -5}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, &emitter->voice});
  audio->flush();
  // Both the listener's front and the emitter's position arrive at the device with z sign-flipped:
  // -1 becomes 1 and -5 becomes 5.
  EXPECT_EQ(audio->mixer->listener.front.z, 1.0f);
  EXPECT_EQ(voiceOf(emitter)->emitter.position.z, 5.0f);
  const std::vector<std::string> matrix = callsStartingWith("setOutputMatrix(");
  ASSERT_EQ(matrix.size(), 1u);
  float left = 0, right = 0;
  // The first two values of the logged matrix are read as the left and right gains of the mono
  // source.
  std::sscanf(matrix[0].c_str() + matrix[0].find('[') + 1, "%f,%f", &left, &right);
  EXPECT_GT(right, left) << matrix[0];
}

// A start, volume and 3D command after the create-voice command of the same batch act on the
// new voice.
TEST_F(AudioBackendTest, CommandsAfterTheCreateVoiceInOneBatchActOnTheNewVoice) {
  // 4,096 looping frames make sure the 256 rendered frames below are not silent.
  hxAudioSound* sound = makeSound(1, 22050, 4096, true);
  hxAudioEmitter* emitter = makeEmitter(sound, 1);
  // These three commands share a batch with the create-voice command that makeEmitter queued, so
  // they can only reach the device if the handlers run in queue order.
  queue(hxAudioBackend::update3D, hxAudioUpdate3DArgs{{0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, &emitter->voice});
  queue(hxAudioBackend::setVolume, hxAudioVoiceValueArgs{&emitter->voice, 0.5f});
  queue(hxAudioBackend::start, hxAudioVoiceArgs{&emitter->voice});
  audio->flush();
  const std::string source = AudioTest::voiceOf(callsStartingWith("createSourceVoice(")[0]);
  EXPECT_EQ(callsStartingWith("setOutputMatrix(" + source).size(), 1u);
  EXPECT_EQ(callsStartingWith("setVolume(" + source + ",0.5) = 0").size(), 1u);
  EXPECT_EQ(callsStartingWith("start(" + source + ") = 0").size(), 1u);
  EXPECT_GT(peak(render(256)), 0.0f);
}

TEST_F(AudioBackendTest, EndedIsSetOnceANonLoopingSoundWithTheEndCallbackHasPlayedOut) {
  struct Case {
    bool loop;
    uint32_t flags;
    uint32_t ended;
  };
  // Only a non-looping sound whose emitter asks for the end callback sets ended. Looping, having
  // no flags, or having only the transient flag leaves it at 0.
  const Case cases[] = {{false, hxAudioEmitterFlagEndCallback, 1}, {true, hxAudioEmitterFlagEndCallback, 0},
                        {false, 0, 0}, {false, hxAudioEmitterFlagTransient, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " flags " << c.flags);
    hxAudioSound* sound = makeSound(1, 22050, 64, c.loop);
    hxAudioEmitter* emitter = makeEmitter(sound, 1, c.flags);
    queue(hxAudioBackend::start, hxAudioVoiceArgs{&emitter->voice});
    audio->flush();
    EXPECT_EQ(voiceOf(emitter)->ended.load(), 0u);
    EXPECT_EQ(voiceOf(emitter)->callback != nullptr, (c.flags & hxAudioEmitterFlagEndCallback) != 0);
    // 1,024 frames are well past the 64-frame sound, so a non-looping voice has played out by now.
    render(1024);
    EXPECT_EQ(voiceOf(emitter)->ended.load(), c.ended);
    destroyEmitter(emitter);
    audio->destroySound(sound);
    audio->flush();
  }
}

// ---- music

// A mono MS-ADPCM format with a block alignment of 1,024 bytes.
std::vector<uint8_t> adpcmFormat() {
  // Fields are written little-endian at the usual format-header offsets. Offsets 2 and 12 hold the
  // channel count and the block alignment, as the refusal test's edits and the logged
  // createSourceVoice values show.
  std::vector<uint8_t> f(hxAudioStreamFormatBytes);
  auto put16 = [&](size_t at, int v) {
    f[at] = uint8_t(v);
    // The shift goes through uint32_t so negative coefficients split cleanly into bytes. For
    // example, -256 becomes the bytes 0x00 and 0xFF.
    f[at + 1] = uint8_t(uint32_t(v) >> 8);
  };
  put16(0, 2);
  put16(2, 1);
  put16(4, 22050);
  put16(8, 11155);
  put16(12, 1024);
  put16(14, 4);
  put16(16, 32);
  // Samples per block come from the block alignment: (1024 − 7) × 2 + 2 = 2036.
  put16(18, (1024 - 7) * 2 + 2);
  put16(20, 7);
  const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  for (int i = 0; i < 7; ++i) {
    put16(22 + 4 * i, coefficients[i][0]);
    put16(24 + 4 * i, coefficients[i][1]);
  }
  return f;
}

class AudioStreamTest : public AudioBackendTest {
 protected:
  // A stream of 100,000 bytes and one instance of it, their create commands queued.
  void makeMusic(uint32_t loop) {
    // The records are zeroed heap allocations. The backend fills their atomic buffer and voice
    // fields when the queued create commands run on flush.
    stream = static_cast<hxAudioStream*>(hxAlloc(&audio->heap, sizeof(hxAudioStream)));
    std::memset(static_cast<void*>(stream), 0, sizeof(hxAudioStream));
    instance = static_cast<hxAudioStreamInstance*>(hxAlloc(&audio->heap, sizeof(hxAudioStreamInstance)));
    std::memset(static_cast<void*>(instance), 0, sizeof(hxAudioStreamInstance));
    instance->stream = stream;
    queue(hxAudioBackend::createStream, hxAudioCreateStreamArgs{data.data(), data.size(), format.data(), &stream->buffer});
    queue(hxAudioBackend::createStreamVoice, hxAudioCreateStreamVoiceArgs{&stream->buffer, loop, &instance->voice});
  }
  void releaseMusic() {
    // The voice is destroyed before the stream it reads. The records are only deferred here, and
    // the flush frees them after their commands have run.
    queue(hxAudioBackend::destroyStreamVoice, hxAudioStreamVoiceArgs{&instance->voice});
    audio->deferStreamInstance(instance);
    queue(hxAudioBackend::destroyStream, hxAudioDestroyStreamArgs{&stream->buffer});
    // The data and format belong to the test.
    stream->data = nullptr;
    stream->format = nullptr;
    audio->deferStream(stream);
    audio->flush();
    // No stream or instance record may outlive the flush that ran its destroy commands.
    EXPECT_EQ(audio->deferredStreams.size + audio->deferredStreamInstances.size, 0u);
  }
  // The chunks submitted since the log was cleared: "flags bytes".
  static std::vector<std::string> chunks() {
    std::vector<std::string> found;
    for (const std::string& line : callsStartingWith("submitSourceBuffer(")) {
      const size_t flags = line.find("flags=");
      const size_t play = line.find(",play=");
      // The text kept is from "flags=" up to ",play=", giving the "flags=...,bytes=..." form that
      // kFirstChunks lists.
      found.push_back(line.substr(flags, play - flags));
    }
    return found;
  }

  std::vector<uint8_t> format = adpcmFormat();
  std::vector<uint8_t> data = std::vector<uint8_t>(100000);
  hxAudioStream* stream = nullptr;
  hxAudioStreamInstance* instance = nullptr;
};

// The chunks a stream of 100,000 bytes in blocks of 1,024 queues first: three, wrapping, when it
// loops; two, the last marked as the end, when it does not.
struct FirstChunks {
  uint32_t loop;
  std::vector<std::string> chunks;
};
// 65,536 bytes is 64 blocks, and 65,536 + 34,464 = 100,000 covers the whole stream. When looping,
// the third chunk wraps back to offset 0. When not looping, 0x40 marks the second chunk as the
// end.
const FirstChunks kFirstChunks[] = {
    {1, {"flags=0x0,bytes=65536", "flags=0x0,bytes=34464", "flags=0x0,bytes=65536"}},
    {0, {"flags=0x0,bytes=65536", "flags=0x40,bytes=34464"}},
};

TEST_F(AudioStreamTest, ChunksAreWholeBlocksOfAtMost64KiBThreeQueuedWrappingWhenLooping) {
  for (const FirstChunks& c : kFirstChunks) {
    SCOPED_TRACE(c.loop);
    hxSndClearCallLog();
    makeMusic(c.loop);
    queue(hxAudioBackend::refillStream, hxAudioStreamVoiceArgs{&instance->voice});  // nothing more to queue
    audio->flush();
    EXPECT_EQ(chunks(), c.chunks);
    EXPECT_NE(callsStartingWith("createSourceVoice(tag=2,ch=1,rate=22050,bits=4,align=1024,flags=0x2,max=2,callback,")
                  .size(),
              0u)
        << "no-pitch music voice with its callback";
    hxAudioStreamVoice* voice = instance->voice.load();
    // Each submitted chunk counts as queued until the device reports that its buffer has ended.
    EXPECT_EQ(voice->queued.load(), uint32_t(c.chunks.size()));
    EXPECT_EQ(voice->endSubmitted, c.loop ? 0u : 1u);
    releaseMusic();
  }
}

// A looping stream stopped in its second pass, and one that had submitted its end, both start
// again from their first chunk.
TEST_F(AudioStreamTest, StopAndRestartPlaysFromTheBeginning) {
  for (const FirstChunks& c : kFirstChunks) {
    SCOPED_TRACE(c.loop);
    makeMusic(c.loop);
    queue(hxAudioBackend::startStream, hxAudioStreamVoiceArgs{&instance->voice});
    audio->flush();
    render(512);
    hxAudioStreamVoice* voice = instance->voice.load();
    // A looping stream has wrapped and queued its first chunk again, so its next read offset is
    // 65,536. The non-looping stream has submitted its end and stands at 0.
    EXPECT_EQ(voice->position, c.loop ? 65536u : 0u);
    queue(hxAudioBackend::stopStream, hxAudioStreamVoiceArgs{&instance->voice});
    audio->flush();
    EXPECT_EQ(voice->position, 0u);
    render(1);  // the flushed chunks' buffer ends
    // Stopping flushes the queued buffers. Their end callbacks, run by the render, bring the count
    // back to 0.
    EXPECT_EQ(voice->queued.load(), 0u);
    hxSndClearCallLog();
    queue(hxAudioBackend::startStream, hxAudioStreamVoiceArgs{&instance->voice});
    queue(hxAudioBackend::refillStream, hxAudioStreamVoiceArgs{&instance->voice});
    audio->flush();
    // A restart queues exactly the chunks that a fresh stream queues, so no read offset survives
    // the stop.
    EXPECT_EQ(chunks(), c.chunks);
    releaseMusic();
  }
}

TEST_F(AudioStreamTest, StreamsOfMoreThanTwoChannelsOrNoBlocksAreRefused) {
  struct Case {
    uint32_t channels, blockAlign;
  };
  for (const Case c : {Case{6, 1024}, Case{1, 0}}) {
    // format is a fixture member, so each case rewrites both channels and alignment. The second
    // case must restore channels to 1 after the first set 6.
    format[2] = uint8_t(c.channels);
    format[12] = uint8_t(c.blockAlign);
    format[13] = uint8_t(c.blockAlign >> 8);
    makeMusic(1);
    audio->flush();
    // A refused stream leaves both handles null, and releaseMusic must still accept them.
    EXPECT_EQ(stream->buffer.load(), nullptr);
    EXPECT_EQ(instance->voice.load(), nullptr);
    releaseMusic();
  }
  EXPECT_TRUE(log.contains("refused"));
}

// ---- no device, no voice

// With no engine every handler does nothing but the create-voice one, which writes the inert
// voice: it counts as ended, start, volume, pitch and 3D leave it alone, and destroying it
// clears the field and frees nothing.
class AudioSilentTest : public AudioTest {};

TEST_F(AudioSilentTest, FailedDeviceStartRunsSilentWithInertVoices) {
  const hxSndFault faults[] = {hxSndFaultCreateEngine, hxSndFaultInitialize, hxSndFault3DInitialize,
                               hxSndFaultCreateMasteringVoice, hxSndFaultStartEngine};
  for (hxSndFault fault : faults) {
    SCOPED_TRACE(fault);
    // Each fault gets a fresh log, so the "silent" check only sees this pass's start-up.
    log.clear();
    hxSndInjectFault(fault, 1);
    start();
    // The fault is cleared right after start so that it cannot affect the commands that follow.
    hxSndClearFaults();
    EXPECT_EQ(engine(), nullptr);
    EXPECT_TRUE(log.contains("silent"));
    EXPECT_EQ(hxSndLiveVoiceCount(), 0u);
    hxSndClearCallLog();
    hxAudioSound* sound = makeSound(1, 22050, 64);
    // Both flags are set so that the end-callback and transient paths are also exercised on the
    // inert voice.
    hxAudioEmitter* emitter = makeEmitter(sound, 1, hxAudioEmitterFlagEndCallback | hxAudioEmitterFlagTransient);
    queue(hxAudioBackend::setListener, hxAudioSetListenerArgs{{0, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}});
    queue(hxAudioBackend::setMasterVolume, hxAudioSetMasterVolumeArgs{0.5f});
    queue(hxAudioBackend::start, hxAudioVoiceArgs{&emitter->voice});
    queue(hxAudioBackend::setVolume, hxAudioVoiceValueArgs{&emitter->voice, 0.5f});
    queue(hxAudioBackend::setPitch, hxAudioVoiceValueArgs{&emitter->voice, 1.5f});
    queue(hxAudioBackend::update3D, hxAudioUpdate3DArgs{{0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, &emitter->voice});
    audio->flush();
    EXPECT_EQ(sound->buffer.load(), nullptr);
    EXPECT_EQ(emitter->voice.load(), &hxAudioInertVoice);
    // ended reads 1 even though nothing played, and pitch stays 1.0 after the queued setPitch of
    // 1.5.
    EXPECT_EQ(hxAudioInertVoice.ended.load(), 1u);
    EXPECT_EQ(hxAudioInertVoice.pitch, 1.0f);
    EXPECT_EQ(calls().size(), 0u) << hxSndCallLog();
    destroyEmitter(emitter);
    audio->destroySound(sound);
    audio->flush();
    EXPECT_EQ(audio->deferredEmitters.size + audio->deferredSounds.size, 0u);
    // The backend is shut down and started is cleared to match, because the next pass calls
    // start() with another fault.
    audio->shutdown();
    started = false;
  }
}

// A refused source voice, a submix group that does not exist and a sound of more than two
// channels all leave the emitter with the inert voice on a working device.
TEST_F(AudioSilentTest, EmittersWithoutAVoiceGetTheInertVoice) {
  start();
  struct Case {
    const char* name;
    bool refuse;
    uint32_t group, channels;
  };
  // Each case refuses a voice on a different path: the device refuses the create call, group 3 has
  // no submix, or the sound has six channels.
  const Case cases[] = {{"refused", true, 1, 1}, {"group 3", false, 3, 1}, {"6 channels", false, 1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The voice count is taken before the case so that each of the three refusals can be checked
    // to create no voice on the device.
    const uint32_t live = hxSndLiveVoiceCount();
    if (c.refuse) hxSndInjectFault(hxSndFaultCreateSourceVoice, 1);
    hxAudioSound* sound = makeSound(c.channels, 22050, 64);
    hxAudioEmitter* emitter = makeEmitter(sound, c.group);
    audio->flush();
    hxSndClearCallLog();
    queue(hxAudioBackend::start, hxAudioVoiceArgs{&emitter->voice});
    queue(hxAudioBackend::setVolume, hxAudioVoiceValueArgs{&emitter->voice, 0.5f});
    queue(hxAudioBackend::update3D, hxAudioUpdate3DArgs{{0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, &emitter->voice});
    audio->flush();
    EXPECT_EQ(emitter->voice.load(), &hxAudioInertVoice);
    EXPECT_EQ(calls().size(), 0u) << hxSndCallLog();
    EXPECT_EQ(hxSndLiveVoiceCount(), live);
    destroyEmitter(emitter);
    audio->destroySound(sound);
    audio->flush();
    EXPECT_EQ(audio->deferredEmitters.size + audio->deferredSounds.size, 0u);
    // Clears the refusal fault in case the create call did not consume it.
    hxSndClearFaults();
  }
}

}  // namespace
