// The fallback tables of the script classes whose native objects carry no kind of their own
// (timers, seed words, input systems, file systems and drives, cameras, worlds, world managers,
// levels, state managers), of ScriptEngine's path functions and of the component classes that
// reach their component through hxScriptComponent: what each function gives when its object is
// null or anything but a live object of its kind, its component is of another type, or its path
// is no string.
// Kept beside each class's table so that the tests can walk them. Used by the thread that runs Lua.
#pragma once
#include <cstdint>

#include "engine/scriptbind/entity_access.h"

// Maths.rand, randF32 and randS32 without a seed word.
const hxScriptFallback* hxScriptMathsFallbacks(uint32_t* count);
// Every Timer function that reads its timer, without one.
const hxScriptFallback* hxScriptTimerFallbacks(uint32_t* count);
// ScriptEngine's load, reload and unload with a path that is neither a string nor a number.
const hxScriptFallback* hxScriptScriptEngineFallbacks(uint32_t* count);
// Every InputSystem function, without an input system.
const hxScriptFallback* hxScriptInputSystemFallbacks(uint32_t* count);
// FileSystem's functions that read a file system (and a drive), without one.
const hxScriptFallback* hxScriptFileSystemFallbacks(uint32_t* count);
// Every GfxCamera function, without a camera.
const hxScriptFallback* hxScriptGfxCameraFallbacks(uint32_t* count);
// Every GameWorld function that reads its world, without one (pool values print as ptr).
const hxScriptFallback* hxScriptGameWorldFallbacks(uint32_t* count);
// Every GameWorldManager function, without a manager.
const hxScriptFallback* hxScriptGameWorldManagerFallbacks(uint32_t* count);
// Every GameLevel function, without a level.
const hxScriptFallback* hxScriptGameLevelFallbacks(uint32_t* count);
// Every GameStateManager function, without a manager.
const hxScriptFallback* hxScriptGameStateManagerFallbacks(uint32_t* count);
// Every GameEntityComponentLocator function, without a Locator.
const hxScriptFallback* hxScriptLocatorFallbacks(uint32_t* count);
// Every GameEntityComponentAnimLayers function, without an AnimLayers component.
const hxScriptFallback* hxScriptAnimLayersComponentFallbacks(uint32_t* count);
// Every GameEntityComponentAnimRootMotion function, without a root-motion component.
const hxScriptFallback* hxScriptRootMotionFallbacks(uint32_t* count);
// Every GameEntityComponentSkeletalMesh function, without a SkeletalMesh component.
const hxScriptFallback* hxScriptSkeletalMeshFallbacks(uint32_t* count);
// Every GameEntityComponentHandIK function (the foot's are its first two), without an IK component.
const hxScriptFallback* hxScriptIKComponentFallbacks(uint32_t* count);
// Every GfxEngine function, without its engine or object (or with a device object of the wrong kind).
const hxScriptFallback* hxScriptGfxEngineFallbacks(uint32_t* count);
// Every GfxRenderLayer function, without a layer.
const hxScriptFallback* hxScriptGfxRenderLayerFallbacks(uint32_t* count);
// Every GameEntityComponentMesh function, without a mesh that has a scene node.
const hxScriptFallback* hxScriptMeshFallbacks(uint32_t* count);
// Every GameEntityComponentOffsetedMesh function, without an OffsetedMesh component.
const hxScriptFallback* hxScriptOffsetedMeshFallbacks(uint32_t* count);
// Every GameEntityComponentLight function, without a Light component that has a record.
const hxScriptFallback* hxScriptLightFallbacks(uint32_t* count);
// Every GameCameraBlender function, without a blender.
const hxScriptFallback* hxScriptGameCameraBlenderFallbacks(uint32_t* count);
// GameEntityComponentCamera's function, without a Camera or CameraRail component.
const hxScriptFallback* hxScriptCameraFallbacks(uint32_t* count);
// Every GameEntityComponentCameraRail function, without a CameraRail component.
const hxScriptFallback* hxScriptCameraRailFallbacks(uint32_t* count);
// UIGroup's functions, without a group.
const hxScriptFallback* hxScriptUIGroupFallbacks(uint32_t* count);
// UILayer's function, without a layer.
const hxScriptFallback* hxScriptUILayerFallbacks(uint32_t* count);
// Every UIItemButton function, without a button item.
const hxScriptFallback* hxScriptUIItemButtonFallbacks(uint32_t* count);
// Every UIItemAnalogStick function, without a stick item.
const hxScriptFallback* hxScriptUIItemAnalogStickFallbacks(uint32_t* count);
// Both AudioEmitter functions, without an emitter.
const hxScriptFallback* hxScriptAudioEmitterFallbacks(uint32_t* count);
// Both GameEntityComponentAudioEmitterInfo functions, without a component that has a sound.
const hxScriptFallback* hxScriptAudioEmitterInfoFallbacks(uint32_t* count);
// Every GameEntityComponentAudioEmitter function, without a component that has an emitter.
const hxScriptFallback* hxScriptAudioEmitterComponentFallbacks(uint32_t* count);
// Every FontManager function, without a font manager.
const hxScriptFallback* hxScriptFontManagerFallbacks(uint32_t* count);
// Every ParticleEffect function, without an effect.
const hxScriptFallback* hxScriptParticleEffectFallbacks(uint32_t* count);
// Every GameEntityComponentParticleEffectInfo function, without a component that has a resource.
const hxScriptFallback* hxScriptParticleEffectInfoFallbacks(uint32_t* count);
// Every GameEntityComponentParticleEffect function, without a component that has an effect
// (reset is the shared component native and logs under GameEntityComponent).
const hxScriptFallback* hxScriptParticleEffectComponentFallbacks(uint32_t* count);
