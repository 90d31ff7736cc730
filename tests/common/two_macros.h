#pragma once
// The macro list the recorder tests start from: two user macros, "first" and
// "second", the second selected.
#include "macros/macro_editor.h"
#include "macros/macro_store.h"

namespace tq580::test {

struct TwoMacros {
    TwoMacros() {
        store.userMacroCount = 2;
        store.userMacros[0].name = "first";
        store.userMacros[1].name = "second";
        editor.macroList = {"first", "second"};
        editor.macroListSelection = 1;
    }
    MacroStore store;
    MacroEditor editor;
};

} // namespace tq580::test
