# The DLLs Velloran.scr may take from Windows (see windows-dllsearch.cmake),
# also read by the Windows tests.

# Non-KnownDLLs that Qt's Windows libraries and plug-ins name: delay-loaded.
set(VELLORAN_DELAYLOAD version dwmapi uxtheme winmm wtsapi32 netapi32 userenv mpr winspool d3d11 dxgi)
# DLLs that are KnownDLLs on every Windows from 7 to 11: Windows maps them
# from its own copy, whatever lies beside the program.
set(VELLORAN_KNOWN_DLLS advapi32 clbcatq comdlg32 gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi
    ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32)
