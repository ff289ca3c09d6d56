// Emitters in their sets: the per-frame update's choice of voices, its commands, the end of
// one-shot emitters, purging and the world's set, checked in the queued commands and, end to
// end, in the capture sink.
#include "engine/audio/audio_emitter_set.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/test_heap.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

// Each test gets a started manager and its own set. Sounds made through sound() are kept so the
// teardown destroys them after the set, then checks that the flush left nothing deferred.
class AudioEmitterTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    start();
    set = hxAudioEmitterSet::create(audio.get());
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    hxAudioEmitterSet::destroy(set);
    for (hxAudioSound* sound : sounds) audio->destroySound(sound);
    audio->flush();
    EXPECT_EQ(audio->deferredEmitters.size + audio->deferredSounds.size, 0u);
    AudioTest::TearDown();
  }

  // A sound of the given frames at 22,050 Hz, looping unless asked otherwise.
  hxAudioSound* sound(bool loop = true, uint32_t frames = 4096, uint32_t channels = 1) {
    sounds.push_back(makeSound(channels, 22050, frames, loop));
    return sounds.back();
  }
  // An enabled emitter at x on the listener's x axis, in the set.
  hxAudioEmitter* place(hxAudioSound* of, float x, uint16_t priority = 1, uint32_t flags = 0) {
    hxAudioEmitter* e = audio->spawnEmitter(of, 1, flags, priority);
    EXPECT_NE(e, nullptr);
    // Identity rotation; the position is the fourth row, so x goes in transform[3][0].
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) e->transform[r][c] = r == c ? 1.0f : 0.0f;
    e->transform[3][0] = x;
    e->enabled = 1;
    EXPECT_TRUE(set->add(e));
    return e;
  }
  // One update at the origin, its commands kept in updateCommands.
  void update() {
    // Only commands appended by this update are kept, so earlier queued ones do not count.
    const uint64_t before = audio->batch.size;
    hxAudioListener listener{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 0}};
    audio->update(set, &listener);
    updateCommands.assign(audio->batch.begin() + before, audio->batch.end());
  }
  // The emitters whose voices a command of handler names, in command order.
  std::vector<hxAudioEmitter*> targets(hxAudioHandler handler) const {
    std::vector<hxAudioEmitter*> out;
    for (const hxAudioCommand& c : updateCommands) {
      if (c.handler != handler) continue;
      // update3D has its own argument layout and the other voice commands share one. The voice
      // field lies inside the emitter, so subtracting its offset gives the emitter back.
      hxAudioVoiceField* voice = handler == hxAudioBackend::update3D
                                     ? hxAudioCommandArgs<hxAudioUpdate3DArgs>(&c).voice
                                     : hxAudioCommandArgs<hxAudioVoiceArgs>(&c).voice;
      out.push_back(reinterpret_cast<hxAudioEmitter*>(reinterpret_cast<uint8_t*>(voice) -
                                                      offsetof(hxAudioEmitter, voice)));
    }
    return out;
  }
  // Sorting by address compares which emitters were named, whatever their order.
  static std::vector<hxAudioEmitter*> sorted(std::vector<hxAudioEmitter*> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  hxAudioEmitterSet* set = nullptr;
  std::vector<hxAudioSound*> sounds;
  std::vector<hxAudioCommand> updateCommands;
};

// The sort as first written: recursion on the front part, the loop on the back.
void referenceSort(uint32_t* keys, int64_t lo, int64_t hi) {
  while (lo < hi) {
    const int64_t mid = (lo + hi) / 2;
    std::swap(keys[mid], keys[hi]);
    const uint32_t p = keys[hi] >> 16;
    int64_t store = lo;
    for (int64_t j = lo; j < hi; ++j)
      if ((keys[j] >> 16) > p) std::swap(keys[j], keys[store++]);
    std::swap(keys[store], keys[hi]);
    referenceSort(keys, lo, store - 1);
    lo = store + 1;
  }
}

TEST(AudioSort, OrdersByPriorityWithTheProceduresOrderForEqualOnes) {
  // All three keys share priority 0. Swapping the middle to the end gives 0 2 1; no key is
  // greater, so the pivot moves to the front, giving 1 2 0. The pass over the last two swaps them
  // there and back, leaving 1 2 0.
  uint32_t three[] = {0, 1, 2};
  hxAudioManager::sortEmittersByPriority(three, 0, 2);
  EXPECT_EQ(std::vector<uint32_t>(three, three + 3), (std::vector<uint32_t>{1, 2, 0}));
  std::mt19937 random(7);
  for (uint32_t n : {1u, 2u, 33u, 40u, 300u}) {
    // One priority makes every key a tie, three make many and 1000 make most distinct. The
    // manager's sort must reproduce the reference's order of ties exactly.
    for (uint32_t distinct : {1u, 3u, 1000u}) {
      std::vector<uint32_t> keys(n);
      for (uint32_t i = 0; i < n; ++i) keys[i] = (random() % distinct) << 16 | i;
      std::vector<uint32_t> expected = keys;
      referenceSort(expected.data(), 0, int64_t(n) - 1);
      hxAudioManager::sortEmittersByPriority(keys.data(), 0, int64_t(n) - 1);
      EXPECT_EQ(keys, expected) << n << " keys of " << distinct << " priorities";
      // Apart from the reference, priorities must never increase along the result.
      for (uint32_t i = 1; i < n; ++i) ASSERT_GE(keys[i - 1] >> 16, keys[i] >> 16);
    }
  }
}

// Frames that repeat, change one priority, shrink and grow (past the inline keys) each come
// out as the sort gives them, the remembered order reused only for equal keys.
TEST_F(AudioEmitterTest, RepeatedAndChangedKeysSortAsTheProcedureDoes) {
  std::mt19937 random(11);
  std::vector<uint32_t> keys(40);
  for (uint32_t i = 0; i < 40; ++i) keys[i] = (random() % 5) << 16 | i;
  for (const char* step : {"first", "same", "one changed", "same", "fewer", "more", "same"}) {
    const std::string name = step;
    // Priority 9 lifts key 17 above all others, which lie in 0 to 4.
    if (name == "one changed") keys[17] = 9u << 16 | 17;
    if (name == "fewer") keys.resize(30);
    if (name == "more")
      for (uint32_t i = 30; i < 200; ++i) keys.push_back((random() % 5) << 16 | i);
    std::vector<uint32_t> expected = keys, got = keys;
    referenceSort(expected.data(), 0, int64_t(expected.size()) - 1);
    // The keys are sorted in place, each step judged against a fresh reference sort of the same
    // keys.
    audio->sortAudibleKeys(got.data(), got.size());
    EXPECT_EQ(got, expected) << step;
  }
}

TEST_F(AudioEmitterTest, FortyEmittersGetThirtyTwoVoicesByPriority) {
  hxAudioSound* s = sound();
  std::vector<hxAudioEmitter*> all;
  // Priorities 100 to 139 at x 1 are all audible, but only 32 voices are given, so all[0] to
  // all[7] stay silent.
  for (uint16_t i = 0; i < 40; ++i) all.push_back(place(s, 1.0f, uint16_t(100 + i)));
  update();
  const std::vector<hxAudioEmitter*> top(all.begin() + 8, all.end());
  EXPECT_EQ(sorted(targets(hxAudioBackend::start)), sorted(top));
  EXPECT_EQ(sorted(targets(hxAudioBackend::update3D)), sorted(top));
  EXPECT_EQ(targets(hxAudioBackend::start).front(), all[39]) << "started in priority order";
  EXPECT_EQ(targets(hxAudioBackend::stop).size(), 0u);
  update();
  EXPECT_EQ(targets(hxAudioBackend::start).size(), 0u) << "a playing emitter is not started twice";
  EXPECT_EQ(targets(hxAudioBackend::update3D).size(), 32u) << "placed every frame";
  // Three of the 32 leave: disabled, out of range, destroyed. The three best of the 8 start.
  all[39]->enabled = 0;
  // x 9 lies beyond the distance of 8 at scale 1.
  all[38]->transform[3][0] = 9.0f;
  // The emitter leaves its set before it is destroyed. It gets no stop in the next update; only
  // the disabled and out-of-range ones do.
  set->remove(all[37]);
  audio->removeAndDestroyEmitter(all[37]);
  update();
  EXPECT_EQ(sorted(targets(hxAudioBackend::start)), sorted({all[5], all[6], all[7]}));
  EXPECT_EQ(sorted(targets(hxAudioBackend::stop)), sorted({all[38], all[39]}));
}

TEST_F(AudioEmitterTest, AudibleOnlyStrictlyInsideTheDistance) {
  hxAudioSound* s = sound();  // distance scale 1: audible below 8
  struct Case {
    float x;
    bool audible;
  };
  // At scale 1 the limit is 8 on either side: 7.99 and 0 start a voice, 8 and -8 do not.
  const Case cases[] = {{7.99f, true}, {8.0f, false}, {-8.0f, false}, {0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    hxAudioEmitter* e = place(s, c.x);
    update();
    EXPECT_EQ(targets(hxAudioBackend::start).size(), c.audible ? 1u : 0u);
    set->remove(e);
    audio->removeAndDestroyEmitter(e);
  }
}

TEST_F(AudioEmitterTest, PitchAndVolumeAreSentOnlyWhenChangedAndNaNCountsAsChanged) {
  hxAudioEmitter* e = place(sound(), 0.0f);
  struct Case {
    float pitch, volume;
    size_t pitches, volumes;
  };
  // The voice starts at pitch and volume 1, so the first case sends neither. A value is sent when
  // it differs from the last; NaN equals nothing, so it goes out in both NaN cases and so does the
  // return to 1.5.
  const Case cases[] = {{1.0f, 1.0f, 0, 0}, {1.5f, 1.0f, 1, 0}, {1.5f, 0.5f, 0, 1},
                        {NAN, 0.5f, 1, 0},  {NAN, 0.5f, 1, 0},  {1.5f, NAN, 1, 1}};
  for (const Case& c : cases) {
    e->pitch = c.pitch;
    e->volume = c.volume;
    update();
    EXPECT_EQ(targets(hxAudioBackend::setPitch).size(), c.pitches) << c.pitch;
    EXPECT_EQ(targets(hxAudioBackend::setVolume).size(), c.volumes) << c.volume;
  }
}

TEST_F(AudioEmitterTest, TheListenerAndEmittersArePlacedWithFrontNegated) {
  hxAudioEmitter* e = place(sound(), 2.0f);
  e->transform[2][2] = 1.0f;
  e->velocity[1] = 3.0f;
  // The flush empties the batch, putting the listener command at index 0 and this emitter's
  // placement last.
  audio->flush();
  // The first row is all 9s and appears nowhere in the command. Position comes from the fourth
  // row, up from the second and front from the negated third, so 0 0 1 becomes -0 -0 -1.
  hxAudioListener listener{{{9, 9, 9, 9}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}, {4, 5, 6}};
  audio->update(set, &listener);
  ASSERT_EQ(audio->batch[0].handler, hxAudioBackend::setListener);
  const auto placed = hxAudioCommandArgs<hxAudioSetListenerArgs>(&audio->batch[0]);
  EXPECT_EQ(std::vector<float>(placed.position, placed.position + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(placed.up, placed.up + 3), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(std::vector<float>(placed.front, placed.front + 3), (std::vector<float>{-0.0f, -0.0f, -1}));
  EXPECT_EQ(std::vector<float>(placed.velocity, placed.velocity + 3), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(std::vector<float>(set->listenerPosition, set->listenerPosition + 3), (std::vector<float>{1, 2, 3}));
  const auto emitter = hxAudioCommandArgs<hxAudioUpdate3DArgs>(&audio->batch[audio->batch.size - 1]);
  EXPECT_EQ(emitter.position[0], 2.0f);
  EXPECT_EQ(emitter.front[2], -1.0f);
  EXPECT_EQ(emitter.velocity[1], 3.0f);
}

TEST_F(AudioEmitterTest, EmittersPastSixteenBitIndicesAreNotVoiced) {
  TestHeap big{2 << 20};
  set->emitters.clear();
  // A heap of its own lets the set grow this large. The set is emptied before each heap swap, and
  // the fixture's heap is back before teardown.
  set->emitters.heap = big.get();
  hxAudioSound* s = sound();
  hxAudioEmitter* far = place(s, 100.0f);  // never audible
  set->emitters.clear();
  // Copies of the never-audible emitter fill every index a voice can use, so the audible one
  // placed next lies past them.
  for (uint32_t i = 0; i < hxAudioEmitterSetMaxVoiced; ++i) ASSERT_TRUE(set->emitters.pushBack(far));
  hxAudioEmitter* past = place(s, 0.0f, 7);
  log.clear();
  update();
  EXPECT_EQ(targets(hxAudioBackend::start).size(), 0u) << "index 65,536 would alias index 0";
  EXPECT_TRUE(log.contains("not voiced"));
  EXPECT_EQ(log.count(), 1u) << "logged once per update";
  set->emitters.clear();
  set->emitters.heap = &audio->heap;
  audio->removeAndDestroyEmitter(far);
  audio->removeAndDestroyEmitter(past);
}

TEST_F(AudioEmitterTest, TransientEmittersEndThroughTheUpdateOrThePurge) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool loop;
    bool endedAfterPlaying;  // destroyed by the first update after the sound played out
  };
  const Case cases[] = {{"one-shot", hxAudioEmitterTransientMask, false, true},
                        {"transient without end detection", hxAudioEmitterFlagTransient, false, false},
                        {"end callback on a loop", hxAudioEmitterTransientMask, true, false},
                        {"end callback alone", hxAudioEmitterFlagEndCallback, false, true},
                        {"owned", 0, false, false}};
  // Each case pairs a kept emitter with one carrying the case's flags, on a 64-frame sound. Once
  // played out, the update ends a non-looping emitter only if it has the end-callback flag. The
  // purge then removes every emitter with a bit of the mask, ended or not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxAudioSound* s = sound(c.loop, 64);
    hxAudioEmitter* keep = place(s, 0.5f, 1, 0);
    hxAudioEmitter* e = place(s, 0.5f, 2, c.flags);
    update();
    audio->flush();
    EXPECT_GT(peak(render(256)), 0.0f);
    render(1024);  // 64 frames at 22,050 Hz have played out
    update();
    EXPECT_EQ(targets(hxAudioBackend::destroyVoice).size(), c.endedAfterPlaying ? 1u : 0u);
    // The ended emitter leaves the set and its sound's list in the same update.
    EXPECT_EQ(set->emitters.size, c.endedAfterPlaying ? 1u : 2u);
    EXPECT_EQ(s->emitterCount, c.endedAfterPlaying ? 1u : 2u);
    hxAudioEmitterSet::purgeFinished(set);
    const bool transient = (c.flags & hxAudioEmitterTransientMask) != 0;
    EXPECT_EQ(set->emitters.size, transient ? 1u : 2u) << "the purge takes every transient emitter";
    // The kept emitter stays at the front.
    EXPECT_EQ(set->emitters[0], keep);
    if (!transient) {
      set->remove(e);
      audio->removeAndDestroyEmitter(e);
    }
    set->remove(keep);
    audio->removeAndDestroyEmitter(keep);
    audio->flush();
  }
}

TEST_F(AudioEmitterTest, PurgeDestroysPlayingTransientsAndKeepsTheRestInOrder) {
  hxAudioSound* s = sound();
  hxAudioEmitter* a = place(s, 0.0f, 1, 0);
  place(s, 0.0f, 1, hxAudioEmitterTransientMask);
  hxAudioEmitter* c = place(s, 0.0f, 1, 0);
  place(s, 0.0f, 1, hxAudioEmitterFlagEndCallback);
  place(s, 0.0f, 1, hxAudioEmitterFlagTransient);
  update();
  audio->flush();
  // None of the sounds has ended, yet the purge destroys the one-shot's, the end-callback
  // emitter's and the transient's voices. After the flush the batch holds just those three
  // commands.
  hxAudioEmitterSet::purgeFinished(set);
  EXPECT_EQ(audio->batch.size, 3u) << "three voices destroyed, playing or not";
  ASSERT_EQ(set->emitters.size, 2u);
  EXPECT_EQ(sorted({set->emitters[0], set->emitters[1]}), sorted({a, c}));
  EXPECT_EQ(s->emitterCount, 2u);
}

TEST_F(AudioEmitterTest, DisablingStopsAndEnablingResumesWhereItStopped) {
  // One second of sound; 0.75 s play before the pause. Resumed, it ends 0.25 s later; restarted,
  // it would still sound 0.5 s later.
  hxAudioEmitter* e = place(sound(false, 22050), 0.5f);
  update();
  audio->flush();
  // Rendering 36,000 for the comment's 0.75 s puts render at 48,000 per second.
  render(36000);
  e->enabled = 0;
  update();
  EXPECT_EQ(targets(hxAudioBackend::stop), std::vector<hxAudioEmitter*>{e});
  audio->flush();
  render(256);  // the stop fades the sound out over a few milliseconds
  EXPECT_EQ(peak(render(512)), 0.0f);
  update();
  EXPECT_EQ(targets(hxAudioBackend::stop).size(), 0u) << "a stopped emitter is not stopped twice";
  e->enabled = 1;
  update();
  EXPECT_EQ(targets(hxAudioBackend::start), std::vector<hxAudioEmitter*>{e});
  audio->flush();
  const std::vector<float> after = render(24000);
  // The opening samples must sound, showing the voice came back at once.
  EXPECT_GT(peak(std::vector<float>(after.begin(), after.begin() + 2000)), 0.0f);
  EXPECT_EQ(peak(std::vector<float>(after.begin() + 2 * 16000, after.end())), 0.0f) << "resumed, not restarted";
}

TEST_F(AudioEmitterTest, SpawnRefusesANullSoundAndThe513thEmitter) {
  log.clear();
  EXPECT_EQ(audio->spawnEmitter(nullptr, 1, 0, 1), nullptr);
  hxAudioSound* s = sound();
  std::vector<hxAudioEmitter*> spawned;
  for (uint32_t i = 0; i < hxAudioMaxEmittersPerSound; ++i) spawned.push_back(audio->spawnEmitter(s, 1, 0, 1));
  EXPECT_EQ(std::count(spawned.begin(), spawned.end(), nullptr), 0);
  EXPECT_EQ(audio->spawnEmitter(s, 1, 0, 1), nullptr);
  EXPECT_EQ(s->emitterCount, hxAudioMaxEmittersPerSound);
  // The null sound and the spawn past hxAudioMaxEmittersPerSound are each refused and logged,
  // hence two lines.
  EXPECT_EQ(log.count(), 2u);
  // Removal keeps the sound's list packed by moving its last entry into the freed slot, which
  // frees room for one more spawn.
  audio->removeAndDestroyEmitter(spawned[3]);
  EXPECT_EQ(s->emitters[3], spawned.back()) << "the last entry takes the hole";
  EXPECT_NE(audio->spawnEmitter(s, 1, 0, 1), nullptr);
  // No increment: each removal refills slot i from the end until the list is empty.
  for (uint32_t i = 0; i < s->emitterCount;) audio->removeAndDestroyEmitter(s->emitters[i]);
  EXPECT_EQ(s->emitterCount, 0u);
}

// Without a device, or with a sound whose buffer could not be made, the inert voice counts as
// ended: 600 one-shots spawned over a few frames all finish, none is refused.
class AudioSilentEmitterTest : public AudioTest {};

TEST_F(AudioSilentEmitterTest, OneShotsFinishThroughTheInertVoice) {
  struct Case {
    const char* what;
    bool silent;
    uint32_t channels;  // 3: the device refuses the sound's buffer
  };
  const Case cases[] = {{"silent mode", true, 1}, {"null sound buffer", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.silent) hxSndInjectFault(hxSndFaultCreateEngine, 1);
    start();
    // The fault makes engine creation fail during start, giving silent mode; clearing it right
    // after keeps it from touching anything later.
    hxSndClearFaults();
    hxAudioSound* s = makeSound(c.channels, 22050, 64);
    hxAudioEmitterSet* set = hxAudioEmitterSet::create(audio.get());
    hxAudioListener listener{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 0}};
    uint32_t refused = 0;
    // Six frames spawn 100 one-shots each and two more frames let the last finish. None may be
    // refused, so each update must end the inert voices and destroy their emitters.
    for (int frame = 0; frame < 8; ++frame) {
      for (int i = 0; frame < 6 && i < 100; ++i) {
        hxAudioEmitter* e = audio->spawnEmitter(s, 1, hxAudioEmitterTransientMask, 0x8000);
        if (!e) {
          ++refused;
          continue;
        }
        std::memset(e->transform, 0, sizeof(e->transform));
        // A zero matrix with w 1 puts the emitter at the listener's origin.
        e->transform[3][3] = 1.0f;
        e->enabled = 1;
        set->add(e);
      }
      audio->update(set, &listener);
      audio->flush();
    }
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(set->emitters.size, 0u);
    EXPECT_EQ(s->emitterCount, 0u);
    hxAudioEmitterSet::destroy(set);
    audio->destroySound(s);
    audio->flush();
    EXPECT_EQ(audio->deferredEmitters.size + audio->deferredSounds.size, 0u);
    audio->shutdown();
    // Shutting down and clearing started lets the next case start a fresh manager under its own
    // faults.
    started = false;
  }
}

}  // namespace
