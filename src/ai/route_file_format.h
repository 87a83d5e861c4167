// AI route files of a race level: zones (.taz), AI nodes (.fan) and position
// nodes (.pan). Little-endian file records.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

struct AI_ZONE_RECORD {             // 64 bytes
    int32_t id;                     // counts along the lap
    float centre[3];
    float axis[3][3];               // three unit axes
    float halfSize[3];
};
static_assert(sizeof(AI_ZONE_RECORD) == 64);

struct AI_NODE_RECORD {             // 76 bytes
    uint8_t type;
    uint8_t flags;
    uint8_t weaponHints;
    uint8_t pad;
    float racingLine;               // 0 at edge A, 1 at edge B
    float kept8;
    float attackLine;
    float unused16;
    float kept20;
    float kept24;
    int32_t prev[2];
    int32_t next[2];                // next[1] is the branch
    float keptB;
    float edgeB[3];
    float keptA;
    float edgeA[3];
};
static_assert(sizeof(AI_NODE_RECORD) == 76);

struct AI_NODE_FILE_DATA {
    int16_t splitFlag = 0;
    std::vector<AI_NODE_RECORD> nodes;
    int32_t startNode = 0;
    int32_t reserved = 0;
};

struct POSITION_NODE_RECORD {       // 48 bytes
    float pos[3];
    float remaining;                // distance to the finish line along the lap
    int32_t prev[4];
    int32_t next[4];                // -1 none
};
static_assert(sizeof(POSITION_NODE_RECORD) == 48);

struct POSITION_NODE_FILE_DATA {
    int32_t startNode = 0;
    float lapLength = 0;
    std::vector<POSITION_NODE_RECORD> nodes;
};

void WriteAiZoneFile(ks::ByteWriter& w, const std::vector<AI_ZONE_RECORD>& zones);
bool ReadAiZoneFile(ks::ByteReader& r, std::vector<AI_ZONE_RECORD>& out);
void WriteAiNodeFile(ks::ByteWriter& w, const AI_NODE_FILE_DATA& data);
bool ReadAiNodeFile(ks::ByteReader& r, AI_NODE_FILE_DATA& out);
void WritePositionNodeFile(ks::ByteWriter& w, const POSITION_NODE_FILE_DATA& data);
bool ReadPositionNodeFile(ks::ByteReader& r, POSITION_NODE_FILE_DATA& out);
