// A manifest row whose scene facts one case of a refusal table breaks: the changed facts are the
// row's own facts with the case's change applied.
#pragma once
#include "tools/sample/generator.h"

// Makes row's facts its own facts changed by change; false (leaving the row) when it has none.
inline bool sampleChangeFacts(hxSampleRow* row, void (*change)(hxSampleFacts*)) {
  if (!row->facts) return false;
  row->facts = [original = row->facts, change] {
    hxSampleFacts facts = original();
    change(&facts);
    return facts;
  };
  return true;
}
