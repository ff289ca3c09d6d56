// hxEngineModule: the one form in which a library gives the application shell what the shell
// needs of it: a start-up step and the shutdown step that undoes it, its per-world operations
// for the world-system table, its component constructors and its script binders. Each library
// above core declares its record in its module header (engine/render/render_module.h, …); the
// shell lists the records in start-up order and in shutdown order and calls them. Any entry may
// be null: a library that starts nothing has no steps, one without per-world systems no world
// registration. Records are constant data; the shell calls them on the main thread during
// start-up and shutdown.
#pragma once
#include <cstdint>

struct hxGameEntityManager;
struct hxGameEngineSystems;
struct hxScriptEngine;
struct hxWorldSystemTable;

// A block of the engine allocation.
struct hxMemoryRegion {
  void* base;
  uint64_t size;
};

// What the shell hands a module's steps.
struct hxEngineModuleContext {
  hxGameEngineSystems* systems;   // a step sets its system's member when it starts and clears it when it stops
  // At start-up: the library's system object, which the game owns (null when it has none), and
  // the regions its module header asks for, in that order. At shutdown both are null: a step
  // finds its system through its member of the record.
  void* system;
  const hxMemoryRegion* regions;
  uint32_t rendererMode;          // the configured renderer mode
  void* owner;                    // the application object, for the shell's own steps
  const void* config;             // the engine configuration, for the shell's own steps
};

struct hxEngineModule {
  const char* name;
  // Starts the library's system; false (logged) when it could not start.
  bool (*startup)(const hxEngineModuleContext* context);
  // Undoes a start-up that succeeded.
  void (*shutdown)(const hxEngineModuleContext* context);
  // Puts the library's per-world operations in the table; worlds made afterwards get its
  // per-world systems. Called only when the library's stage was reached (its own start-up step,
  // or, for a module without one, the step of the library it serves).
  void (*registerWorldSystems)(hxWorldSystemTable* table);
  // Registers the library's component constructors with the entity manager, right after the
  // manager's init, when the library's stage was reached.
  void (*registerComponents)(hxGameEntityManager* manager);
  // Tells the script host, before it starts, which of the library's classes to bind.
  void (*registerScriptBinders)(hxScriptEngine* host);
};
