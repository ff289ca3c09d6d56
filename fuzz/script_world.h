// The script API over the running engine, for the harness that calls its functions with every
// kind of script value and for the test that calls every class function with refused objects:
// the game object with its engine started over the fuzz content drive (every engine module, the
// script host with every engine class, and the game's three classes), and, between begin and
// end, a small world holding an entity of each engine component type with an object of every
// kind scripts take, live, and another of each destroyed before any call. Started on first use,
// running until exit; used by one thread.
#pragma once
#include <string>
#include <vector>

#include "engine/core/script_registry.h"

struct lua_State;
class hxGameAction;

struct FuzzScriptFunction {
  std::string className;
  std::string name;
  uint8_t taken = 0;                       // as its signature takes its first argument (binding.h)
  uint8_t argumentCount = 0;               // as many as its signature reads
  hxScriptKind first = hxScriptKindCount;  // the kind it takes first, found by the first begin
  bool unchecked = false;                  // takes an object first by its signature, refuses nothing there
};

class FuzzScriptWorld {
 public:
  static FuzzScriptWorld& get();

  lua_State* L() const;
  hxGameAction* game() const { return game_; }
  // Every function of every class the host bound, by class and then by name.
  const std::vector<FuzzScriptFunction>& functions() const { return functions_; }

  // Makes the world and the objects; their script values are the globals live and gone, tables
  // from kind names ("World", as hxScriptKindWorld is spelt) to objects.
  void begin();
  // Takes down what begin made and what the calls since made of the kinds the registry knows
  // (worlds, levels, cameras, drives, states, timers, device and render objects, components
  // and entities), so that the next begin starts from the same engine.
  void end();

  // The object of kind that begin made, live or destroyed (null when there is none).
  void* live(hxScriptKind kind) const { return live_[kind]; }
  void* destroyed(hxScriptKind kind) const { return destroyed_[kind]; }
  // The kind's name as begin's tables spell it.
  static const char* kindName(hxScriptKind kind);
  // The kind of native object f takes first, derived from the bound natives by the first begin;
  // hxScriptKindCount when it takes none (a value class, a function of numbers, an address).
  static hxScriptKind firstKind(const FuzzScriptFunction& f);
  // The classes with a function that takes an object first.
  std::vector<const char*> classesTakingObjects() const;

 private:
  FuzzScriptWorld();
  hxGameAction* game_ = nullptr;
  std::vector<FuzzScriptFunction> functions_;
  bool derived_ = false;
  void deriveFirstKinds();
  void* live_[hxScriptKindCount] = {};
  void* destroyed_[hxScriptKindCount] = {};
};
