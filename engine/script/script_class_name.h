// The class a script file defines is named after the file: the text between the path's last '/'
// (or its start) and the last '.' after it, or to the end when no '.' follows the last '/'.
// Script components, script behaviour-tree nodes and script game states instantiate that class.
#pragma once
#include <cstdint>

// The class name's first character and length within path.
void hxScriptClassNameOf(const char* path, const char** start, uint64_t* length);
// The class name of path as text in out; false (out left empty) when it does not fit.
bool hxScriptClassNameCopy(const char* path, char (&out)[256]);
