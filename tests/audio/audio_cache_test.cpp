// The sound and music caches: keys, sharing, release, parking, the readers' refusals and the
// music instance protocol, checked in the queued commands.
#include "engine/audio/audio_emitter_set.h"
#include "engine/core/hash.h"
#include "tools/content/audio_files.h"
#include "tests/audio/audio_fixture.h"

namespace {

// Flushing in SetUp leaves the batch empty, so tests can read audio->batch directly. For example,
// batch[0] is then the first command queued by the test itself.
class AudioCacheTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    start();
    audio->flush();  // start-up's own commands, if any
  }
  // Writes the file below the "engine" drive and gives its virtual path.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(dir.write("engine/" + name, bytes));
    return "engine/" + name;
  }
  // The default parameters are a distance scale of 1, no cone and no flags.
  hxAudioSound* load(const std::string& path, hxAudioSoundParams params = {1.0f, hxAudioNoConeAngle,
                                                                            hxAudioNoConeAngle, 0}) {
    return audio->loadSound(path.c_str(), params);
  }
  // The queued commands' handlers, in order.
  std::vector<hxAudioHandler> queued() const {
    std::vector<hxAudioHandler> out;
    for (const hxAudioCommand& c : audio->batch) out.push_back(c.handler);
    return out;
  }
  uint64_t countQueued(hxAudioHandler handler) const {
    uint64_t n = 0;
    for (const hxAudioCommand& c : audio->batch) n += c.handler == handler;
    return n;
  }
  // Walks the bucket for the sound's key and matches by pointer. A record sharing only the key, or
  // a sound no longer cached, yields 0.
  uint64_t references(hxAudioSound* sound) {
    for (auto* node = audio->soundCache.bucket(sound->key).head; node; node = node->next)
      if (node->payload.sound == sound) return node->payload.references;
    return 0;
  }
};

TEST_F(AudioCacheTest, SoundKeyHashesTheNameThenTheParameterBytesSigned) {
  const hxAudioSoundParams params{2.0f, 1.0f, 3.0f, 1};
  // Two name bytes are hashed, without the terminator. The second byte lies outside ASCII.
  const char name[] = "a\xE9";
  uint32_t expected = hxFnv1aBasis;
  for (size_t i = 0; i < 2; ++i) expected = hxFnv1aStepSigned(expected, uint8_t(name[i]));
  const auto* p = reinterpret_cast<const uint8_t*>(&params);
  // After the name, the first 16 bytes of the parameter record are folded into the same running
  // hash.
  for (size_t i = 0; i < 16; ++i) expected = hxFnv1aStepSigned(expected, p[i]);
  EXPECT_EQ(hxAudioSoundKey(name, 2, params), expected);
}

TEST_F(AudioCacheTest, EqualParametersShareOneSoundAndOthersMakeTheirOwn) {
  const std::string path = write("sfx/a.ado", AdoFile{}.bytes());
  const hxAudioSoundParams plain{1.0f, hxAudioNoConeAngle, hxAudioNoConeAngle, 0};
  struct Case {
    const char* what;
    hxAudioSoundParams second;
    bool shared;
  };
  const Case cases[] = {
      {"equal parameters", plain, true},
      {"another cone", {1.0f, 1.0f, 2.0f, 0}, false},
      {"another distance scale", {2.0f, hxAudioNoConeAngle, hxAudioNoConeAngle, 0}, false},
      {"looping", {1.0f, hxAudioNoConeAngle, hxAudioNoConeAngle, hxAudioSoundLoop}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxAudioSound* first = load(path, plain);
    hxAudioSound* second = load(path, c.second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Any parameter difference, whether cone, distance scale or loop flag, gives a separate key,
    // so a second sound is loaded and a second buffer is created.
    EXPECT_EQ(first == second, c.shared);
    EXPECT_EQ(countQueued(hxAudioBackend::createSoundBuffer), c.shared ? 1u : 2u);
    EXPECT_EQ(audio->soundCache.count, c.shared ? 1u : 2u);
    EXPECT_EQ(references(first), c.shared ? 2u : 1u);
    audio->releaseSound(first);
    // With shared records, the first release only drops the count from 2 to 1 and queues no
    // destroy.
    EXPECT_EQ(countQueued(hxAudioBackend::destroySoundBuffer), c.shared ? 0u : 1u);
    audio->releaseSound(second);
    EXPECT_EQ(countQueued(hxAudioBackend::destroySoundBuffer), c.shared ? 1u : 2u);
    EXPECT_EQ(audio->soundCache.count, 0u);
    audio->flush();
    // Each pass leaves the cache empty and the deferred list drained, so the next case starts from
    // zero.
    EXPECT_EQ(audio->deferredSounds.size, 0u) << "the sounds are freed once their buffers are gone";
  }
}

TEST_F(AudioCacheTest, TheSoundKeepsTheHeaderWordsAndOnlyTheCountedSamples) {
  AdoFile file;
  file.channels = 2;
  file.rate = 11025;
  file.bits = 8;
  file.samples = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight sample bytes are stored, but the counted size is 8 − 3 = 5, and 5 trailing bytes follow.
  // Only bytes 1 to 5 may be kept.
  file.countDelta = -3;  // the last 3 sample bytes and 5 more are not samples
  file.trailing = 5;
  const std::string path = write("sfx/n.ado", file.bytes());
  hxAudioSound* sound = load(path);
  ASSERT_NE(sound, nullptr);
  const hxAudioPcm* pcm = sound->pcm;
  EXPECT_EQ(pcm->channels, 2u);
  EXPECT_EQ(pcm->sampleRate, 11025u);
  EXPECT_EQ(pcm->bitsPerSample, 8u);
  ASSERT_EQ(pcm->byteCount, 5u);
  EXPECT_EQ(std::vector<uint8_t>(sound->pcm->samples(), sound->pcm->samples() + 5),
            std::vector<uint8_t>({1, 2, 3, 4, 5}));
  // The name hash covers the full virtual path, including the "engine/" prefix.
  EXPECT_EQ(pcm->nameHash, hxHashFnv1a(path.c_str()));
  const auto args = hxAudioCommandArgs<hxAudioCreateSoundBufferArgs>(&audio->batch[0]);
  EXPECT_EQ(args.byteCount, 5u);
  EXPECT_EQ(args.buffer, &sound->buffer);
  audio->releaseSound(sound);
}

TEST_F(AudioCacheTest, RefusedFilesCacheNothingAndQueueNothing) {
  auto ado = [](auto change) {
    AdoFile f;
    change(f);
    return f.bytes();
  };
  auto bgm = [](auto change) {
    BgmFile f;
    change(f);
    return f.bytes();
  };
  const std::vector<uint8_t> full = AdoFile{}.bytes();
  const std::vector<uint8_t> music = BgmFile{}.bytes();
  struct Case {
    const char* what;
    bool music;
    // Music cases are written with "_win" appended, because the music loader opens that name.
    std::vector<uint8_t> bytes;  // empty: no file
  };
  const Case cases[] = {
      {"missing sound", false, {}},
      {"sound shorter than its header", false, std::vector<uint8_t>(full.begin(), full.begin() + 23)},
      {"sound shorter than its samples", false, ado([](AdoFile& f) { f.countDelta = 1; })},
      {"three channels", false, ado([](AdoFile& f) { f.channels = 3; })},
      {"no channels", false, ado([](AdoFile& f) { f.channels = 0; })},
      {"24 bits", false, ado([](AdoFile& f) { f.bits = 24; })},
      {"rate 0", false, ado([](AdoFile& f) { f.rate = 0; })},
      {"missing music", true, {}},
      {"format block under 50 bytes", true, bgm([](BgmFile& f) { f.format.resize(49); })},
      {"data past the file", true, bgm([](BgmFile& f) { f.dataDelta = 1; })},
      {"format block past the file", true,
       std::vector<uint8_t>(music.begin(), music.begin() + 40)},
      {"format tag 3", true, bgm([](BgmFile& f) { f.format = BgmFile::pcmFormat(2, 22050, 16, 3); })},
      {"three music channels", true, bgm([](BgmFile& f) { f.format = BgmFile::pcmFormat(3, 22050, 16); })},
      {"block alignment 0", true,
       bgm([](BgmFile& f) { f.format = BgmFile::adpcmFormat(1, 22050, 256); f.format[12] = f.format[13] = 0; })},
      {"PCM block alignment not channels x bits / 8", true,
       bgm([](BgmFile& f) { f.format = BgmFile::pcmFormat(2, 22050, 16, 1, 3); })},
      {"no music data", true, bgm([](BgmFile& f) { f.data.clear(); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // A name of its own for each case: a file's refusal is logged once per name.
    const std::string name = "music/x" + std::to_string(&c - cases), path = "engine/" + name;
    if (!c.bytes.empty()) write(c.music ? name + "_win" : name, c.bytes);
    if (c.music) {
      EXPECT_EQ(audio->loadStream(path.c_str()), nullptr);
      // createStreamInstance refuses the same file as well, leaving both the cache and the batch
      // untouched.
      EXPECT_EQ(audio->createStreamInstance(path.c_str()), nullptr);
      EXPECT_EQ(audio->streamCache.count, 0u);
    } else {
      EXPECT_EQ(load(path), nullptr);
      EXPECT_EQ(audio->soundCache.count, 0u);
    }
    EXPECT_EQ(audio->batch.size, 0u) << "no command is queued";
    EXPECT_GT(log.count(), 0u) << "the refusal is logged";
  }
}

// Every figure of a kind loads the sounds of its template: a refused file is read again by each
// load (nothing null is cached, so a mended file loads at once) but named once, with its reason,
// until it has loaded; a refusal after that is news again.
TEST_F(AudioCacheTest, ARefusedSoundIsReadAgainByEachLoadButNamedOnce) {
  AdoFile truncated;
  truncated.countDelta = 1;
  const auto linesNaming = [&](const std::string& path) {
    size_t n = 0;
    for (const std::string& line : log.messages()) n += line.find("'" + path + "'") != std::string::npos;
    return n;
  };
  struct Case {
    const char* what;
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file
    const char* reason;
  } cases[] = {
      {"missing", "sfx/missing.ado", {}, "cannot open"},
      {"truncated", "sfx/truncated.ado", truncated.bytes(), "bad file (samples)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    const std::string path = "engine/" + std::string(c.name);
    if (!c.bytes.empty()) write(c.name, c.bytes);
    // The four loads use three different keys, yet all of them read the file and are named only
    // once in the log.
    for (float scale : {1.0f, 2.0f, 1.0f, 3.0f})
      EXPECT_EQ(load(path, {scale, hxAudioNoConeAngle, hxAudioNoConeAngle, 0}), nullptr);
    EXPECT_EQ(linesNaming(path), 1u);
    EXPECT_TRUE(log.contains(c.reason));

    // A mended file loads on the next call, because refusals never leave a null entry in the
    // cache.
    write(c.name, AdoFile{}.bytes());
    hxAudioSound* mended = load(path);
    ASSERT_NE(mended, nullptr) << "read again";
    audio->releaseSound(mended);
    log.clear();
    write(c.name, truncated.bytes());
    EXPECT_EQ(load(path), nullptr);
    EXPECT_EQ(load(path), nullptr);
    // After a successful load, a new refusal is logged once more, and only once for the two loads.
    EXPECT_EQ(linesNaming(path), 1u) << "refused again after it loaded";
  }
  EXPECT_EQ(audio->soundCache.count, 0u);
}

TEST_F(AudioCacheTest, NamesLongerThanTheKeyBuffersAreRefused) {
  struct Case {
    bool music;
    size_t length;
    bool refused;
  };
  const Case cases[] = {{false, 1008, false}, {false, 1009, true}, {true, 251, false}, {true, 252, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.music ? "music " : "sound ") << c.length);
    log.clear();
    // "engine/" is 7 characters, so the full name has exactly c.length characters. Sounds accept
    // 1,008 and music accepts 251.
    const std::string name = "engine/" + std::string(c.length - 7, 'n');
    if (c.music) EXPECT_EQ(audio->loadStream(name.c_str()), nullptr);
    else EXPECT_EQ(load(name), nullptr);
    EXPECT_EQ(log.contains("name of"), c.refused) << "refused before any file is looked for";
    EXPECT_EQ(audio->batch.size, 0u);
  }
}

TEST_F(AudioCacheTest, ReleasingWhatIsNotCachedIsRefused) {
  const std::string path = write("sfx/a.ado", AdoFile{}.bytes());
  hxAudioSound* sound = load(path);
  ASSERT_NE(sound, nullptr);
  audio->releaseSound(sound);
  const uint64_t queuedAfterRelease = audio->batch.size;
  log.clear();
  // After the first release, the record is only deferred, so a second release must find nothing
  // and queue nothing.
  audio->releaseSound(sound);  // its record is deferred, no longer cached
  audio->releaseSound(nullptr);
  EXPECT_EQ(audio->batch.size, queuedAfterRelease);
  EXPECT_TRUE(log.contains("not cached"));
  hxAudioSound* again = load(path);
  hxAudioSound stranger{};  // the key of a cached sound, but not that sound
  stranger.key = again->key;
  // The stranger shares the key but not the pointer, so it is refused and the cached sound keeps
  // its single reference.
  audio->releaseSound(&stranger);
  EXPECT_EQ(references(again), 1u);
  audio->releaseSound(again);
}

TEST_F(AudioCacheTest, ASoundReleasedWithEmittersIsParkedUntilTheirLastIsDestroyed) {
  hxAudioSound* sound = load(write("sfx/a.ado", AdoFile{}.bytes()));
  hxAudioEmitter* a = audio->spawnEmitter(sound, 1, 0, 1);
  hxAudioEmitter* b = audio->spawnEmitter(sound, 1, 0, 1);
  // With two emitters still using the sound, the release parks it instead of queueing
  // destroySoundBuffer.
  audio->releaseSound(sound);
  EXPECT_EQ(audio->parkedSounds.size, 1u);
  EXPECT_EQ(countQueued(hxAudioBackend::destroySoundBuffer), 0u);
  audio->removeAndDestroyEmitter(a);
  // submitBatch runs the release pass that checks parked sounds against the emitters still alive.
  audio->submitBatch();
  EXPECT_EQ(audio->parkedSounds.size, 1u) << "one emitter still plays it";
  audio->removeAndDestroyEmitter(b);
  audio->submitBatch();
  EXPECT_EQ(audio->parkedSounds.size, 0u);
  EXPECT_EQ(countQueued(hxAudioBackend::destroySoundBuffer), 1u) << "destroyed by the release pass";
  audio->flush();
  EXPECT_EQ(audio->deferredSounds.size, 0u);
  EXPECT_EQ(audio->deferredEmitters.size, 0u);
}

TEST_F(AudioCacheTest, MusicIsOpenedWithWinAppendedAndSharedByName) {
  // Only the "_win" variant is ever opened, so this file is ignored and the load fails.
  write("music/a.bgm", BgmFile{}.bytes());  // the bare name is never opened
  EXPECT_EQ(audio->loadStream("engine/music/a.bgm"), nullptr);
  write("music/a.bgm_win", BgmFile{}.bytes());
  hxAudioStream* first = audio->loadStream("engine/music/a.bgm");
  hxAudioStream* second = audio->loadStream("engine/music/a.bgm");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // The key hashes the name with "_win" appended, unlike the sound key, which also hashes the
  // parameters.
  EXPECT_EQ(first->key, hxHashFnv1a("engine/music/a.bgm_win"));
  EXPECT_EQ(first->dataSize, 256u);
  EXPECT_EQ(countQueued(hxAudioBackend::createStream), 1u);
  audio->releaseStream(first);
  EXPECT_EQ(countQueued(hxAudioBackend::destroyStream), 0u);
  audio->releaseStream(second);
  EXPECT_EQ(countQueued(hxAudioBackend::destroyStream), 1u);
  // After the second release, the stream is no longer cached, so a third release queues nothing.
  audio->releaseStream(second);  // refused: no longer cached
  EXPECT_EQ(countQueued(hxAudioBackend::destroyStream), 1u);
  audio->flush();
  EXPECT_EQ(audio->deferredStreams.size, 0u);
}

TEST_F(AudioCacheTest, MusicInstancesQueueExactlyTheProtocolsCommands) {
  write("music/a.bgm_win", BgmFile{}.bytes());
  hxAudioStreamInstance* music = audio->createStreamInstance("engine/music/a.bgm");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(queued(), (std::vector<hxAudioHandler>{hxAudioBackend::createStream, hxAudioBackend::createStreamVoice}));
  // Instances created this way always loop.
  EXPECT_EQ(hxAudioCommandArgs<hxAudioCreateStreamVoiceArgs>(&audio->batch[1]).loop, 1u);
  audio->batch.clear();
  audio->playStream(music);
  audio->playStream(music);
  audio->setStreamVolume(music, 0.5f);
  audio->stopStream(music);
  audio->stopStream(music);
  audio->setStreamVolume(music, 0.25f);
  audio->playStream(music);
  // Repeating play or stop while already in that state queues nothing. Volume changes are queued
  // whether playing or stopped.
  EXPECT_EQ(queued(), (std::vector<hxAudioHandler>{hxAudioBackend::startStream, hxAudioBackend::setStreamVolume,
                                                    hxAudioBackend::stopStream, hxAudioBackend::setStreamVolume,
                                                    hxAudioBackend::startStream}));
  EXPECT_EQ(audio->playingStreams.size, 1u);
  audio->batch.clear();
  audio->releaseStreamInstance(music);
  // Releasing a playing instance queues its stop first, then destroys the voice, then the stream
  // it read from.
  EXPECT_EQ(queued(), (std::vector<hxAudioHandler>{hxAudioBackend::stopStream, hxAudioBackend::destroyStreamVoice,
                                                    hxAudioBackend::destroyStream}));
  EXPECT_EQ(audio->playingStreams.size, 0u);
  audio->flush();
  EXPECT_EQ(audio->deferredStreamInstances.size, 0u);
  EXPECT_EQ(audio->deferredStreams.size, 0u);
}

}  // namespace
