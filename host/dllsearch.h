#pragma once

// Windows looks for a DLL that is not one of its KnownDLLs in the program's
// own folder first, then in the current folder and along PATH. A saver runs
// from wherever its file lies, Downloads included, so a version.dll left
// there would run inside it. Velloran therefore delay-loads every such DLL it
// imports and, before anything can load one, restricts the search for DLLs
// named without a path to the system folder; the DLLs the toolkit loads
// later by name follow the same rule.
//
// On Windows the program's entry point calls this ahead of the C runtime and
// every static constructor, so main has nothing to do. False when the search
// could not be restricted.
bool restrictDllSearchToSystem();
