// The four value classes the host binds before any other: Vector3 (the vector pool, and the
// metatable of every light userdata), Matrix4x4 (the matrix pool), Vector3Perm and
// Matrix4x4Perm (values kept in 12- and 64-byte full userdata beyond the pools' frame).
#pragma once

struct Matrix4x4;
struct hxScriptEngine;

// Creates and registers the four binders in that order and keeps them in the host. False
// (logged) on failure. The host calls it during init once hxScriptBindInstallValueClasses ran.
bool hxScriptBindValueClasses(hxScriptEngine* host);
// Makes every host initialised from now on bind the value classes.
void hxScriptBindInstallValueClasses();

// Matrix4x4.createRotationXYZ's matrix: angles in degrees, with row vectors about x first, then y,
// then z (X(x) Y(y) Z(z)). The classes that take a rotation in degrees share it.
Matrix4x4 hxScriptRotationXYZ(float xDegrees, float yDegrees, float zDegrees);
