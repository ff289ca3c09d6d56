// The engine's script classes, registered at engine start-up in one fixed order after the value
// classes: a table of {class name, binder factory} rows. A row whose binder does not exist yet
// has no factory; it is skipped and makes no global. The Game class reads the application
// object, which lives above this library: the shell hands its factory over before the host
// starts (hxScriptBindSetGameFactory).
#pragma once
#include <cstdint>

struct hxScriptClass;
struct hxScriptEngine;

// A new binder on the host's script heap; null (logged) when out of memory.
typedef hxScriptClass* (*hxScriptBinderFactory)(hxScriptEngine* host);

struct hxScriptEngineClass {
  const char* name;
  hxScriptBinderFactory factory;  // null: not built yet
};

constexpr uint32_t hxScriptEngineClassCount = 71;
extern const hxScriptEngineClass hxScriptEngineClasses[hxScriptEngineClassCount];

// The factory of the Game class's binder (null: none).
void hxScriptBindSetGameFactory(hxScriptBinderFactory factory);
// Creates and registers the binder of each row in table order; a binder that cannot be made or
// registered is logged and the next row goes on.
void hxScriptBindEngineClasses(hxScriptEngine* host);
// Makes the host's registerEngineClasses bind the table.
void hxScriptBindInstallEngineClasses();
