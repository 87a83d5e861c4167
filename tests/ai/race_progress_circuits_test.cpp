// A car body moved along the centre line of every generated circuit, both
// route directions, at 1/60 s per frame without physics, with the progress
// updated as the race timers do each frame: the start crossing is timed but
// counts no lap, later forward crossings count, a car that reverses over the
// line gets no lap for driving over it again and does not move ahead in the
// race order, the score never falls while the car advances, and facing back or
// leaving the progress zone reports the wrong way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "generated_content.h"
#include "test_support.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace fs = std::filesystem;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kSpeed = 1500.0f;            // units per second
constexpr float kStep = kSpeed / 60.0f;      // 25 units per frame
constexpr float kCarHeight = -40.0f;         // body origin above the road (+y down)

struct Route {
    std::string name;
    fs::path dir;
    std::string folder;
    std::string File(const char* ext) const { return (dir / (folder + ext)).string(); }
};

// The road's centre line through the AI nodes from the finish line, as a
// closed polyline; distance 0 is on the line and grows along the lap.
class CentreLine {
public:
    void Build()
    {
        points_.clear();
        along_.clear();
        const AI_NODE* start = &gAiNodes[gAiStartNode];
        const AI_NODE* n = start;
        do {
            VECTOR3 c = (n->edgeA + n->edgeB) * 0.5f;
            c.y += kCarHeight;
            points_.push_back(c);
            n = n->next[0];
        } while (n && n != start && points_.size() <= size_t(gAiNodeCount));
        float s = 0;
        for (size_t i = 0; i < points_.size(); ++i) {
            along_.push_back(s);
            const VECTOR3 d = points_[(i + 1) % points_.size()] - points_[i];
            s += std::sqrt(DotProduct(d, d));
        }
        length_ = s;
    }
    float length() const { return length_; }
    size_t size() const { return points_.size(); }
    // Point and unit direction of travel at a distance along the lap (any
    // number of laps either way).
    void At(double distance, VECTOR3* point, VECTOR3* direction) const
    {
        double d = std::fmod(distance, double(length_));
        if (d < 0) d += length_;
        const size_t i = size_t(std::upper_bound(along_.begin(), along_.end(), float(d)) - along_.begin()) - 1;
        const VECTOR3 a = points_[i], b = points_[(i + 1) % points_.size()];
        const VECTOR3 ab = b - a;
        const float segment = std::sqrt(DotProduct(ab, ab));
        *point = a + ab * (float(d - along_[i]) / segment);
        *direction = ab * (1.0f / segment);
    }

private:
    std::vector<VECTOR3> points_;
    std::vector<float> along_;
    float length_ = 0;
};

// What one frame of the race timers saw.
struct Frame {
    int32_t lap;
    int32_t ms;
    float before, after;     // lap fractions
};

class RaceProgressCircuits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new kstest::ScratchDir();
        ok_ = kstest::MakeGeneratedContentView(dir_->path());
        for (const auto& e : fs::directory_iterator(dir_->path() / "levels")) {
            const std::string f = e.path().filename().string();
            if (!fs::is_regular_file(e.path() / (f + ".pan"))) continue;
            routes_.push_back({f, e.path(), f});
            routes_.push_back({f + " reversed", e.path() / "reversed", f});
        }
        std::sort(routes_.begin(), routes_.end(), [](const Route& a, const Route& b) { return a.name < b.name; });
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        routes_.clear();
    }
    void SetUp() override
    {
        savedDt_ = gFrameDt;
        gFrameDt = kDt;
        slot_.type = PLAYER_LOCAL;
        slot_.body = &object_;
        object_.owner = &slot_;
    }
    void TearDown() override
    {
        gFrameDt = savedDt_;
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
    static void Load(const Route& r)
    {
        LoadAiZones(r.File(".taz").c_str());
        LoadAiNodes(r.File(".fan").c_str());
        AssignAiNodesToZones();
        LoadPositionNodes(r.File(".pan").c_str());
    }
    // Puts the car at a distance along the lap, looking along the road (or
    // back along it), lifted by `lift`.
    void Place(double distance, bool facingBack = false, float lift = 0)
    {
        VECTOR3 p, t;
        line_.At(distance, &p, &t);
        p.y -= lift;
        if (facingBack) t = t * -1.0f;
        object_.body.pos = p;
        SetMatrixRow(object_.body.matrix, 0, {t.z, 0, -t.x});
        SetMatrixRow(object_.body.matrix, 1, {0, 1, 0});
        SetMatrixRow(object_.body.matrix, 2, t);
    }
    // The race timers' frame: zone, then progress with the crossing output.
    Frame Update()
    {
        Frame f;
        f.before = slot_.progress.lapFraction;
        UpdateCarZone(&slot_);
        f.lap = ComputeRaceProgress(&slot_, &f.ms);
        f.after = slot_.progress.lapFraction;
        return f;
    }
    int32_t Score() const { return ComputeRaceScore(slot_.progress, laps_); }

    static kstest::ScratchDir* dir_;
    static bool ok_;
    static std::vector<Route> routes_;
    float savedDt_ = 0;
    WORLD_OBJECT object_{};
    PLAYER_SLOT slot_{};
    CentreLine line_;
    int32_t laps_ = 0;
};
kstest::ScratchDir* RaceProgressCircuits::dir_ = nullptr;
bool RaceProgressCircuits::ok_ = false;
std::vector<Route> RaceProgressCircuits::routes_;

// The milliseconds of a frame after the crossing, from the two fractions.
float MsFromFractions(const Frame& f)
{
    return (1.0f - f.after) / (f.before + 1.0f - f.after) * kDt * 1000.0f;
}

TEST_F(RaceProgressCircuits, LapsWrongWayAndScoreAlongTheCentreLine)
{
    ASSERT_TRUE(ok_);
    ASSERT_EQ(routes_.size(), 46u);   // 23 circuits (the stock ones, marlowisk, the particle fixtures, corvelline and ospel), both ways
    for (const Route& r : routes_) {
        SCOPED_TRACE(r.name);
        Load(r);
        ASSERT_GT(gAiNodeCount, 0);
        ASSERT_GT(gPositionNodeCount, 0);
        line_.Build();
        ASSERT_EQ(line_.size(), size_t(gAiNodeCount));
        // The position nodes measure the same lap as the centre line.
        ASSERT_NEAR(line_.length(), gLapLength, 1.0f);
        const double L = line_.length();
        slot_.progress = RACE_PROGRESS{};
        slot_.progress.arrowAngle = 0;
        laps_ = 0;

        // A new car on the grid, 710 behind the line, as CreatePlayer sets it
        // up. (No frame ends exactly on the line.)
        double at = -710;
        Place(at);
        ResetRaceProgress(&slot_.progress);
        UpdateCarZone(&slot_);
        EXPECT_EQ(ComputeRaceProgress(&slot_, nullptr), 0);
        EXPECT_EQ(slot_.progress.wrongWay, 0);
        EXPECT_NEAR(slot_.progress.remaining, 710, 60);
        EXPECT_EQ(slot_.progress.backwardCrossing, 1);
        EXPECT_EQ(slot_.progress.timingPending, 1);

        int32_t score = Score();
        int crossings = 0, backCrossings = 0;
        int32_t expectLap = 0;    // what a forward crossing returns
        bool expectMs = true;     // whether it is timed
        // Drives to `to` at the test speed, forward or reversing (facing along
        // the road either way), checking every frame. False after a failed check.
        auto drive = [&](double to, bool forward) -> bool {
            const double step = forward ? kStep : -kStep;
            while (forward ? at + step <= to : at + step >= to) {
                const double from = at;
                at += step;
                Place(at);
                const Frame f = Update();
                laps_ += f.lap;
                const int32_t s = Score();
                if (slot_.progress.wrongWay != 0) {
                    ADD_FAILURE() << "wrong way at " << at;
                    return false;
                }
                if (!(f.after >= 0 && f.after < 1)) {
                    ADD_FAILURE() << "fraction " << f.after << " at " << at;
                    return false;
                }
                // The line lies at every multiple of the lap length; a car on
                // it has not crossed it yet.
                const double lapsBefore = std::ceil(from / L) - 1, lapsAfter = std::ceil(at / L) - 1;
                if (lapsAfter > lapsBefore) {
                    ++crossings;
                    SCOPED_TRACE(testing::Message() << "forward crossing " << crossings << " at " << at);
                    EXPECT_EQ(f.lap, expectLap);
                    if (expectMs) {
                        // The car's own time past the line, and the fractions' account of it.
                        const float truth = float((at - lapsAfter * L) / kSpeed * 1000.0);
                        EXPECT_LE(at - lapsAfter * L, kStep);
                        EXPECT_NEAR(float(f.ms), truth, 1.0f);
                        EXPECT_NEAR(float(f.ms), MsFromFractions(f), 1.0f);
                    } else {
                        EXPECT_EQ(f.ms, 0);
                    }
                } else if (f.lap != 0 || f.ms != 0) {
                    ADD_FAILURE() << "a crossing at " << at << " (" << f.before << " -> " << f.after << ")";
                    return false;
                }
                if (lapsAfter < lapsBefore) ++backCrossings;
                if (forward ? s < score : s > score) {
                    ADD_FAILURE() << "score went from " << score << " to " << s << " at " << at
                                  << (forward ? " driving forward" : " reversing");
                    return false;
                }
                score = s;
            }
            return true;
        };

        // The start crossing is timed and counts no lap; the next two are laps.
        ASSERT_TRUE(drive(300, true));
        EXPECT_EQ(crossings, 1);
        EXPECT_EQ(slot_.progress.backwardCrossing, 0);
        EXPECT_EQ(slot_.progress.timingPending, 0);
        EXPECT_EQ(laps_, 0);
        expectLap = 1;
        ASSERT_TRUE(drive(2 * L + 300, true));
        EXPECT_EQ(crossings, 3);
        EXPECT_EQ(laps_, 2);

        // Reversing over the line marks it and moves the car back, not a lap ahead.
        const int32_t before = Score();
        ASSERT_TRUE(drive(2 * L - 500, false));
        EXPECT_EQ(backCrossings, 1);
        EXPECT_EQ(slot_.progress.backwardCrossing, 1);
        EXPECT_LT(Score(), before);
        EXPECT_NEAR(double(Score()), 2 * L - 500 - L, 60);   // one lap and 500 short of two
        // Forward over it again: no lap and no time; then the next crossing is a lap.
        expectLap = 0;
        expectMs = false;
        ASSERT_TRUE(drive(2 * L + 300, true));
        EXPECT_EQ(crossings, 4);
        EXPECT_EQ(laps_, 2);
        EXPECT_EQ(slot_.progress.backwardCrossing, 0);
        expectLap = 1;
        expectMs = true;
        ASSERT_TRUE(drive(3 * L + 1000, true));
        EXPECT_EQ(crossings, 5);
        EXPECT_EQ(laps_, 3);

        // Facing back along the road is the wrong way.
        Place(at, true);
        Update();
        EXPECT_EQ(slot_.progress.wrongWay, 1);
        Place(at);
        Update();
        EXPECT_EQ(slot_.progress.wrongWay, 0);

        // Out of the progress zone (lifted high above the road): wrong way, and
        // the distance stays as it was.
        const RACE_PROGRESS onRoad = slot_.progress;
        for (int k = 0; k < 30; ++k) {
            at += kStep;
            Place(at, false, 3000);
            const Frame f = Update();
            EXPECT_EQ(f.lap, 0);
            EXPECT_EQ(slot_.progress.wrongWay, 1);
            EXPECT_EQ(slot_.progress.remaining, onRoad.remaining);
            EXPECT_EQ(slot_.progress.lapFraction, onRoad.lapFraction);
            EXPECT_EQ(slot_.progress.progressZone, onRoad.progressZone);
        }
        // Back on the road it goes on.
        Place(at);
        Update();
        EXPECT_EQ(slot_.progress.wrongWay, 0);
        EXPECT_LT(slot_.progress.remaining, onRoad.remaining);

        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
}

} // namespace

#endif
