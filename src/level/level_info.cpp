#include "level/level_info.h"

#include <cstring>

LEVEL_INFO gLevelInfo{};
int32_t gLevelShadowBox = -96;

void ResetLevelInfo(const char* folder, const char* levelPath)
{
    LEVEL_INFO& li = gLevelInfo;
    li = LEVEL_INFO{};
    std::strncpy(li.folder, folder ? folder : "", sizeof li.folder - 1);
    std::strncpy(li.path, levelPath ? levelPath : "", sizeof li.path - 1);
    std::strcpy(li.ENVSTILL, "D:\\gfx\\envstill.bmp");
    std::strcpy(li.ENVROLL, "D:\\gfx\\envroll.bmp");
    li.FARCLIP = 6144.0f;
    li.FOGSTART = 5120.0f;
    li.WORLDRGBPER = 100;
    li.MODELRGBPER = 100;
    li.INSTANCERGBPER = 100;
    li.mirrorOpacity = 0.75f;
    li.mirrorFadeStart = 1.0f;
    li.mirrorFadeLength = 256.0f;
    li.REDBOOK[0] = li.REDBOOK[1] = -1;
    gLevelShadowBox = -96;
}
