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
// a companion "chr02" of a level has the attribute 'H','P',0,0 and a Script component, and each
// foe's script answers the level script's hold and areaBegins (held until its area begins); a combat
// level's floor props (entities drawn by a Mesh that stand on a floor, lower than a figure) have a
// body, and it scales no entity whose body is a plain PhysicsRigidBody; a behaviour tree names only
// built-in node types and script nodes whose script is a row, and reads only keys of its layout.
// A level draws no two boxes (entities whose Mesh names a box's LOD description) with faces that
// face the same way, lie in one plane (within 1 mm) and share an area: the two would be drawn over
// each other in stripes; the refusal names both boxes.
// The scenes: a cut-scene level of the level table holds exactly one sequence that
// does not loop (the cut-scene state ends on the first that finishes); the tutorial's level
// names its sequences "start" (auto-play) and "end" (not auto-play); a sequence names only
// entities of the levels listing it, its camera events a Camera component and its anim-state
// events a state of the figure's states; a sentence a script adds is a row of its dialog atlas;
// rows holding the level a new game starts at hold the levels its flow reaches. The character:
// a skinned vertex weights only joints of its model's skeleton 0 and its weights sum to 1 (within
// 1e-4), a clip drives only joints of the skeleton of the model its holds name first. Models,
// clips and templates are read by the engine's own readers, so a file the engine would refuse is
// refused here (the engine's log line names the field at fault). On a refusal writes the reason
// naming the path to *error.
bool hxSampleCheckRows(const std::vector<hxSampleRow>& rows, std::string* error);
