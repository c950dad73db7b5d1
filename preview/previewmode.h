#pragma once

#include <QtGlobal>

class QString;

// Preview mode: embeds the rain in the host's preview area named by
// handleText and runs until that area is gone. Returns the loop's result.
int runPreview(const QString &handleText);

// The same for a window whose id was already read (0 names no window).
int runPreviewIn(quint64 window);
