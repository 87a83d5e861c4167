// The race HUD on the recording renderer: its layout and transform, the
// rules of its elements read back from the texts and quads it draws, the
// per-view state of split views, the standings toggle and the whole-number
// conversions of its amounts.
//
// The texts are read from the glyph quads of a test font whose glyph for
// character c starts at u = c / 128; every glyph is 8 units wide and moves
// the pen 10 (at text scale 1).
#include "race/race_hud_fixture.h"

namespace {

using namespace kstest;

// ---- layout ------------------------------------------------------------------------------

TEST_F(RaceHudTest, LayoutOffsetsAndTransform)
{
    // One window and settings combination. The splitLayout sentinel -1 keeps the split race off,
    // while 0 to 2 switch it on with that layout number.
    struct Case {
        float aspect;        // window width / height
        int32_t scale, centre;
        int32_t splitLayout; // -1: no split-screen race
        float marginX;       // expected
    };
    // With 4:3 as the base, 16:9 widens 640 to 853.33 and leaves 106.67 on each side. 21:9 widens
    // it to 1120 and leaves 240, so layout 1 cuts 240 back to the 16:9 margin and layout 2 cuts it
    // to 0.
    const float wide = 16.0f / 9.0f, wider = 21.0f / 9.0f;
    const float wideMargin = (640.0f / (1.3333334f / wide) - 640.0f) / 2.0f;
    const float widerMargin = (640.0f / (1.3333334f / wider) - 640.0f) / 2.0f;
    const Case cases[] = {
        {4.0f / 3.0f, 100, 100, -1, 0.0f}, {wide, 100, 100, -1, wideMargin}, {wide, 100, 0, -1, wideMargin},
        {wide, 50, 0, -1, wideMargin},      {wide, 150, 0, -1, wideMargin},  {wider, 100, 50, -1, widerMargin},
        // Two horizontal split views: the split HUD layout caps the margin.
        {wider, 100, 100, 0, widerMargin},  {wider, 100, 100, 1, 106.66666f}, {wider, 100, 100, 2, 0.0f},
    };
    // These values match no transform the cases compute, so a restore that does nothing or writes
    // defaults would show up in the memcmp below.
    const float savedTransform[3] = {0.75f, 4.0f, -6.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " scale " << c.scale << " centre " << c.centre
                                        << " split " << c.splitLayout);
        SetAspectScale(c.aspect);
        gPlayerSettings.hud_scale = c.scale;
        gPlayerSettings.center_hud = c.centre;
        gSplitRaceActive = c.splitLayout >= 0;
        // Two players are set in the non-split cases as well, so those cases also prove that the
        // player count alone does not select the split layout.
        gSplitPlayerCount = 2;
        gPlayerSettings.split_screen_hud_layout = std::max(0, c.splitLayout);
        std::memcpy(gUiTransform, savedTransform, sizeof gUiTransform);
        // Starts at 1 so that both changes can be seen: the layout must clear it and the restore
        // must bring it back.
        gForceUiAspect = 1;

        HUD_LAYOUT l{};
        ComputeHudLayout(&l);
        const float s = float(c.scale) / 100.0f;
        // In a split race the centring setting is ignored: the split cases set it to 100 and still
        // expect 0, so their columns lean out by the whole capped margin.
        const float centre = c.splitLayout >= 0 ? 0.0f : float(c.centre) / 100.0f;
        EXPECT_EQ(l.splitLayout, c.splitLayout >= 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(l.scale, s);
        EXPECT_FLOAT_EQ(l.centre, centre);
        EXPECT_NEAR(l.marginX, c.marginX, 1e-3f);
        EXPECT_FLOAT_EQ(gUiTransform[0], s);
        // Scaling is about x 319.5 and y 239.5. At scale 0.5 the shift is 159.75, and 319.5 * 0.5
        // + 159.75 gives 319.5 again.
        EXPECT_FLOAT_EQ(gUiTransform[1], (1.0f - s) * 319.5f);
        EXPECT_FLOAT_EQ(gUiTransform[2], (1.0f - s) * 239.5f);
        EXPECT_EQ(gForceUiAspect, 0);
        // HUD x -offsetX and 640 + offsetX land on the edges the columns lean to.
        const float canvasLeft = -l.offsetX * gUiTransform[0] + gUiTransform[1];
        const float canvasRight = (640.0f + l.offsetX) * gUiTransform[0] + gUiTransform[1];
        // Both edges cannot be exact at once: with one offset for both sides they add up to 639 +
        // s, while the ideal edges add up to 640. At scale 0.5 that is half a unit off, hence the
        // tolerance.
        EXPECT_NEAR(canvasLeft, -(1.0f - centre) * l.marginX, 0.5f);
        EXPECT_NEAR(canvasRight, 640.0f + (1.0f - centre) * l.marginX, 0.5f);
        // At full scale and fully centred the HUD sits on the plain 640 by 480 canvas, whatever
        // the margin, so neither axis may be offset.
        if (c.scale == 100 && c.centre == 100 && c.splitLayout < 0) {
            EXPECT_FLOAT_EQ(l.offsetX, 0.0f);
            EXPECT_FLOAT_EQ(l.offsetY, 0.0f);
        }
        // The layout carries the caller's transform and aspect flag, so the same struct must go to
        // the restore.
        RestoreUiTransform(&l);
        EXPECT_EQ(std::memcmp(gUiTransform, savedTransform, sizeof gUiTransform), 0);
        EXPECT_EQ(gForceUiAspect, 1);
    }
    // The last case leaves a split race active, so it has to be switched off by hand here.
    gSplitRaceActive = 0;
    gSplitPlayerCount = 0;
    ResetDrawGlobals();
}

// A tall window leans the rows to its top and bottom edges.
TEST_F(RaceHudTest, LayoutOnATallWindow)
{
    SetAspectScale(1.0f);   // 4:4: the canvas is letterboxed
    // With centring at 0 the rows take the full margin. On a square window 480 grows to 640, which
    // leaves 80 above and 80 below.
    gPlayerSettings.center_hud = 0;
    HUD_LAYOUT l{};
    ComputeHudLayout(&l);
    // The restore may come before the checks because they read the layout struct and not the
    // global transform.
    RestoreUiTransform(&l);
    EXPECT_FLOAT_EQ(l.marginX, 0.0f);
    EXPECT_NEAR(l.offsetY, (1.3333334f * 480.0f - 480.0f) / 2.0f, 1e-3f);
    ResetDrawGlobals();
}

// ---- the columns -------------------------------------------------------------------------

TEST_F(RaceHudTest, TimesReadInMinutesSecondsAndMilliseconds)
{
    View().car.lapTimeMs = 0;
    // The four times differ so that each text can be traced to one row: 365123 is 6 * 60000 + 5 *
    // 1000 + 123, which reads 06:05:123.
    View().car.lastLapMs = 365123;
    View().car.bestLapMs = 61000;
    // The largest unsigned value would be -1 if it were treated as signed. Divided unsigned it
    // gives 71582 minutes, with 47295 ms left over.
    gRaceTimeMs = 4294967295u;   // unsigned
    Draw();
    const std::vector<DrawnText> texts = Texts();
    const DrawnText* lap = FindText(texts, L"00:00:000");
    ASSERT_NE(lap, nullptr);
    EXPECT_NEAR(lap->end, 624.0f, 1.0f);   // right-aligned on the right column
    EXPECT_FLOAT_EQ(lap->y, 116.0f);
    EXPECT_EQ(lap->colour, HUD_WHITE);
    EXPECT_NE(FindText(texts, L"06:05:123"), nullptr);
    EXPECT_NE(FindText(texts, L"01:01:000"), nullptr);
    EXPECT_NE(FindText(texts, L"71582:47:295"), nullptr);
    const DrawnText* label = FindText(texts, L"Last Lap");
    ASSERT_NE(label, nullptr);
    // The configured colour carries no alpha of its own here; the label is expected with full
    // alpha joined on.
    EXPECT_EQ(label->colour, 0xff000000u | kDefaultHudColour);
    EXPECT_FLOAT_EQ(label->y, 16.0f);
}

// Calls the three formatters directly, to pin their behaviour on negative values and at the ends
// of the range, which a drawn frame seldom reaches.
TEST_F(RaceHudTest, TimeFormats)
{
    wchar_t out[32];
    EXPECT_STREQ(FormatSignedTime(out, 32, 0), L"00:00:000");
    EXPECT_STREQ(FormatSignedTime(out, 32, 365123), L"06:05:123");
    // Division and remainder both truncate toward zero, so every non-zero field keeps its own
    // minus: -1234 gives 0 minutes, -1 second and -234 ms.
    EXPECT_STREQ(FormatSignedTime(out, 32, -1234), L"00:-1:-234");   // divided as signed values
    EXPECT_STREQ(FormatUnsignedTime(out, 32, 4294967295u), L"71582:47:295");
    // A zero gap takes the minus sign; the plus is for gaps above zero.
    EXPECT_STREQ(FormatGhostGap(out, 32, 0), L"-00:00:000");
    EXPECT_STREQ(FormatGhostGap(out, 32, 1234), L"+00:01:234");
    EXPECT_STREQ(FormatGhostGap(out, 32, -1234), L"-00:01:234");
    // The magnitude of this value, 2147483648, does not fit a signed 32-bit integer, so it must be
    // taken as unsigned. It splits into 35791 minutes, 23 seconds and 648 ms.
    EXPECT_STREQ(FormatGhostGap(out, 32, std::numeric_limits<int32_t>::min()), L"-35791:23:648");
}

// Each draw takes one frame off the show time, and at zero the caption disappears as well as the
// time.
TEST_F(RaceHudTest, GhostSplitShowsItsSignAndRunsDown)
{
    struct Case {
        int32_t gap;
        const wchar_t* text;
    };
    for (const Case c : {Case{0, L"-00:00:000"}, Case{1234, L"+00:01:234"}, Case{-65432, L"-01:05:432"}}) {
        View().ghostGapMs = c.gap;
        // Set again for each case because the draw before it has already shortened it.
        View().ghostGapShowTime = 4.0f;
        Draw();
        const std::vector<DrawnText> texts = Texts();
        const DrawnText* gap = FindText(texts, c.text);
        ASSERT_NE(gap, nullptr) << c.gap;
        EXPECT_FLOAT_EQ(gap->y, 148.0f);
        EXPECT_NEAR((gap->x + gap->end) / 2.0f, 320.0f, 1.0f);   // centred
        EXPECT_NE(FindText(texts, L"Ghost Split"), nullptr);
        EXPECT_FLOAT_EQ(View().ghostGapShowTime, 4.0f - kDt);
    }
    View().ghostGapShowTime = 0.0f;
    Draw();
    EXPECT_FALSE(HasText(L"Ghost Split"));
}

TEST_F(RaceHudTest, SpeedInEachUnit)
{
    // A 600-800-1000 right triangle, so the speed must come from the vector's length and not from
    // one axis or a sum.
    View().body->body.vel = {600.0f, 0.0f, 800.0f};   // 1000 units a second
    struct Case {
        int32_t units;
        float factor;
        const wchar_t* label;
        float y;
    };
    const Case cases[] = {{0, 0.01118f, L"MPH", 444.0f},
                          {1, 0.1118f, L"MPH", 424.0f},   // scaled: ten times, 20 higher
                          {2, 0.1016f, L"FPM", 444.0f},
                          {3, 0.018f, L"KPH", 444.0f},
                          {4, 0.18f, L"KPH", 424.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        gPlayerSettings.speed_units = c.units;
        Draw();
        const std::vector<DrawnText> texts = Texts();
        // The number is cut, not rounded: 1000 * 0.01118 is 11.18 and reads 11, and the scaled
        // 111.8 reads 111 where rounding would give 112.
        std::wstring number = std::to_wstring(int(std::trunc(1000.0f * c.factor)));
        // The number is padded to four places and followed by a space, so 11 is drawn as two
        // spaces, 11 and one more space.
        const DrawnText* speed = FindText(texts, std::wstring(4 - number.size(), L' ') + number + L" ");
        const DrawnText* label = FindText(texts, c.label);
        ASSERT_NE(speed, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(speed->y, c.y);
        EXPECT_FLOAT_EQ(label->y, c.y);
        EXPECT_NEAR(speed->end, label->x, 1.0f);   // the number ends where the label begins
        const DrawnText* scaled = FindText(texts, L"Scaled");
        // Units 1 and 4 are the scaled ones. They sit 20 higher to make room for the extra
        // caption, which takes the row the others use for the number.
        if (c.y == 424.0f) {
            ASSERT_NE(scaled, nullptr);
            EXPECT_FLOAT_EQ(scaled->y, c.y + 20.0f);
            EXPECT_EQ(scaled->colour, 0x44000000u | kDefaultHudColour);
        } else {
            EXPECT_EQ(scaled, nullptr);
        }
    }
}

TEST_F(RaceHudTest, LapCounterAndEndlessLaps)
{
    // The counter shows the lap being driven, so one completed lap of three reads 2/3.
    View().car.lapsDone = 1;
    Draw();
    std::vector<DrawnText> texts = Texts();
    const DrawnText* count = FindText(texts, L"2/3");
    ASSERT_NE(count, nullptr);
    EXPECT_FLOAT_EQ(count->x, 16.0f);
    EXPECT_FLOAT_EQ(count->y, 36.0f);
    // A negative lap count has no total to show: the row must hold the word in place of the
    // fraction, and no 2/-1 may slip through.
    gSession.laps = -1;   // endless
    Draw();
    texts = Texts();
    const DrawnText* finished = FindText(texts, L"Finished");
    ASSERT_NE(finished, nullptr);
    EXPECT_FLOAT_EQ(finished->y, 36.0f);
    EXPECT_EQ(FindText(texts, L"2/-1"), nullptr);
}

// ---- signs -------------------------------------------------------------------------------

TEST_F(RaceHudTest, DirectionSignFadesInHoldsAndFadesOut)
{
    View().signIndex = 5;   // {1, 1, 62, 62}
    // The time starts at 640 and drops by 12 a frame, which is 720 a second.
    View().signTime = 640.0f;
    // The limit of 80 ends the loop even if the sign never runs out; the exact frame is checked
    // after it.
    int frames = 0;
    for (; frames < 80; ++frames) {
        // Read before the draw, since the draw fades by the current time and then shortens it.
        const float t = View().signTime;
        Draw();
        const std::vector<DrawnQuad> sign = QuadsAt(1.0f, 1.0f);
        // Comparing with exactly zero relies on the time being clamped: the 54th frame starts at 4
        // and would otherwise leave -8.
        if (t == 0.0f) {
            EXPECT_TRUE(sign.empty());
            break;
        }
        ASSERT_EQ(sign.size(), 1u) << "t " << t;
        const uint32_t alpha = sign[0].colour >> 24;
        // Both fades change by 2 per unit of time: at 628 the alpha is 2 * 12 = 24, and at 124 it
        // is 248. The ends at 512 and 128 would give 256, one too many for a byte, so they belong
        // to the 255 range.
        if (t >= 128.0f && t <= 512.0f) EXPECT_EQ(alpha, 255u) << "t " << t;
        else if (t > 512.0f) EXPECT_EQ(alpha, uint32_t(2 * int(640.0f - t))) << "t " << t;
        else EXPECT_EQ(alpha, uint32_t(2 * int(t))) << "t " << t;
        EXPECT_EQ(sign[0].colour & 0xffffffu, 0xebebebu);
        EXPECT_FLOAT_EQ(sign[0].u1, 63.0f / 256.0f);
    }
    // 640 / 720 s: gone after the 54th frame of 1/60 s.
    EXPECT_EQ(frames, 54);
}

TEST_F(RaceHudTest, DirectionSignMirroredOnMirroredTracksAndNoneForRowEleven)
{
    // A negative width means the cell is read right to left. On a mirrored track it is flipped
    // once more, so 127 - 62 = 65 becomes the left texel and 127 the right one.
    gSession.mirror = 1;
    View().signIndex = 0;   // {127, 1, -62, 62}: drawn mirrored, so its mirror reads forward
    View().signTime = 300.0f;
    Draw();
    std::vector<DrawnQuad> sign = QuadsAt(65.0f, 1.0f);
    ASSERT_EQ(sign.size(), 1u);
    EXPECT_FLOAT_EQ(sign[0].u1, 127.0f / 256.0f);
    View().signIndex = 11;   // no sign, but its time still runs down
    View().signTime = 300.0f;
    Draw();
    // One frame's worth, 720 / 60, is taken off even though nothing is drawn, so a row without a
    // sign still expires.
    EXPECT_FLOAT_EQ(View().signTime, 300.0f - 12.0f);
    EXPECT_TRUE(QuadsAt(65.0f, 1.0f).empty());
}

// The warning needs an unbroken second of driving the wrong way; the timer restarts from zero as
// soon as the flag drops.
TEST_F(RaceHudTest, WrongWayShowsOnlyAfterASecond)
{
    gWallTimeMs = 256;   // the blink's on phase
    View().progress.wrongWay = 1;
    for (int i = 0; i < 54; ++i) {   // 0.9 s
        Draw();
        ASSERT_TRUE(QuadsAt(129.0f, 65.0f).empty()) << "frame " << i;
    }
    // Were the 0.9 seconds kept over this one frame, the second run would show the sign too early.
    View().progress.wrongWay = 0;   // the flag flickered back
    Draw();
    EXPECT_FLOAT_EQ(gWrongWayTimer, 0.0f);
    View().progress.wrongWay = 1;
    // One frame more than a second, so that rounding in the summed frame times cannot leave the
    // timer just short.
    for (int i = 0; i < 61; ++i) Draw();
    const std::vector<DrawnQuad> sign = QuadsAt(129.0f, 65.0f);
    ASSERT_EQ(sign.size(), 1u);
    EXPECT_EQ(sign[0].colour, HUD_GLASS);
    // It covers a direction sign, blinks, and waits for the countdown.
    View().signIndex = 5;
    View().signTime = 300.0f;
    Draw();
    EXPECT_TRUE(QuadsAt(1.0f, 1.0f).empty());
    // The off phase of the blink hides the warning but not the direction sign, so the two
    // alternate rather than the warning blocking the sign throughout.
    gWallTimeMs = 0;
    Draw();
    EXPECT_TRUE(QuadsAt(129.0f, 65.0f).empty());
    EXPECT_EQ(QuadsAt(1.0f, 1.0f).size(), 1u);
    gWallTimeMs = 256;
    // A countdown still running suppresses the warning even though its second is long past and the
    // blink is in its on phase.
    gCountdownMs = 1200;
    Draw();
    EXPECT_TRUE(QuadsAt(129.0f, 65.0f).empty());
}

// ---- weapon slot ---------------------------------------------------------------------------

TEST_F(RaceHudTest, RouletteCrossFadesIntoTheNextItem)
{
    View().rouletteTime = 1.0f;
    View().rouletteItem = 3.25f;   // item 3, a quarter into item 4
    Draw();
    const std::vector<DrawnQuad> frame = QuadsAt(190.0f, 157.0f);
    ASSERT_EQ(frame.size(), 1u);
    const std::vector<DrawnQuad> three = QuadsAt(32.0f, 224.0f);   // weapon 3's cell
    const std::vector<DrawnQuad> four = QuadsAt(128.0f, 224.0f);   // weapon 4's cell
    ASSERT_EQ(three.size(), 1u);
    ASSERT_EQ(four.size(), 1u);
    // The two weights add up to 0x808080. A quarter of 0x80 is 0x20, so item 4 gets 0x202020 and
    // item 3 the remaining 0x606060; additive blending keeps the total brightness steady during
    // the change.
    EXPECT_EQ(three[0].colour, 0x808080u - 0x202020u);
    EXPECT_EQ(four[0].colour, 0x202020u);
    EXPECT_EQ(three[0].blendMode, BLEND_MODE_ADDITIVE);
    // A held weapon shows alone, white.
    View().rouletteTime = 0.0f;
    // The roulette time is zero by now, so the held weapon decides the cell and the leftover
    // roulette item must not be drawn.
    View().heldWeapon = 7;
    View().ammo = 1;
    Draw();
    const std::vector<DrawnQuad> ball = QuadsAt(0.0f, 192.0f);
    ASSERT_EQ(ball.size(), 1u);
    EXPECT_EQ(ball[0].colour, 0xffffffu);
    EXPECT_TRUE(QuadsAt(128.0f, 224.0f).empty());
}

// Weapon 1 hides a count of one but shows three, while weapons 2 and 4 show even a single shot. No
// ammo shows no count.
TEST_F(RaceHudTest, AmmoCountOfSeveralShots)
{
    struct Case {
        int32_t weapon, ammo;
        bool shown;
    };
    for (const Case c : {Case{1, 1, false}, Case{1, 3, true}, Case{2, 1, true}, Case{4, 1, true}, Case{7, 0, false}}) {
        View().heldWeapon = c.weapon;
        View().ammo = c.ammo;
        Draw();
        const std::vector<DrawnText> texts = Texts();
        const DrawnText* count = FindText(texts, std::to_wstring(c.ammo));
        // The colour is tested along with the digits, so a plain number drawn elsewhere in another
        // colour is not taken for the ammo count.
        EXPECT_EQ(count != nullptr && count->colour == HUD_YELLOW, c.shown) << c.weapon << " " << c.ammo;
    }
}

// ---- place, gaps and standings ---------------------------------------------------------------

TEST_F(RaceHudTest, PlaceCountsLapsBeforeTheLapShareToGo)
{
    Racers(2);
    // The view player is a lap ahead though further from the line.
    View().car.lapsDone = 1;
    // The fraction is the share of the lap still to go, and the remaining distance agrees with it:
    // 15000 is 0.75 of a 20000-unit lap.
    View().progress.lapFraction = 0.75f;
    View().progress.remaining = 15000.0f;
    Slot(1).car.lapsDone = 0;
    Slot(1).progress.lapFraction = 0.25f;
    Slot(1).progress.remaining = 5000.0f;
    Draw();
    std::vector<DrawnText> texts = Texts();
    // The view player stands at 1 + 0.25 laps against 0.75. Sorting by distance to the line alone
    // would put the other racer first, with 5000 against 15000.
    EXPECT_EQ(gHudPosition, 1);
    const DrawnText* place = FindText(texts, L"1st");
    ASSERT_NE(place, nullptr);
    EXPECT_FLOAT_EQ(place->x, 16.0f);
    EXPECT_FLOAT_EQ(place->y, 374.0f);
    EXPECT_FLOAT_EQ(place->scale, 1.5f);
    // Half of a 20000-unit lap behind, 200 units a metre.
    const DrawnText* behind = FindText(texts, L"+50m ");
    ASSERT_NE(behind, nullptr);
    // The gap is right-aligned to x 90 and the name starts there, so the trailing space in the gap
    // text is what separates them.
    EXPECT_NEAR(behind->end, 90.0f, 1.0f);
    EXPECT_FLOAT_EQ(behind->y, 438.0f);
    EXPECT_EQ(behind->colour, BehindGapColour(511));
    const DrawnText* name = FindText(texts, L"Car1");
    ASSERT_NE(name, nullptr);
    EXPECT_FLOAT_EQ(name->x, 90.0f);
    // Timing still pending counts one lap less.
    View().progress.timingPending = 1;
    Draw();
    EXPECT_EQ(gHudPosition, 2);
    EXPECT_TRUE(HasText(L"-50m "));
}

// A neighbour's gap: "-12m ", "+3m " or, in Battle Tag, "-10s ".
bool IsGapText(const std::wstring& t)
{
    // The length test comes first because t[0] and back() need a non-empty string. The trailing
    // space tells these texts from the ghost split, which also starts with a sign.
    return t.size() > 2 && (t[0] == L'-' || t[0] == L'+') && t.back() == L' ';
}

TEST_F(RaceHudTest, OneRacerIsFirst)
{
    Racers(1);
    Draw();
    const std::vector<DrawnText> texts = Texts();
    EXPECT_NE(FindText(texts, L"1st"), nullptr);
    for (const DrawnText& t : texts) EXPECT_FALSE(IsGapText(t.text)) << "no neighbour";
}

TEST_F(RaceHudTest, StandingsListColumnsAndOrder)
{
    gStandingsListOn = 1;
    // Set straight to fully in, since drawing a list that has just been switched on would
    // otherwise catch it part way through its slide.
    gStandingsListSlide = 1.0f;
    struct Case {
        int racers;
        int columns;
    };
    for (const Case c : {Case{12, 1}, Case{13, 2}, Case{16, 2}}) {
        SCOPED_TRACE(c.racers);
        Racers(c.racers);
        Draw();
        const std::vector<DrawnText> texts = Texts();
        // Rounds up, so the first column takes the odd racer: 13 racers make 7 rows and the second
        // column starts at 8, while 16 make 8 rows and it starts at 9.
        const int rows = (c.racers + c.columns - 1) / c.columns;
        const DrawnText* first = FindText(texts, L"1.");
        const DrawnText* top2 = FindText(texts, std::to_wstring(c.columns == 1 ? 2 : rows + 1) + L".");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(top2, nullptr);
        if (c.columns == 1) {
            EXPECT_FLOAT_EQ(top2->x, first->x);
            EXPECT_GT(top2->y, first->y);
        } else {
            // The columns are 204 apart before the list's text scale of 0.75, which makes 153 on
            // the canvas.
            EXPECT_NEAR(top2->x - first->x, 0.75f * 204.0f, 1.0f);
            EXPECT_FLOAT_EQ(top2->y, first->y);
        }
        // The view player (last on the road here) is last, in yellow, with "-".
        const DrawnText* own = FindText(texts, std::to_wstring(c.racers) + L".");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->colour, 0xffffff00u);
    }
}

// Finish places count from zero. A racer without a finish time goes below those who have one,
// whatever the order of the slots.
TEST_F(RaceHudTest, StandingsPutFinishersFirstByPlace)
{
    Racers(3);
    gStandingsListOn = 1;
    gStandingsListSlide = 1.0f;
    Slot(2).finishTimeMs = 70000;
    Slot(2).finishPlace = 1;
    Slot(1).finishTimeMs = 60000;
    Slot(1).finishPlace = 0;
    Draw();
    const std::vector<DrawnText> texts = Texts();
    const DrawnText* car1 = FindText(texts, L"Car1");
    const DrawnText* car2 = FindText(texts, L"Car2");
    const DrawnText* car0 = FindText(texts, L"Car0");
    ASSERT_TRUE(car0 && car1 && car2);
    EXPECT_LT(car1->y, car2->y);
    EXPECT_LT(car2->y, car0->y);
}

TEST_F(RaceHudTest, GapColoursAtTheBreakpoints)
{
    struct Case {
        float g;
        uint32_t colour;
    };
    // Exactly zero is a case apart: it gives full red, while a gap of 1 is nearly pure green with
    // 10 of 255 in red. A NaN takes the same colour as zero.
    const Case standings[] = {
        {0.0f, 0xffff0000u},          {24.99f, 0xffffff00u}, {25.0f, 0xffffff00u},  {49.9f, 0xffff0100u},
        {60.0f, 0xffff0000u},         {-24.99f, 0xffffff00u}, {-25.0f, 0xffffff00u}, {-60.0f, 0xff00ff00u},
        {std::nanf(""), 0xffff0000u}, {1.0f, 0xff0aff00u},
    };
    for (const Case& c : standings) EXPECT_EQ(StandingsGapColour(c.g), c.colour) << c.g;
    struct Shade {
        int32_t c;
        uint32_t ahead, behind;
    };
    // The two scales are mirror images: behind at c equals ahead at 511 - c. Values past 511, such
    // as 9999, stay at the last colour.
    const Shade shades[] = {{0, 0xff10eb10u, 0xffeb1010u},
                            {255, 0xffffeb10u, 0xffebff10u},
                            {256, 0xffebff10u, 0xffffeb10u},
                            {511, 0xffeb1010u, 0xff10eb10u},
                            {9999, 0xffeb1010u, 0xff10eb10u}};
    for (const Shade& s : shades) {
        EXPECT_EQ(AheadGapColour(s.c), s.ahead) << s.c;
        EXPECT_EQ(BehindGapColour(s.c), s.behind) << s.c;
    }
}

TEST_F(RaceHudTest, ViewFinishTimeOnceEveryoneHasFinished)
{
    View().finishTimeMs = 61000;
    View().finishPlace = 2;
    Slot(1).finishTimeMs = 60000;
    Draw();
    // Slot 2 is still racing, so the view's time is held back, while its place is known at once:
    // the stored 2 counts from zero and reads as 3.
    EXPECT_EQ(gViewFinishTimeMs, 0u);
    EXPECT_EQ(gHudPosition, 3);
    Slot(2).finishTimeMs = 62000;
    Draw();
    EXPECT_EQ(gViewFinishTimeMs, 61000u);
}

// ---- finish --------------------------------------------------------------------------------

TEST_F(RaceHudTest, FinishDigitsShrinkFadeInAndReleaseTheRocketView)
{
    // Twelve racers allow a two-digit place, so the layout of both digits can be checked.
    Racers(12);
    View().finishTimeMs = 90000;
    View().finishPlace = 11;   // 12th
    CAMERA& rocket = gCameras[3];
    rocket.inUse = 2;
    gRocketCamera = &rocket;
    Draw();
    // The finish must drop the pointer and also free the camera slot; clearing just one would
    // leave a slot in use that nobody points to.
    EXPECT_EQ(gRocketCamera, nullptr);
    EXPECT_EQ(rocket.inUse, 0);
    // The digits lose 500 units of size a second, so the first frame goes from 300 to about
    // 291.67.
    const float s = 300.0f - 500.0f * kDt;
    EXPECT_FLOAT_EQ(gFinishDigitSize, s);
    // The 256 font page's cells of 1 and 2, side by side at 320 - s and 320.
    const std::vector<DrawnQuad> one = QuadsAt(33.0f, 129.0f), two = QuadsAt(65.0f, 129.0f);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_NEAR(one[0].x0, 320.0f - s - 0.5f, 0.01f);
    EXPECT_NEAR(two[0].x0, 320.0f - 0.5f, 0.01f);
    // Each digit is twice as high as it is wide, and the size is its width.
    EXPECT_NEAR(one[0].y1 - one[0].y0, 2.0f * s, 0.01f);
    // The alpha is the size lost so far, about 8 after the first frame. It passes 255 before the
    // digits reach 32, so it has to be clamped for them to end opaque.
    EXPECT_EQ(one[0].colour >> 24, uint32_t(300.0f - s));
    const std::vector<DrawnText> texts = Texts();
    const DrawnText* t = FindText(texts, L"t");
    const DrawnText* h = FindText(texts, L"h");
    ASSERT_TRUE(t && h);
    EXPECT_EQ(t->colour, HUD_GOLD);
    // 10 units between the letters, at the HUD's text size.
    EXPECT_NEAR(h->x - t->x, 10.0f * t->scale + 10.0f, 1.0f);
    // They shrink to 32 and end opaque.
    for (int i = 0; i < 60; ++i) Draw();
    EXPECT_FLOAT_EQ(gFinishDigitSize, 32.0f);
    EXPECT_EQ(QuadsAt(33.0f, 129.0f).at(0).colour, HUD_WHITE);
    // Racing again, they are 300 wide.
    View().finishTimeMs = 0;
    // A draw without a finish time resets the size, which makes the next finish start its
    // animation from the beginning.
    Draw();
    EXPECT_FLOAT_EQ(gFinishDigitSize, 300.0f);
}

// ---- what each mode shows ----------------------------------------------------------------------

struct ModeRow {
    // One line of the table: a game mode and, for each HUD element, whether it is expected. A new
    // element needs a column here, a value in every row and a check in the loop.
    int32_t mode;
    bool lapCounter, lapTime, raceTime, lastBest, weapon, place, gaps, record, battle, compass, sign, stars;
};

TEST_F(RaceHudTest, StepsDrawnInEachMode)
{
    const ModeRow rows[] = {
        // mode                   lap#   lapT   race   last   weap   place  gaps   rec    battle compass sign  stars
        {GAME_MODE_TIME_TRIAL,    false, true,  false, true,  false, true,  true,  true,  false, true,  true,  false},
        {GAME_MODE_SINGLE_RACE,   true,  true,  true,  true,  true,  true,  true,  false, false, true,  true,  false},
        {GAME_MODE_BATTLE_TAG,    false, false, false, false, true,  true,  true,  false, true,  false, true,  false},
        {GAME_MODE_CHAMPIONSHIP,  true,  true,  true,  true,  true,  true,  true,  false, false, true,  true,  false},
        {GAME_MODE_PRACTICE,      false, false, false, false, false, false, false, false, false, false, false, false},
        {GAME_MODE_STUNT_ARENA,   false, false, false, false, false, false, false, false, false, false, false, true},
        {GAME_MODE_TEST_DRIVE,    false, false, false, false, false, false, false, false, false, false, false, false},
    };
    gPlayerSettings.route_arrows = 0;
    // The record and the stars need something to show, or their absence in a mode would prove
    // nothing.
    gBestTimes.entries[0].timeMs = 65000;
    gStarProgress.total = 3;
    for (const ModeRow& r : rows) {
        SCOPED_TRACE(r.mode);
        gSession.gameMode = r.mode;
        // Set for every mode, because each draw that shows the sign also runs its time down. At
        // 300 the sign is in its fully visible stretch.
        View().signIndex = 5;
        View().signTime = 300.0f;
        Draw();
        const std::vector<DrawnText> texts = Texts();
        bool lapCounter = false, lapTime = false, gaps = false;
        for (const DrawnText& t : texts) {
            // The counter and the lap time share the label Lap, so position tells them apart: the
            // counter's is in the left column at x 16, the time's on the row at y 96.
            if (t.text == L"Lap" && t.x == 16.0f) lapCounter = true;
            if (t.text == L"Lap" && t.y == 96.0f) lapTime = true;
            if (IsGapText(t.text)) gaps = true;
        }
        EXPECT_EQ(lapCounter, r.lapCounter);
        EXPECT_EQ(lapTime, r.lapTime);
        EXPECT_EQ(FindText(texts, L"Race") != nullptr, r.raceTime);
        EXPECT_EQ(FindText(texts, L"Last Lap") != nullptr && FindText(texts, L"Best Lap") != nullptr, r.lastBest);
        EXPECT_EQ(QuadsAt(190.0f, 157.0f).size() == 1u, r.weapon);
        // The view player is third in the fixture's starting field, so this text stands for the
        // place element.
        EXPECT_EQ(FindText(texts, L"3rd") != nullptr, r.place);
        EXPECT_EQ(gaps, r.gaps);
        EXPECT_EQ(FindText(texts, L"Record") != nullptr, r.record);
        EXPECT_EQ(FindText(texts, L"Time left") != nullptr, r.battle);
        EXPECT_EQ(QuadsAt(2.0f, 66.0f).size() == 1u, r.compass);
        EXPECT_EQ(QuadsAt(1.0f, 1.0f).size() == 1u, r.sign);
        EXPECT_EQ(QuadsAt(65.0f, 241.0f).size() == 3u, r.stars);
        EXPECT_NE(FindText(texts, L"MPH"), nullptr);   // every mode
    }
}

// ---- slides, toggle and the per-view state ---------------------------------------------------

TEST_F(RaceHudTest, StandingsToggleOnlyWhereItBelongs)
{
    // The list may be toggled in the racing modes listed as true, but not in a split race nor once
    // the view player has finished.
    struct Case {
        int32_t mode;
        bool split, finished, toggles;
    };
    const Case cases[] = {
        {GAME_MODE_SINGLE_RACE, false, false, true}, {GAME_MODE_TIME_TRIAL, false, false, true},
        {GAME_MODE_BATTLE_TAG, false, false, true},  {GAME_MODE_PRACTICE, false, false, false},
        {GAME_MODE_STUNT_ARENA, false, false, false}, {GAME_MODE_TEST_DRIVE, false, false, false},
        {GAME_MODE_SINGLE_RACE, true, false, false}, {GAME_MODE_SINGLE_RACE, false, true, false},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gSplitRaceActive = c.split;
        View().finishTimeMs = c.finished ? 60000 : 0;
        gStandingsListOn = 0;
        ToggleRaceHud();
        EXPECT_EQ(gStandingsListOn, c.toggles ? 1 : 0) << c.mode << " " << c.split << " " << c.finished;
        // A second call must switch the list off again; where the toggle is refused, it must stay
        // off.
        ToggleRaceHud();
        EXPECT_EQ(gStandingsListOn, 0);
    }
    gSplitRaceActive = 0;
}

TEST_F(RaceHudTest, SlidesFollowTheirStates)
{
    gStandingsListOn = 1;
    // A full slide takes 15 updates, a quarter of a second: fourteen must fall short and the
    // fifteenth must land on 1.
    for (int i = 0; i < 14; ++i) UpdateHudSlides();
    EXPECT_LT(gStandingsListSlide, 1.0f);
    UpdateHudSlides();
    EXPECT_FLOAT_EQ(gStandingsListSlide, 1.0f);
    View().finishTimeMs = 60000;   // the finish switches the list off
    // The slide update itself clears the flag after the finish, so the list starts to leave in the
    // same call.
    UpdateHudSlides();
    EXPECT_EQ(gStandingsListOn, 0);
    EXPECT_LT(gStandingsListSlide, 1.0f);
    // Paused: the HUD leaves and, once the result menu is fully in, is not drawn.
    gSession.paused = 1;
    // One update short of the full menu, so the HUD must still be drawn here; the next update
    // completes the slide and empties the frame.
    for (int i = 0; i < 14; ++i) UpdateHudSlides();
    Draw();
    EXPECT_FALSE(Quads().empty());
    UpdateHudSlides();
    EXPECT_FLOAT_EQ(gResultsMenuSlide, 1.0f);
    Draw();
    EXPECT_TRUE(Quads().empty());
    EXPECT_TRUE(Texts().empty());
    // A paused split-screen race draws no HUD while the menu slides in.
    gSession.paused = 0;
    // An unpaused update moves the menu off its full position first, so the empty frame below is
    // owed to the split race and not to the menu being fully in.
    UpdateHudSlides();
    gSplitRaceActive = 1;
    gSession.paused = 1;
    Draw();
    EXPECT_TRUE(Quads().empty());
    gSplitRaceActive = 0;
}

// Drawing a split view exchanges the HUD globals for that view's own state. The exchange has to be
// undone when drawing throws, or the next view would continue with the wrong values.
TEST_F(RaceHudTest, SplitViewSwapsItsStateAndPutsItBackOnAThrow)
{
    gSplitRaceActive = 1;
    View().car.wheelSpeed = 500.0f;   // half the top end: the first bars rise
    // The globals get values the view's state does not have, so any that leak through or are not
    // put back can be told apart.
    for (int32_t& level : gHudBarLevels) level = 5;
    gHudPosition = 7;
    gFinishDigitSize = 111.0f;
    gHudSinkSlide = 0.25f;
    gHudViews[0].sinkSlide = 0.5f;
    gHudViews[0].position = 2;
    const float caller[3] = {0.5f, 10.0f, 20.0f};
    std::memcpy(gUiTransform, caller, sizeof gUiTransform);
    gForceUiAspect = 1;

    DestroyMenuFont();   // the text steps throw
    // The frame is begun by hand so that the throw comes from DrawRaceHud itself and can be caught
    // around that one call.
    BeginRenderFrame(facade);
    EXPECT_THROW(DrawRaceHud(), std::runtime_error);

    EXPECT_EQ(gHudPosition, 7);
    EXPECT_FLOAT_EQ(gFinishDigitSize, 111.0f);
    EXPECT_FLOAT_EQ(gHudSinkSlide, 0.25f);
    for (int32_t level : gHudBarLevels) EXPECT_EQ(level, 5);
    // The view's own state moved on while it was drawn.
    EXPECT_FLOAT_EQ(gHudViews[0].sinkSlide, 0.5f - 4.0f * kDt);
    EXPECT_GT(gHudViews[0].barLevels[0], 0);
    // At half the top end only the first bar has a level to climb to, so the later bars stay at
    // zero.
    EXPECT_EQ(gHudViews[0].barLevels[6], 0);
    EXPECT_EQ(std::memcmp(gUiTransform, caller, sizeof gUiTransform), 0);
    EXPECT_EQ(gForceUiAspect, 1);
    gSplitRaceActive = 0;
    ResetDrawGlobals();
}

TEST_F(RaceHudTest, TransformIsTheCallersAfterTheHud)
{
    // An enlarged HUD makes sure the transform really changes during the draw; at 100 the restore
    // could not be told from no change.
    gPlayerSettings.hud_scale = 150;
    const float caller[3] = {1.0f, 0.0f, 0.0f};
    std::memcpy(gUiTransform, caller, sizeof gUiTransform);
    Draw();
    EXPECT_EQ(std::memcmp(gUiTransform, caller, sizeof gUiTransform), 0);
    EXPECT_EQ(gCurrentTexturePage, HUD_TEXT_PAGE);
    // The texts were scaled about the canvas centre and the top row kept at
    // the top edge: "Last Lap", 16 below it, lands 24 below it.
    const std::vector<DrawnText> texts = Texts();
    const DrawnText* label = FindText(texts, L"Last Lap");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->y, 24.0f, 1.0f);
    EXPECT_FLOAT_EQ(gMenuFont->scaleX, 1.0f);   // the caller's text scale is back
}

// ---- amounts that are not numbers or do not fit -------------------------------------------------

TEST_F(RaceHudTest, WholeNumbersOfAnyFloat)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        float v;
        int32_t trunc, round;
    };
    // Halves go to the even neighbour, so 2.5 rounds to 2 and 3.5 to 4. NaN gives 0, and values
    // outside the 32-bit range stop at its ends. 2147483520 is the largest float below 2^31 and
    // must come through unchanged.
    const Case cases[] = {{2.5f, 2, 2},   {3.5f, 3, 4},         {-2.7f, -2, -3},      {nan, 0, 0},
                          {inf, INT32_MAX, INT32_MAX}, {-inf, INT32_MIN, INT32_MIN}, {1e20f, INT32_MAX, INT32_MAX},
                          {-3e9f, INT32_MIN, INT32_MIN}, {2147483520.0f, 2147483520, 2147483520}};
    for (const Case& c : cases) {
        EXPECT_EQ(HudTrunc(c.v), c.trunc) << c.v;
        EXPECT_EQ(HudRound(c.v), c.round) << c.v;
    }
    EXPECT_EQ(HudTrunc(600.0f, 0, 511), 511);
    EXPECT_EQ(HudRound(-4.0f, 0, 511), 0);
    // NaN counts as 0 first and is then limited to the range, so a range starting at 1 gives 1.
    EXPECT_EQ(HudTrunc(nan, 1, 5), 1);
    EXPECT_EQ(SignAlpha(nan), 0);
    // Past 640 the fade-in formula goes negative, 2 * (640 - 700), and must be held at 0 instead
    // of wrapping into a large alpha.
    EXPECT_EQ(SignAlpha(700.0f), 0);
    EXPECT_EQ(SignAlpha(-5.0f), 0);
    EXPECT_EQ(RaceMessageAlpha(nan, 3.0f), 0);
    EXPECT_EQ(RaceMessageAlpha(3.0f, 3.0f), 0);
    EXPECT_EQ(RaceMessageAlpha(1.5f, 3.0f), 255);
    // The message fades by 511 a second for its last half second: 0.25 * 511 is 127.75, which
    // rounds to 128. At the full 3 seconds nothing has passed yet, so the alpha is 0.
    EXPECT_EQ(RaceMessageAlpha(0.25f, 3.0f), 128);
}

// Puts NaN and an infinite share into the speed, gaps, message and bars over many frames, since a
// bad value could also build up in state kept between them.
TEST_F(RaceHudTest, SpeedBarsAndTextsOfAmountsThatAreNotNumbers)
{
    Racers(2);
    View().body->body.vel = {std::nanf(""), 0.0f, 0.0f};
    View().car.topEnd = 0.0f;   // an infinite share: every bar rises
    View().car.wheelSpeed = 1.0f;
    Slot(1).progress.lapFraction = std::nanf("");
    Slot(1).progress.remaining = std::nanf("");
    gRaceMessage.timeLeft = std::nanf("");
    gRaceMessage.duration = 3.0f;
    gRaceMessage.line1[0] = L'A';
    // Thirty frames give the bars time to climb to their limit of 1024 and stay there.
    for (int i = 0; i < 30; ++i) Draw();
    EXPECT_TRUE(HasText(L"   0 "));
    for (int32_t level : gHudBarLevels) EXPECT_EQ(level, 1024);
    // A NaN would compare false with every limit and never run out, so the countdown has to turn
    // it into 0.
    EXPECT_FLOAT_EQ(gRaceMessage.timeLeft, 0.0f);
    // A share of 2.5 of the top end: two bars full, the third half lit.
    View().car.topEnd = 1000.0f;
    // The sign is dropped, so reversing lights the bars too: 2500 / 1000 fills two bars and half
    // of the third, 0.5 * 1024 = 512.
    View().car.wheelSpeed = -2500.0f;
    // The bars start at 1024 from the part above, so this also checks that they fall: the fourth
    // has to come all the way down to 0.
    for (int i = 0; i < 120; ++i) Draw();
    EXPECT_EQ(gHudBarLevels[1], 1024);
    EXPECT_EQ(gHudBarLevels[2], 512);
    EXPECT_EQ(gHudBarLevels[3], 0);
}

TEST_F(RaceHudTest, RaceMessageFadesAndCountsDown)
{
    PostRaceMessage(L"Hello", L"World", 0x102030u, 0x405060u, 1, 3.0f);
    Draw();
    const std::vector<DrawnText> texts = Texts();
    const DrawnText* one = FindText(texts, L"Hello");
    const DrawnText* two = FindText(texts, L"World");
    ASSERT_TRUE(one && two);
    // The time is shortened before the alpha is taken, so the first frame is already visible: 511
    // / 60 is about 8.5 and rounds to 9.
    EXPECT_EQ(one->colour, uint32_t(HudRound(kDt * 511.0f)) << 24 | 0x102030u);
    EXPECT_FLOAT_EQ(one->y, 349.0f);
    EXPECT_FLOAT_EQ(two->y, 369.0f);
    EXPECT_FLOAT_EQ(gRaceMessage.timeLeft, 3.0f - kDt);
    // After the finish the continue prompt stands alone below the results table.
    View().finishTimeMs = 60000;
    gRaceSetup.entryCount = 3;
    // The message has a second line on purpose: after the finish only the prompt may appear, so
    // World has to be left out.
    PostRaceMessage(gTextTable[328], L"World", 0xffffffu, 0xffffffu, 5, 3.0f);
    Draw();
    const std::vector<DrawnText> after = Texts();
    const DrawnText* prompt = FindText(after, gTextTable[328]);
    ASSERT_NE(prompt, nullptr);
    EXPECT_FLOAT_EQ(prompt->y, 369.0f);   // three entries end the table at 258
    EXPECT_FALSE(HasText(L"World"));
}

// With no options page open the preview must leave at once, without adding batches or changing the
// caller's transform.
TEST_F(RaceHudTest, PreviewWaitsForTheHudSettingsRows)
{
    const float caller[3] = {1.0f, 0.0f, 0.0f};
    std::memcpy(gUiTransform, caller, sizeof gUiTransform);
    DrawHudPreview();   // no options page is open
    EXPECT_TRUE(gFrameBatches.empty());
    EXPECT_EQ(std::memcmp(gUiTransform, caller, sizeof gUiTransform), 0);
    EXPECT_FALSE(IsHudPreviewRowCurrent());
}

}  // namespace
