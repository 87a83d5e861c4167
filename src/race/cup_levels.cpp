#include "race/cup_levels.h"

int32_t gLevel20Installed = 0;

bool IsCupLevelIndex(int32_t level)
{
    return (level >= 0 && level <= 12) || (level == 20 && gLevel20Installed);
}
