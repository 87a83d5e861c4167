// The frontend room's podium stage, read back from the generated collision
// file: the ceremony's cars land on solid steps under each of their spots.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "generated_content.h"
#include "physics/collision_polys.h"
#include "race/podium.h"

namespace {

// The highest floor-like polygon whose box covers (x, z); +1e9 when none.
float TopUnder(const std::vector<COLL_POLY>& polys, float x, float z)
{
    float top = 1e9f;
    for (const COLL_POLY& p : polys) {
        if (p.flags & COLL_POLY_NOT_SOLID) continue;
        if (p.plane.n[1] > -0.9f) continue;   // facing up (+y is down)
        const COLL_BOX_RECORD& b = p.box;
        if (x < b.xmin || x > b.xmax || z < b.zmin || z > b.zmax) continue;
        top = std::min(top, 0.5f * (b.ymin + b.ymax));
    }
    return top;
}

TEST(PodiumStage, EverySpotHasItsStepAndThePlayersSpotThePlinth)
{
    const std::filesystem::path file = kstest::GeneratedContent() / "levels/frontend/frontend.ncp";
    FILE* f = std::fopen(file.string().c_str(), "rb");
    ASSERT_NE(f, nullptr) << file;
    std::vector<COLL_POLY> polys;
    const bool read = LoadCollisionPolys(f, polys);
    std::fclose(f);
    ASSERT_TRUE(read);
    // Places 1, 2, 3 and the player's car: gold above silver above bronze
    // above the plinth.
    const float heights[4] = {360.0f, 240.0f, 160.0f, 40.0f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const VECTOR3 spot = kPodiumSpots[k];
        EXPECT_NEAR(TopUnder(polys, spot.x, spot.z), -heights[k], 1.0f);
        // The step reaches a car's half length around the spot.
        for (float d : {-60.0f, 60.0f}) {
            EXPECT_NEAR(TopUnder(polys, spot.x + d, spot.z), -heights[k], 1.0f);
            EXPECT_NEAR(TopUnder(polys, spot.x, spot.z + d), -heights[k], 1.0f);
        }
    }
}

} // namespace
