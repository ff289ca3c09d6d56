/*
 * Fills the entry-point table by name through the caller's lookup, failing on the first required
 * entry that resolves to null.
 */
#include "platform/gfx/gl/gl_functions.h"

bool hxGlLoadFunctions(hxGlFunctions* gl, hxGlLookup lookup, const char** missing) {
// Entries are tried in list order; the first null one names itself in *missing and returns false,
// leaving every later entry unwritten.
#define HX_GL_LOAD(type, name)                                \
  gl->name = reinterpret_cast<type>(lookup("gl" #name));      \
  if (!gl->name) {                                            \
    *missing = "gl" #name;                                    \
    return false;                                             \
  }
  HX_GL_FUNCTIONS(HX_GL_LOAD)
#undef HX_GL_LOAD
  gl->PolygonOffsetClamp = reinterpret_cast<PFNGLPOLYGONOFFSETCLAMPPROC>(lookup("glPolygonOffsetClamp"));
  *missing = nullptr;
  return true;
}
