// The generator's content checks: the rules every row of the manifest must meet, checked before
// any file of the package is written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/generator.h"

// Checks the rows' paths: relative, unique, and every name within its reader's limit (the
// file's own name and every name it holds in a fixed-size field), that a combat level and a
// player template hold what the game reads from them unchecked, that a model mesh emitters
// draw is laid out as the particle programs read it, and that every model a row needs an
// attribute of is a model row holding it, and that no row refuses its own content (its fault
// function), that the tutorial's player template has the player's script and camera attributes.
// The areas: an area level holds every enemy its level script waits for, every checkpoint its
// level script passes is a dynamic entity of the level, its chapter start's atlases are rows,
// and a companion "chr02" of a level has the attribute 'H','P',0,0 and a Script component; a behaviour tree names only
// built-in node types and script nodes whose script is a row, and reads only keys of its layout.
// The scenes: a cut-scene level of the level table holds exactly one sequence that
// does not loop (the cut-scene state ends on the first that finishes); the tutorial's level
// names its sequences "start" (auto-play) and "end" (not auto-play); a sequence names only
// entities of the levels listing it, its camera events a Camera component and its anim-state
// events a state of the figure's states; a sentence a script adds is a row of its dialog atlas;
// rows holding the level a new game starts at hold the levels its flow reaches. On a refusal
// writes the reason naming the path to *error.
bool hxSampleCheckRows(const std::vector<hxSampleRow>& rows, std::string* error);

// Why a model file is not one the mesh-particle programs can draw, or empty when it is: every
// node one vertex stream whose elements are exactly HX_POSITION0 @0, HX_NORMAL0 @12,
// HX_BINORMAL0 @24 and HX_UV0 @40 with stride 48, or, skinned (node flag 0x10), those and
// HX_COLOR0 @48, HX_JOINT_IDX0 @60 and HX_JOINT_WEIGHT0 @64 with stride 80.
std::string hxSampleMeshParticleLayoutFault(const std::vector<uint8_t>& model);

// Why a model's skinned nodes would be drawn wrongly, or empty: a vertex weighting a joint index
// at or past skeleton 0's joint count, or weights not summing to 1 (within 1e-4). Skeleton 0's
// joint names go to *jointNames.
std::string hxSampleSkinFault(const std::vector<uint8_t>& model, std::vector<std::string>* jointNames);
// The track names of a clip file (as far as the file holds them).
std::vector<std::string> hxSampleClipTrackNames(const std::vector<uint8_t>& clip);
