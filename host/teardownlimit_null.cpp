#include "host/teardownlimit.h"

// Windows ends a saver's process as its windows go; nothing to bound.
TeardownLimit::~TeardownLimit()
{
}

void TeardownLimit::start(int)
{
}
