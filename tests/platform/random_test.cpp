/*
 * Pins the exact numbers of the random streams, since a changed generator would change every
 * result drawn from a given seed. A stream's state is a plain value that can be copied, reseeded
 * or put back, and the two global streams must advance independently.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, FollowsTheClassicSequence) {
    // The first values of the classic generator for seed 1 and seed 0.
    ks::RandomStream s;
    const int seed1[] = {41, 18467, 6334, 26500, 19169};
    for (int v : seed1) EXPECT_EQ(s.Next(), v) << "a fresh stream starts as seed 1";
    s.Seed(0);
    const int seed0[] = {38, 7719, 21238, 2437, 8855};
    for (int v : seed0) EXPECT_EQ(s.Next(), v);
}

TEST(Random, StateRoundTripsAndStaysInRange) {
    ks::RandomStream s;
    s.Seed(12345);
    // Copying the stream is the whole save and restore: the copy put back repeats the same draw.
    const ks::RandomStream saved = s;
    int first = s.Next();
    s = saved;
    EXPECT_EQ(s.Next(), first);
    for (int i = 0; i < 10000; i++) {
        int v = s.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, ks::kRandMax);
    }
    float u = s.Unit();
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 1.0f);
}

TEST(Random, TheTwoStreamsDoNotDisturbEachOther) {
    // The global states are put back at the end, so this test does not shift the draws of others.
    const uint32_t savedGameplay = ks::gGameplayRandom.state;
    const uint32_t savedPresentation = ks::gPresentationRandom.state;
    ks::gGameplayRandom.Seed(1);
    ks::gPresentationRandom.Seed(1);
    EXPECT_EQ(ks::gGameplayRandom.Next(), 41);
    for (int i = 0; i < 100; i++) ks::gPresentationRandom.Next();   // drawing a view changes no gameplay draw
    EXPECT_EQ(ks::gGameplayRandom.Next(), 18467);
    EXPECT_EQ(ks::gGameplayRandom.Next(), 6334);
    ks::gPresentationRandom.Seed(1);
    EXPECT_EQ(ks::gPresentationRandom.Next(), 41);
    ks::gGameplayRandom.state = savedGameplay;
    ks::gPresentationRandom.state = savedPresentation;
}
