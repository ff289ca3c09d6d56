// The fight's sounds: short tones and noise bursts the figures play where they stand. Each
// character kind's template holds one AudioEmitterInfo component per sound it makes, tagged by
// what the sound is for; the scripts spawn a one-shot emitter of it at the figure (common.lua's
// figureSound), in the game's group for one-shot sounds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/generator.h"

// What a figure's sound is for: the tag of its component, which the scripts name.
constexpr const char* hxSampleSwingSoundTag = "sSwg";   // a strike swung (the player's, a foe's)
constexpr const char* hxSampleHurtSoundTag = "sHrt";    // the figure struck
constexpr const char* hxSampleDefeatSoundTag = "sDft";  // the figure falls
constexpr const char* hxSampleDodgeSoundTag = "sDdg";   // a grunt's side-step
constexpr const char* hxSampleSlamSoundTag = "sSlm";    // the boss's slam lands

// The sound files.
constexpr const char* hxSampleSwingSound = "action/audio/sfx/fx/swing/swing.ado";
constexpr const char* hxSampleImpactSound = "action/audio/sfx/fx/impact/impact.ado";  // a foe struck
constexpr const char* hxSampleHurtSound = "action/audio/sfx/fx/hurt/hurt.ado";        // the player struck
constexpr const char* hxSampleCompanionHurtSound = "action/audio/sfx/fx/hurt_witch/hurt_witch.ado";
constexpr const char* hxSampleDefeatSound = "action/audio/sfx/fx/defeat/defeat.ado";
constexpr const char* hxSampleDodgeSound = "action/audio/sfx/fx/dodge/dodge.ado";
constexpr const char* hxSampleSlamSound = "action/audio/sfx/fx/slam/slam.ado";

// The rows of the fight's sound files.
std::vector<hxSampleRow> hxSampleSoundRows();

// A sound's name in the sets below: its file's name without folder and extension.
std::string hxSampleSoundName(const std::string& path);

// The sounds the played chapter sounds together: the largest sets of them heard in one frame's
// sound of the end-to-end run from New Game, which records every set it hears and finds each
// within one of these (a sound twice when two voices play it; any music besides, one at a time).
// The levels of the sounds and musics keep each set below full scale, every sound at its full
// volume on one side and started on one sample, over any music's loudest passage.
extern const std::vector<std::vector<std::string>> hxSampleSoundsTogether;
