// The private images replays carry: exactly the replay size of each type,
// field by field, model slots written 0 and left alone when put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "objects/aircraft.h"
#include "objects/dragon.h"
#include "objects/lamps.h"
#include "objects/object_types.h"
#include "objects/scenery.h"
#include "objects/train.h"
#include "objects/water_objects.h"
#include "objects/world_object.h"
#include "replay/file/replay_state.h"
#include "replay/replay_private_images.h"

namespace {

struct Case {
    int32_t type;
    size_t recordSize;
    std::vector<size_t> modelWords;   // word indices of model slots: not carried
};

// A record whose every word is a distinct float.
std::vector<uint32_t> Pattern(size_t bytes, float base)
{
    std::vector<uint32_t> words(bytes / 4);
    for (size_t i = 0; i < words.size(); i++) {
        const float f = base + 0.25f * float(i);
        std::memcpy(&words[i], &f, 4);
    }
    return words;
}

TEST(ReplayPrivateImage, EveryTypeRoundTripsAtItsReplaySize)
{
    const Case cases[] = {
        {3, sizeof(PLANE_PROP), {0}},   {4, sizeof(HELICOPTER), {0, 1}}, {5, sizeof(DRAGON), {0, 1}},
        {8, sizeof(BOAT), {}},          {10, sizeof(RADAR), {}},         {11, sizeof(BALLOON), {}},
        {12, sizeof(ROCKING_HORSE), {}}, {13, sizeof(TRAIN), {12, 13}},  {14, sizeof(LAMP), {}},
        {OBJECT_TYPE_SPLASH, sizeof(SPLASH_DATA), {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.recordSize, GetReplayPrivateDataSize(c.type)) << "type " << c.type;
        std::vector<uint32_t> live = Pattern(c.recordSize, 1.0f);
        WORLD_OBJECT object{};
        object.type = c.type;
        object.data = live.data();
        const std::vector<uint8_t> image = WriteReplayPrivateImage(&object);
        ASSERT_EQ(image.size(), c.recordSize) << "type " << c.type;
        for (size_t w : c.modelWords) {
            uint32_t word;
            std::memcpy(&word, &image[w * 4], 4);
            EXPECT_EQ(word, 0u) << "type " << c.type << " model word " << w;
        }
        // Put back over another live record: every carried word taken, the model slots kept.
        std::vector<uint32_t> other = Pattern(c.recordSize, 900.0f);
        const std::vector<uint32_t> before = other;
        WORLD_OBJECT target{};
        target.type = c.type;
        target.data = other.data();
        ApplyReplayPrivateImage(&target, image);
        for (size_t w = 0; w < other.size(); w++) {
            const bool model = std::find(c.modelWords.begin(), c.modelWords.end(), w) != c.modelWords.end();
            ASSERT_EQ(other[w], model ? before[w] : live[w]) << "type " << c.type << " word " << w;
        }
        EXPECT_EQ(WriteReplayPrivateImage(&target), image) << "type " << c.type;
    }
}

TEST(ReplayPrivateImage, TypesWithoutARecordCarryZerosOrNothing)
{
    WORLD_OBJECT planet{};
    planet.type = 2;   // a replay size, but no private record
    EXPECT_EQ(WriteReplayPrivateImage(&planet), std::vector<uint8_t>(72, 0));
    WORLD_OBJECT cone{};
    cone.type = 36;
    EXPECT_TRUE(WriteReplayPrivateImage(&cone).empty());
    // An image of the wrong size changes nothing.
    std::vector<uint32_t> radar = Pattern(sizeof(RADAR), 3.0f);
    WORLD_OBJECT object{};
    object.type = 10;
    object.data = radar.data();
    const std::vector<uint32_t> before = radar;
    ApplyReplayPrivateImage(&object, std::vector<uint8_t>(8, 0xff));
    EXPECT_EQ(radar, before);
}

} // namespace
