// Objects a test makes by hand (on its stack, with new, or as a plain record) and hands to
// scripts: registered with the kind the engine's own owners give such objects, and removed again
// when the holder goes, so that the next test finds none of them. Objects already registered
// (made by the engine's own create functions) are left to their owners.
#pragma once
#include <type_traits>
#include <vector>

#include "engine/scriptbind/script_kinds.h"

class hxTestScriptObjects {
 public:
  hxTestScriptObjects() = default;
  hxTestScriptObjects(const hxTestScriptObjects&) = delete;
  hxTestScriptObjects& operator=(const hxTestScriptObjects&) = delete;
  ~hxTestScriptObjects() { clear(); }

  void add(const void* object, hxScriptKind kind) {
    if (!object || hxScriptRegistry::has(object, kind) || !hxScriptRegistry::add(object, kind)) return;
    added.push_back({object, kind});
  }
  // By the object's type; a type scripts never take as an object is left alone.
  template <typename T>
  void add(T* object) {
    if constexpr (hxScriptKindOf<std::remove_cv_t<T>>::known) add(object, hxScriptKindOf<std::remove_cv_t<T>>::value);
  }
  void clear() {
    for (const Entry& entry : added) hxScriptRegistry::remove(entry.object, entry.kind);
    added.clear();
  }

 private:
  struct Entry {
    const void* object;
    hxScriptKind kind;
  };
  std::vector<Entry> added;
};
