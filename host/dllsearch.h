#pragma once

// Windows looks for a DLL that is not one of its KnownDLLs in the program's
// own folder first, before its system folders, the current folder and PATH.
// A saver runs from wherever its file lies, Downloads included, so a
// version.dll left there would run inside it. Velloran therefore delay-loads every such DLL it
// imports and, before anything can load one, restricts the search for DLLs
// named without a path to the system folder; the DLLs the toolkit loads
// later by name follow the same rule.
//
// The program's entry point (dllsearch_win.cpp) calls this ahead of the C
// runtime and every static constructor, and ends the process with 1 when it
// returns false: the search could not be restricted. main has nothing to do.
bool restrictDllSearchToSystem();
