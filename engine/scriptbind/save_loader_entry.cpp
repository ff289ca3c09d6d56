// GameWorldSaveLoaderEntry: one record of a component's saved state, written and read by key.
// Getters read the first value of the key in the form they ask for, whatever its type; a
// missing key reads false, 0, 0.0 or nil. A null record or a key that is no string does nothing
// or gives those values, logged.
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/save_loader.h"
#include "engine/scriptbind/binding.h"

namespace {

using Entry = hxGameWorldSaveLoaderEntry;

bool keyOf(Entry* e, const char* text, uint32_t* key) {
  if (!e || !text) {
    hxLogStub("script: GameWorldSaveLoaderEntry needs a record and a key\n");
    return false;
  }
  *key = hxFourCC(text);
  return true;
}

void addBool(Entry* e, const char* text, bool v) {
  uint32_t key;
  if (keyOf(e, text, &key)) e->addS32(key, v ? 1 : 0);
}
void addU32(Entry* e, const char* text, int32_t v) {
  uint32_t key;
  if (keyOf(e, text, &key)) e->addS32(key, v);
}
void addS32(Entry* e, const char* text, int32_t v) {
  uint32_t key;
  if (keyOf(e, text, &key)) e->addWord(key, uint32_t(v), hxSaveValueSigned);
}
void addF32(Entry* e, const char* text, float v) {
  uint32_t key;
  if (keyOf(e, text, &key)) e->addF32(key, v);
}
void addF64(Entry* e, const char* text, double v) {
  uint32_t key;
  if (keyOf(e, text, &key)) e->addF64(key, v);
}
void addStr(Entry* e, const char* text, const char* v) {
  uint32_t key;
  if (!keyOf(e, text, &key)) return;
  if (!v) {
    hxLogStub("script: GameWorldSaveLoaderEntry.addStr of a value that is not a string\n");
    return;
  }
  e->addStr(key, v);
}

bool getBool(Entry* e, const char* text) {
  uint32_t key;
  return keyOf(e, text, &key) && e->getBool(key);
}
uint32_t getU32(Entry* e, const char* text) {
  uint32_t key;
  return keyOf(e, text, &key) ? e->getU32(key) : 0;
}
int32_t getS32(Entry* e, const char* text) {
  uint32_t key;
  return keyOf(e, text, &key) ? e->getS32(key) : 0;
}
float getF32(Entry* e, const char* text) {
  uint32_t key;
  return keyOf(e, text, &key) ? e->getF32(key) : 0.0f;
}
double getF64(Entry* e, const char* text) {
  uint32_t key;
  return keyOf(e, text, &key) ? e->getF64(key) : 0.0;
}
// The record answers null for a value that is not a string.
const char* getStr(Entry* e, const char* text) {
  uint32_t key;
  return keyOf(e, text, &key) ? e->getStr(key) : nullptr;
}

const hxScriptFunction kFunctions[] = {
    {"addBool", hxScriptFn<addBool>}, {"addU32", hxScriptFn<addU32>}, {"addS32", hxScriptFn<addS32>},
    {"addF32", hxScriptFn<addF32>},   {"addF64", hxScriptFn<addF64>}, {"addStr", hxScriptFn<addStr>},
    {"getBool", hxScriptFn<getBool>}, {"getU32", hxScriptFn<getU32>}, {"getS32", hxScriptFn<getS32>},
    {"getF32", hxScriptFn<getF32>},   {"getF64", hxScriptFn<getF64>}, {"getStr", hxScriptFn<getStr>},
};
const hxScriptClassDesc kEntry = hxScriptClassOf("GameWorldSaveLoaderEntry", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindGameWorldSaveLoaderEntryCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kEntry);
}
