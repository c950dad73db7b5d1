#pragma once

#include <QtGlobal>

// Preview mode: embeds the rain in the host's window and runs until that
// window is gone. Without a window that is shown (0 included, for an id that
// named none) it ends at once with 0, never putting a window of its own on
// the desktop. Returns the loop's result.
int runPreview(quint64 window);
