// The names of the entities the game finds by name in a combat level: the player it spawns and
// the companion that fights beside it. Level files, character templates and level scripts use
// the same names. Constant data; any thread.
#pragma once

inline constexpr char hxPlayerEntityName[] = "player";
inline constexpr char hxCompanionEntityName[] = "chr02";
