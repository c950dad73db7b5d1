#pragma once

// Configuration mode: shows the settings dialog and stores the choice when it
// closes. Returns the loop's result.
int runConfiguration();
