/*
 * Creates the four value-class binders in the order Vector3, Matrix4x4, Vector3Perm,
 * Matrix4x4Perm, registering each before the host keeps it, and lets
 * hxScriptBindInstallValueClasses hand that routine to the host as its value-class installer.
 */
#include "engine/scriptbind/value_classes.h"

#include "engine/scriptbind/binding.h"

const hxScriptClassDesc* hxScriptVector3PermDesc();
const hxScriptClassDesc* hxScriptMatrix4x4PermDesc();

bool hxScriptBindValueClasses(hxScriptEngine* host) {
  hxScriptBindVector3* vectors = hxScriptNewBinder<hxScriptBindVector3>(host);
  // A failed registration returns false at once: binders kept earlier stay in the host, and later
  // ones are never made.
  if (!hxScriptRegisterBinder(host, vectors)) return false;
  host->vector3 = vectors;
  hxScriptBindMatrix4x4* matrices = hxScriptNewBinder<hxScriptBindMatrix4x4>(host);
  if (!hxScriptRegisterBinder(host, matrices)) return false;
  host->matrix4x4 = matrices;
  hxScriptClass* vectorPerm = hxScriptNewBinder<hxScriptTableClass>(host, hxScriptVector3PermDesc());
  if (!hxScriptRegisterBinder(host, vectorPerm)) return false;
  host->vector3Perm = vectorPerm;
  hxScriptClass* matrixPerm = hxScriptNewBinder<hxScriptTableClass>(host, hxScriptMatrix4x4PermDesc());
  if (!hxScriptRegisterBinder(host, matrixPerm)) return false;
  host->matrix4x4Perm = matrixPerm;
  return true;
}

void hxScriptBindInstallValueClasses() { hxScriptEngine::valueClassInstaller = hxScriptBindValueClasses; }
