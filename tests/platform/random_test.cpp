#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, FollowsTheClassicSequence) {
    // The first values of the classic generator for seed 1 and seed 0.
    ks::RandomStream s;
    const int seed1[] = {41, 18467, 6334, 26500, 19169};
    for (int v : seed1) EXPECT_EQ(ks::Random(s), v) << "a fresh stream starts as seed 1";
    ks::SeedRandom(s, 0);
    const int seed0[] = {38, 7719, 21238, 2437, 8855};
    for (int v : seed0) EXPECT_EQ(ks::Random(s), v);
}

TEST(Random, StateRoundTripsAndStaysInRange) {
    ks::RandomStream s;
    ks::SeedRandom(s, 12345);
    const ks::RandomStream saved = s;
    int first = ks::Random(s);
    s = saved;
    EXPECT_EQ(ks::Random(s), first);
    for (int i = 0; i < 10000; i++) {
        int v = ks::Random(s);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, ks::kRandMax);
    }
    float u = ks::RandomUnit(s);
    EXPECT_GE(u, 0.0f);
    EXPECT_LE(u, 1.0f);
}

TEST(Random, TheTwoStreamsDoNotDisturbEachOther) {
    const uint32_t savedGameplay = ks::gGameplayRandom.state;
    const uint32_t savedPresentation = ks::gPresentationRandom.state;
    ks::gGameplayRandom.Seed(1);
    ks::gPresentationRandom.Seed(1);
    EXPECT_EQ(ks::gGameplayRandom.Next(), 41);
    for (int i = 0; i < 100; i++) ks::gPresentationRandom.Next();   // drawing a view changes no gameplay draw
    EXPECT_EQ(ks::gGameplayRandom.Next(), 18467);
    EXPECT_EQ(ks::Random(), 6334);                                  // the older names are the gameplay stream
    ks::gPresentationRandom.Seed(1);
    EXPECT_EQ(ks::gPresentationRandom.Next(), 41);
    ks::gGameplayRandom.state = savedGameplay;
    ks::gPresentationRandom.state = savedPresentation;
}

TEST(Random, TheTwoStreamsAreIndependent) {
    const ks::RandomStream gameplay = ks::gGameplayRandom, presentation = ks::gPresentationRandom;
    ks::SeedRandom(ks::gGameplayRandom, 7);
    ks::SeedRandom(ks::gPresentationRandom, 7);
    const int a = ks::Random(ks::gGameplayRandom);
    // Drawing on the presentation stream (a shaking camera, a spark) leaves the
    // gameplay sequence where it was.
    for (int i = 0; i < 100; i++) ks::Random(ks::gPresentationRandom);
    ks::SeedRandom(ks::gGameplayRandom, 7);
    EXPECT_EQ(ks::Random(ks::gGameplayRandom), a);
    ks::gGameplayRandom = gameplay;
    ks::gPresentationRandom = presentation;
}
