#include "host/dllsearch.h"

#include <windows.h>

bool restrictDllSearchToSystem()
{
    // Also governs LoadLibrary calls without flags and the delay-load
    // helper's, which passes none.
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

// The C runtime's own entry for a GUI program: it runs the static
// constructors, then the toolkit's WinMain, which calls main.
extern "C" int WinMainCRTStartup();

// The program's entry point (the link names it): the search is restricted
// before the runtime starts, so no constructor, of Velloran's or of the
// statically linked toolkit's, can load a DLL from the program's folder.
// Where it cannot be restricted the saver does not run at all.
extern "C" int velloranEntry()
{
    if (!restrictDllSearchToSystem())
        ExitProcess(1);
    return WinMainCRTStartup();
}
