#pragma once

class QStringList;

enum class RunMode { Saver, Preview, Configuration };

// The mode a screen-saver host asks for: only the character at index 1 of
// the first argument counts (/s, -S, /screen: saver; /p: preview), lower-cased
// and compared as a whole character; anything else configures.
RunMode runModeFor(const QStringList &arguments);
