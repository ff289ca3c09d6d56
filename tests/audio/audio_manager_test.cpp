#include "tests/audio/audio_fixture.h"

#include "tests/support/wait.h"
#include "tools/content/adpcm_encoder.h"

#include <atomic>
#include <vector>

namespace {

// A command that counts its runs and notes its place among the runs of a test.
struct CountArgs {
  std::atomic<uint32_t>* runs;
  std::vector<int>* order;
  int id;
};
void countHandler(hxAudioDevice*, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<CountArgs>(command);
  args.runs->fetch_add(1);
  if (args.order) args.order->push_back(args.id);
}

class AudioManagerTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    start();
  }
  void queueCount(std::atomic<uint32_t>* runs, std::vector<int>* order = nullptr, int id = 0) {
    queue(countHandler, CountArgs{runs, order, id});
  }
  uint32_t jobsHanded() const { return jobs->head; }
};

TEST_F(AudioManagerTest, EmptyFramesAndFlushesPostNoBatchAndNoJob) {
  const uint32_t head = jobsHanded();
  audio->submitBatch();
  audio->flush();
  audio->submitBatch();
  EXPECT_EQ(jobsHanded(), head);
  EXPECT_EQ(audio->pending.size, 0u);
  EXPECT_EQ(audio->nextBatch, 0u);
}

TEST_F(AudioManagerTest, BatchesRunTheirCommandsInQueueOrderOnceEachOnTheAudioWorker) {
  std::atomic<uint32_t> runs{0};
  std::vector<int> order;  // written by the audio thread only, read after the flush
  for (int id = 0; id < 40; ++id) {  // past the inline 16
    queueCount(&runs, &order, id);
    if (id % 15 == 14) audio->submitBatch();
  }
  audio->flush();
  EXPECT_EQ(runs.load(), 40u);
  ASSERT_EQ(order.size(), 40u);
  for (int id = 0; id < 40; ++id) EXPECT_EQ(order[id], id);
  EXPECT_EQ(audio->pending.size, 0u);
  EXPECT_EQ(audio->batch.size, 0u);
  EXPECT_TRUE(audio->batch.isInline()) << "the current batch is back in its inline buffer";
}

TEST_F(AudioManagerTest, SubmitFreesTheBatchesWhoseJobsReturnedAndKeepsTheOthersInOrder) {
  // Posted batches as the list holds them; only the middle one's job has returned.
  hxAudioBatch* made[3];
  for (int i = 0; i < 3; ++i) {
    made[i] = static_cast<hxAudioBatch*>(hxAlloc(&audio->heap, sizeof(hxAudioBatch)));
    new (made[i]) hxAudioBatch{static_cast<hxAudioCommand*>(hxAlloc(&audio->heap, 64)), 0, {1}, {i == 1}, 0};
    audio->pending.pushBack(made[i]);
  }
  audio->submitBatch();
  ASSERT_EQ(audio->pending.size, 2u);
  EXPECT_EQ(audio->pending[0], made[0]);
  EXPECT_EQ(audio->pending[1], made[2]);
  made[0]->returned = 1;
  made[2]->returned = 1;
  audio->flush();
  EXPECT_EQ(audio->pending.size, 0u);
}

// Worker 1 flushes while two batches wait behind it in the job ring: it runs them itself, and
// their jobs later find them done. The batches stay listed until their jobs have returned, so
// no job reads a freed batch (the address sanitizer's build checks it).
TEST_F(AudioManagerTest, FlushOnTheAudioWorkerRunsTheBatchesQueuedBehindItOnce) {
  struct Gate {
    std::atomic<bool> open{false};
    hxAudioManager* audio;
  } gate;
  gate.audio = audio.get();
  const uint32_t flushJob = hxJobSystem::submit(jobs.get(), [](uint32_t, hxJobArgs* args) {
    auto* g = reinterpret_cast<Gate*>(uintptr_t(args->word[0]));
    waitUntil("the game side to hand over its batches", [&] { return g->open.load(std::memory_order_acquire); });
    g->audio->flush();
  }, hxJobArgs{{uint64_t(uintptr_t(&gate)), 0}});
  std::atomic<uint32_t> first{0}, second{0};
  queueCount(&first);
  audio->submitBatch();
  queueCount(&second);
  audio->submitBatch();
  ASSERT_EQ(audio->pending.size, 2u);
  hxAudioBatch* batches[2] = {audio->pending[0], audio->pending[1]};
  gate.open.store(true, std::memory_order_release);  // the game side is handed to worker 1
  hxJobSystem::wait(jobs.get(), flushJob);
  EXPECT_EQ(first.load(), 1u);
  EXPECT_EQ(second.load(), 1u);
  EXPECT_EQ(audio->pending.size, 2u) << "their jobs had not returned";
  EXPECT_EQ(audio->pending[0], batches[0]);
  EXPECT_EQ(audio->pending[1], batches[1]);
  audio->flush();
  EXPECT_EQ(audio->pending.size, 0u);
  EXPECT_EQ(first.load(), 1u) << "the jobs found their batches done";
  EXPECT_EQ(second.load(), 1u);
}

// A job ring filled by the test refuses the batch: its commands stay current and run with the
// next submit, and a flush from the main thread returns.
TEST_F(AudioManagerTest, RefusedJobKeepsTheCommandsForTheNextSubmit) {
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  for (uint32_t i = 1; i < hxJobRingSize; ++i)
    hxJobSystem::submitChild(jobs.get(), group, [](uint32_t, hxJobArgs*) {}, hxJobArgs{}, hxJobAffinityMain);
  std::atomic<uint32_t> runs{0};
  queueCount(&runs);
  audio->submitBatch();
  EXPECT_EQ(audio->pending.size, 0u);
  EXPECT_EQ(audio->batch.size, 1u);
  EXPECT_EQ(audio->nextBatch, 0u);
  EXPECT_TRUE(log.contains("refused"));
  hxJobSystem::finishAndWake(jobs.get(), group);
  hxJobSystem::wait(jobs.get(), group);  // the main thread empties the ring
  queueCount(&runs);
  audio->flush();
  EXPECT_EQ(runs.load(), 2u);
  EXPECT_EQ(audio->batch.size, 0u);
  EXPECT_EQ(audio->pending.size, 0u);
}

// A record destroyed in the frame it was made in, or in the next, is freed once, after its
// destroy handler ran: a record still waiting for its create command has a null field too.
TEST_F(AudioManagerTest, DeferredRecordsWaitForTheBatchCarryingTheirDestroyCommand) {
  struct Case {
    const char* name;
    bool emitter;  // else the sound
    bool sameFrame;
  };
  const Case cases[] = {{"sound, one frame", false, true},
                        {"sound, two frames", false, false},
                        {"emitter, one frame", true, true},
                        {"emitter, two frames", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxAudioSound* keep = c.emitter ? makeSound(1, 22050, 64) : nullptr;
    hxAudioSound* sound = c.emitter ? keep : makeSound(1, 22050, 64);
    hxAudioEmitter* emitter = c.emitter ? makeEmitter(sound) : nullptr;
    auto& deferred = c.emitter ? audio->deferredEmitters : audio->deferredSounds;
    if (!c.sameFrame) audio->submitBatch();
    if (c.emitter) destroyEmitter(emitter);
    else audio->destroySound(sound);
    audio->releaseFinished();
    EXPECT_EQ(deferred.size, 1u) << "its destroy command has not been posted";
    audio->flush();
    EXPECT_EQ(deferred.size, 0u);
    if (keep) {
      audio->destroySound(keep);
      audio->flush();
    }
    EXPECT_EQ(audio->deferredSounds.size, 0u);
  }
}

TEST_F(AudioManagerTest, ParkedSoundsAreDestroyedOnceTheirLastEmitterIsGone) {
  hxAudioSound* sound = makeSound(1, 22050, 64);
  hxAudioEmitter* emitter = makeEmitter(sound);
  audio->parkedSounds.pushBack(sound);
  audio->flush();
  EXPECT_EQ(audio->parkedSounds.size, 1u);
  destroyEmitter(emitter);
  audio->flush();  // the release pass destroys it; the next one frees it
  EXPECT_EQ(audio->parkedSounds.size, 0u);
  audio->flush();
  EXPECT_EQ(audio->deferredSounds.size, 0u);
  EXPECT_EQ(audio->deferredEmitters.size, 0u);
}

// A playing voice is not destroyed on its own at shutdown: it goes with the engine. Parked
// sounds are not destroyed either; everything goes with the heaps.
TEST_F(AudioManagerTest, ShutdownReleasesLiveVoicesWithTheEngine) {
  hxAudioSound* sound = makeSound(2, 44100, 64, true);
  hxAudioEmitter* emitter = makeEmitter(sound);
  queue(hxAudioBackend::start, hxAudioVoiceArgs{&emitter->voice});
  audio->flush();
  audio->parkedSounds.pushBack(sound);
  hxSndClearCallLog();
  audio->shutdown();
  started = false;
  EXPECT_EQ(callsStartingWith("destroyVoice(source").size(), 0u);
  EXPECT_EQ(callsStartingWith("releaseEngine").size(), 1u);
  EXPECT_EQ(callsStartingWith("createSourceVoice").size() + callsStartingWith("submitSourceBuffer").size(), 0u)
      << "the parked sound was not destroyed and nothing new was made";
  EXPECT_EQ(audio->pending.size + audio->parkedSounds.size + audio->deferredSounds.size, 0u);
  EXPECT_EQ(audio->heap.mspace, nullptr);
}

// The sound device's own messages go through the engine's log (which the shipped build keeps
// quiet) rather than to standard error: here the note of a buffer that is not whole MS-ADPCM
// blocks.
TEST_F(AudioManagerTest, TheSoundDevicesMessagesGoThroughTheEnginesLog) {
  const std::vector<uint8_t> format = hxTestAdpcm::format(1, 22050, 64);
  hxSndVoice* voice = nullptr;
  ASSERT_EQ(hxSndCreateSourceVoice(engine(), &voice, format.data(), uint32_t(format.size()), 0, 2.0f, nullptr, nullptr),
            hxSndOk);
  const std::vector<uint8_t> bytes(64 + 20, 0);  // one block and part of another
  const hxSndBuffer buffer{0, uint32_t(bytes.size()), bytes.data(), 0, 0, 0, 0, 0, nullptr};
  ASSERT_EQ(hxSndSubmitSourceBuffer(voice, &buffer), hxSndOk);
  EXPECT_TRUE(log.contains("are not whole MS-ADPCM blocks of 64"));
  ASSERT_EQ(hxSndDestroyVoice(voice), hxSndOk);
}

}  // namespace
