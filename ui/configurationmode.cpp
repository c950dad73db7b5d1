#include "ui/configurationmode.h"

int runConfiguration()
{
    return 0;
}
