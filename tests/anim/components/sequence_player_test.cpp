// The sequence player: its lists, its operations by name and its camera tracks.
#include "tests/anim/components/sequence_fixture.h"

namespace {

// Sequence player tests on the fixture's world, with the camera blender's calls written to the
// journal.
class SequencePlayer : public SequenceWorld {
 protected:
  // A 2 s sequence whose colour red runs from 0 to 2.
  SeqFile ramp(uint32_t flags = 0) {
    // One linear channel takes colour red from 0 at time 0 to 2 at time 2; the blend times come
    // back in the camera.add and camera.remove journal entries.
    SeqBuilder b;
    b.channel("", ChannelSequenceColorR, 0, 2, 2, KeyLinear);
    b.file.flags = flags;
    b.file.blendIn = 0.75f;
    b.file.blendOut = 0.25f;
    return b.file;
  }
};

// An auto-play camera sequence starts playing at the time it is added and logs camera.add with its
// 0.75 blend in; the camera sequence without auto-play stays idle and logs nothing.
TEST_F(SequencePlayer, AnAutoPlayCameraTrackHandsItsSourceOverAtOnce) {
  hxSequence* track = add("track", ramp(SequenceFlagAutoPlay | SequenceFlagCamera), hxMatrix4x4Identity(), 3.0f);
  hxSequence* idle = add("idle", ramp(SequenceFlagCamera));
  EXPECT_TRUE(track->flags & SequencePlaying);
  EXPECT_EQ(track->startTime, 3.0f);
  EXPECT_EQ(idle->flags, 0u);
  EXPECT_EQ(entries("camera."), std::vector<std::string>{"camera.add track 0.750000"});
  EXPECT_EQ(hxSequencePlayerWorldOps.evaluateCamera(track), nullptr) << "null until a camera event";
}

// Started at 1.0 and updated at 1.5, local time is 0.5, so red is 0.5 on the ramp; pausing freezes
// it, and resuming at 10 then updating at 10.5 adds 0.5 more, giving 1.0.
TEST_F(SequencePlayer, PauseResumeAndStopByName) {
  hxSequence* s = add("ramp", ramp());
  EXPECT_EQ(player->playSequence("nothing", world, 0), nullptr);
  EXPECT_EQ(player->playSequence("ramp", world, 1.0f), s);
  player->resumeSequence("ramp", 50.0f);
  EXPECT_EQ(s->startTime, 1.0f) << "resuming a playing sequence does nothing";
  player->update(world, 1.5f);
  player->pauseSequence("ramp");
  EXPECT_FALSE(player->isPlayingSequence("ramp"));
  EXPECT_EQ(s->flags, uint32_t(SequencePaused));
  player->update(world, 9.0f);
  EXPECT_FLOAT_EQ(s->colour[0], 0.5f) << "a paused sequence is not stepped";
  player->resumeSequence("ramp", 10.0f);
  EXPECT_TRUE(player->isPlayingSequence("ramp"));
  player->update(world, 10.5f);
  EXPECT_FLOAT_EQ(s->colour[0], 1.0f) << "continues from the local time of the pause";

  // Speed and camera are changed by hand only to show that stopping resets them as well.
  s->speed = 3;
  s->camera = &drivenCamera;
  EXPECT_NE(s->localTime, 0.0f);
  player->stopSequence("ramp");
  EXPECT_EQ(s->localTime, 0.0f) << "the local time is rewound too";
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(s->camera, nullptr);
  EXPECT_EQ(s->colour[0], 0.0f);
  EXPECT_EQ(s->keyCursor + s->eventCursor + s->eventDataCursor, 0u);
  EXPECT_EQ(s->startTime, 0.0f);
  EXPECT_EQ(s->speed, 1.0f);
  // Stopping clears the paused flag, so a later resume finds nothing to resume.
  player->resumeSequence("ramp", 20.0f);
  EXPECT_FALSE(player->isPlayingSequence("ramp")) << "a sequence never paused does not resume";
  // Names that match no sequence make these calls do nothing.
  player->pauseSequence("nothing");
  player->stopSequence("nothing");
  EXPECT_FALSE(player->isPlayingSequence("nothing"));
}

// Stopping a camera track by hand logs no camera.remove; the source then evaluates to a null
// camera.
TEST_F(SequencePlayer, StoppingACameraTrackLeavesItsSourceWithANullCamera) {
  hxSequence* s = add("track", ramp(SequenceFlagAutoPlay | SequenceFlagCamera));
  s->camera = &drivenCamera;
  player->stopSequence("track");
  EXPECT_EQ(entries("camera.remove").size(), 0u);
  EXPECT_EQ(hxSequencePlayerWorldOps.evaluateCamera(s), nullptr);
}

// Reset stops and rewinds the playing sequence and the idle one whose cursor was set to 5 by hand,
// while the auto-play sequence keeps playing with its cursor where the update left it.
TEST_F(SequencePlayer, ResetRewindsAllButAutoPlaySequences) {
  hxSequence* autoPlay = add("auto", ramp(SequenceFlagAutoPlay));
  hxSequence* playing = add("playing", ramp());
  hxSequence* idle = add("idle", ramp());
  player->playSequence("playing", world, 0);
  idle->keyCursor = 5;
  player->update(world, 0.5f);
  world->resetSequences();
  EXPECT_TRUE(autoPlay->flags & SequencePlaying);
  EXPECT_NE(autoPlay->keyCursor, 0u);
  EXPECT_EQ(playing->flags, 0u);
  EXPECT_EQ(playing->keyCursor, 0u);
  EXPECT_EQ(idle->keyCursor, 0u);
}

// findSequence returns the first index whose name matches exactly, so the second "same" is never
// reached by name.
TEST_F(SequencePlayer, TwoEqualNamesReachTheFirst) {
  hxSequence* first = add("same", ramp());
  hxSequence* second = add("same", ramp());
  EXPECT_EQ(player->findSequence("same"), 0);
  EXPECT_EQ(player->findSequence("Same"), -1) << "names compare case-sensitive";
  EXPECT_EQ(player->playSequence("same", world, 0), first);
  EXPECT_EQ(second->flags, 0u);
}

// Removal moves the last entry into the freed slot: removing "a" leaves "c" at 0 and "b" at 1,
// each still with its own matrix, whose translation x was set to its position plus one.
TEST_F(SequencePlayer, RemovingOneKeepsTheOthersWithTheirMatricesAndNames) {
  Matrix4x4 m[3];
  hxSequence* s[3];
  const char* names[3] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    m[i] = hxMatrix4x4Identity();
    m[i].m[12] = float(i + 1);
    s[i] = add(names[i], ramp(), m[i]);
  }
  player->removeSequence(s[0]);
  ASSERT_EQ(player->sequences.size, 2u);
  EXPECT_EQ(player->sequences[0], s[2]);
  EXPECT_STREQ(player->names[0], "c");
  EXPECT_EQ(player->levelMatrices[0].m[12], 3.0f);
  EXPECT_EQ(player->sequences[1], s[1]);
  EXPECT_STREQ(player->names[1], "b");
  EXPECT_EQ(player->levelMatrices[1].m[12], 2.0f);
  sequences.release(s[0]);  // its level's, no longer the player's
}

// At 1/60 s frames the 2 s ramp ends well within 200 frames; the end is reported once to the world
// and the camera source is removed with the 0.25 blend out.
TEST_F(SequencePlayer, TheWorldStepsItsPlayerAndReportsTheEnd) {
  hxSequence* s = add("ramp", ramp(SequenceFlagCamera));
  player->playSequence("ramp", world, world->timer.scaledTotalF32);
  world->onSequenceStarted(player, s, "ramp", world);
  for (int i = 0; i < 200 && (s->flags & SequencePlaying); ++i) frame(1.0 / 60);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(entries("state.sequenceFinished"), std::vector<std::string>{"state.sequenceFinished ramp"});
  EXPECT_EQ(entries("camera.remove"), std::vector<std::string>{"camera.remove ramp 0.250000"});
}

}  // namespace
