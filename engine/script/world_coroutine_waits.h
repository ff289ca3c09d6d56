// The operations a game world calls on its coroutine wait list, and the script host's
// implementation of them, which start-up registers in the world-system table
// (engine/framework/world_systems.h). Without them a world has no wait list.
#pragma once

struct hxGameWorld;
struct hxCoroutineWaitList;

struct hxWorldCoroutineWaitsOps {
  // hxScriptEngine::createCoroutineWaitList of the engine's host; null without one.
  hxCoroutineWaitList* (*create)(hxGameWorld* world);
  // Drops every sleeping coroutine's reference and frees the list.
  void (*destroy)(hxGameWorld* world, hxCoroutineWaitList* waits);
  // Ages the list by dt and resumes the coroutines whose time ran out.
  void (*update)(hxCoroutineWaitList* waits, float dt);
};

extern const hxWorldCoroutineWaitsOps hxScriptWorldCoroutineWaits;
