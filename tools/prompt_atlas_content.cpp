// The button-prompt atlases under gfx/: one sheet and one icon list per prompt
// family (keyboard and mouse, Xbox, PlayStation, Steam Deck). Every icon is
// drawn from shapes at double size (100 texels high): key caps, a mouse, face
// buttons in each family's style, the d-pad, sticks, triggers and shoulders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "content_generator.h"

namespace content {
namespace {

// Draws four icon sheets from code and writes each as a PNG with an XML list of where its icons
// lie. A sheet function builds a list of icons, each a name, a width and a paint closure; nothing
// is drawn until WriteSheet has given every icon its place and knows the sheet's height. It then
// hands each closure an IconCell, through which the painter lays shapes and labels from back to
// front. Shapes only answer whether a point is inside; IconCell::Fill samples them and blends the
// colour, so the order of the fills decides what stays visible.
constexpr int kCellHeight = 100;
constexpr int kGap = 4;
// At 100 texels an icon and 4 between, nine fit in a row: the ninth ends at 8 x 104 + 100 = 932,
// and a tenth would end at 1036.
constexpr int kSheetWidth = 1024;

// Colours are written 0xAARRGGBB; Over takes them apart into the red, green, blue, alpha byte
// order of the image.
constexpr uint32_t kOutline = 0xFF15171Bu;
constexpr uint32_t kDarkFill = 0xFF2A2D33u;
constexpr uint32_t kMidFill = 0xFF4A4F5Au;
constexpr uint32_t kArmFill = 0xFF5D636Fu;
constexpr uint32_t kLight = 0xFFF2F2F5u;
constexpr uint32_t kKeySide = 0xFF9CA1ACu;
constexpr uint32_t kKeyText = 0xFF22252Cu;
constexpr uint32_t kAccent = 0xFFF0A030u;

struct Point {
    float x, y;
};

// ---- shapes: point tests in cell texels --------------------------------------------------

struct Shape {
    virtual ~Shape() = default;
    // The point is relative to the cell's upper left corner, with y growing downwards. Fill asks
    // 16 times per texel, 160,000 times for a 100 x 100 cell, so the test should stay cheap and
    // must not depend on the order of the calls.
    virtual bool Inside(float x, float y) const = 0;
};

struct RoundRect : Shape {
    float x0, y0, x1, y1, r;
    RoundRect(float ax, float ay, float bx, float by, float radius) : x0(ax), y0(ay), x1(bx), y1(by), r(radius) {}
    bool Inside(float x, float y) const override {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        // How far the point lies beyond the inner rectangle that is r smaller on each side; both
        // distances are above zero only in a corner. For RoundRect(4, 6, 96, 94, 16) the point (5,
        // 7) gives 15 and 15, and 450 > 256 puts it outside. A radius of 0 gives square corners; r
        // must not exceed half the shorter side.
        const float dx = std::max({x0 + r - x, x - (x1 - r), 0.0f});
        const float dy = std::max({y0 + r - y, y - (y1 - r), 0.0f});
        return dx * dx + dy * dy <= r * r;
    }
};

struct Ellipse : Shape {
    float cx, cy, rx, ry;
    Ellipse(float x, float y, float a, float b) : cx(x), cy(y), rx(a), ry(b) {}
    bool Inside(float x, float y) const override {
        // Scales the ellipse to a unit circle; both radii must be above zero, as they are
        // divisors.
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
    }
};

struct Disc : Ellipse {
    Disc(float x, float y, float r) : Ellipse(x, y, r, r) {}
};

struct Capsule : Shape {
    Point a, b;
    float halfWidth;
    Capsule(Point from, Point to, float hw) : a(from), b(to), halfWidth(hw) {}
    bool Inside(float x, float y) const override {
        const float vx = b.x - a.x, vy = b.y - a.y;
        // The position along the segment nearest to the point, held to 0..1 so that the ends come
        // out round. From (33, 33) to (67, 67) the point (40, 30) gives t = 136 / 2312, about
        // 0.059, so the nearest spot is (35, 35) and the squared distance 50. The two ends must
        // differ, or the division is 0 by 0.
        const float t = std::clamp(((x - a.x) * vx + (y - a.y) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        const float dx = x - (a.x + t * vx), dy = y - (a.y + t * vy);
        return dx * dx + dy * dy <= halfWidth * halfWidth;
    }
};

// A convex polygon, corners in either winding.
struct Polygon : Shape {
    std::vector<Point> corners;
    explicit Polygon(std::vector<Point> c) : corners(std::move(c)) {}
    bool Inside(float x, float y) const override {
        int sign = 0;
        for (size_t i = 0; i < corners.size(); ++i) {
            const Point& p = corners[i];
            // The remainder joins the last corner back to the first, which closes the outline.
            const Point& q = corners[(i + 1) % corners.size()];
            const float cross = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
            const int s = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
            // A point on an edge's line has no side, so that edge is left out of the vote and the
            // border counts as inside. The first edge with a side sets the sign that the others
            // must match, which is why either winding works. With no corners at all every point
            // would pass.
            if (s == 0) continue;
            if (sign == 0) sign = s;
            else if (s != sign) return false;
        }
        return true;
    }
};

struct Minus : Shape {
    // Only references are kept, so both operands must outlive this object. Temporaries written
    // inside one Fill call last until that call ends; a Minus stored in a variable needs operands
    // that are variables too.
    const Shape &keep, &cut;
    Minus(const Shape& k, const Shape& c) : keep(k), cut(c) {}
    bool Inside(float x, float y) const override { return keep.Inside(x, y) && !cut.Inside(x, y); }
};

struct Both : Shape {
    // References again, with the same rule on lifetime as Minus.
    const Shape &a, &b;
    Both(const Shape& first, const Shape& second) : a(first), b(second) {}
    bool Inside(float x, float y) const override { return a.Inside(x, y) || b.Inside(x, y); }
};

// An isosceles triangle pointing away from (cx, cy) in direction (dx, dy).
Polygon Arrowhead(float cx, float cy, float dx, float dy, float size) {
    // The direction turned by a quarter, used to spread the two base corners. (dx, dy) must have
    // length 1 for size to hold. Up at (50, 45.5) with size 16 puts the tip at (50, 29.5) and the
    // base corners at (66, 55.1) and (34, 55.1), so the head is 1.6 sizes long and 2 wide.
    const float px = -dy, py = dx;
    return Polygon({{cx + dx * size, cy + dy * size},
                    {cx - dx * size * 0.6f + px * size, cy - dy * size * 0.6f + py * size},
                    {cx - dx * size * 0.6f - px * size, cy - dy * size * 0.6f - py * size}});
}

// ---- one icon cell ------------------------------------------------------------------------------

class IconCell {
public:
    // The cell borrows the sheet and the label painter and checks no bounds against the sheet, so
    // the image must already be large enough for the cell at this place.
    IconCell(Image& img, int x0, int y0, int width, const AtlasLabelPainter& label)
        : img_(img), x0_(x0), y0_(y0), width_(width), label_(label) {}
    float Width() const { return float(width_); }
    float MidX() const { return float(width_) / 2.0f; }

    // Composites the colour over every texel the shape covers, 4 x 4 samples a texel.
    void Fill(uint32_t argb, const Shape& shape) {
        // The loops cover just this cell, so a shape that reaches past its edge is cut off there
        // and cannot touch a neighbour.
        for (int y = 0; y < kCellHeight; ++y)
            for (int x = 0; x < width_; ++x) {
                // Counts the samples inside, at offsets 0.125, 0.375, 0.625 and 0.875 each way.
                // Eight hits of 16 blend the colour at half strength, which smooths the edges.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += shape.Inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f);
                if (hits) Over(img_.At(x0_ + x, y0_ + y), argb, float(hits) / 16.0f);
            }
    }
    void Label(const std::string& text, float cx, float cy, int px, uint32_t argb) {
        // Moves the centre from cell to sheet coordinates. The painter gets the whole sheet and
        // not the cell's limits, so the text has to be short enough to fit.
        label_(img_, text, float(x0_) + cx, float(y0_) + cy, px, argb);
    }

private:
    static void Over(uint8_t* p, uint32_t argb, float coverage) {
        // Source-over blending with colour that is not premultiplied by alpha. The highlight
        // 0x30FFFFFF has alpha 48 / 255, so over an opaque red of 74 it gives 48 + 74 x 207 / 255,
        // rounded to 108.
        const float sa = float(argb >> 24) / 255.0f * coverage;
        const float da = float(p[3]) / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        // Nothing on nothing: leaves the texel alone and avoids the division by zero below.
        if (oa <= 0.0f) return;
        for (int k = 0; k < 3; ++k) {
            const float sc = float((argb >> (16 - 8 * k)) & 255);
            // Dividing by the resulting alpha keeps the full colour at soft edges: half coverage
            // of an opaque colour on an empty texel stores that colour unchanged with alpha 128,
            // so no dark fringe appears when the icon is drawn.
            p[k] = uint8_t(std::lround((sc * sa + float(p[k]) * da * (1.0f - sa)) / oa));
        }
        p[3] = uint8_t(std::lround(oa * 255.0f));
    }

    Image& img_;
    int x0_, y0_, width_;
    const AtlasLabelPainter& label_;
};

// ---- keyboard and mouse ---------------------------------------------------------------------

enum class KeySymbol { None, Up, Down, Left, Right, UpDown, LeftRight, AllArrows, Backspace, Return, Shift, Space,
                       PageUp, PageDown };

// The outline of an upward arrow: a head over a stem.
struct ShiftArrow : Shape {
    float cx, cy, grow;
    ShiftArrow(float x, float y, float g) : cx(x), cy(y), grow(g) {}
    bool Inside(float x, float y) const override {
        // The head's base lies at or below cy while the stem starts at cy - 2, so the two overlap
        // and no crack shows. grow pushes the outline outwards; KeyCap subtracts the arrow at 0
        // from the one at 4 to leave a hollow outline.
        const Polygon head({{cx, cy - 19 - grow}, {cx + 17 + grow, cy + grow * 0.4f}, {cx - 17 - grow, cy + grow * 0.4f}});
        const RoundRect stem(cx - 7 - grow, cy - 2, cx + 7 + grow, cy + 17 + grow, 0);
        return head.Inside(x, y) || stem.Inside(x, y);
    }
};

void KeyCap(IconCell& c, const std::string& label, KeySymbol symbol) {
    // 45.5 is the middle of the light face, which runs from 11 to 80. The darker side shows below
    // it down to 91 and makes the key look raised, so symbols are centred on the face and not on
    // the cell.
    const float w = c.Width(), mid = c.MidX(), faceY = 45.5f;
    c.Fill(kOutline, RoundRect(4, 6, w - 4, 94, 16));
    c.Fill(kKeySide, RoundRect(7, 9, w - 7, 91, 13));
    c.Fill(kLight, RoundRect(11, 11, w - 11, 80, 10));
    // The length is counted in bytes: a single ASCII letter gets 44, while longer labels such as
    // "Esc" get 30 to fit the face.
    if (!label.empty()) c.Label(label, mid, faceY, label.size() == 1 ? 44 : 30, kKeyText);
    const auto head = [&](float x, float y, float dx, float dy, float size) {
        c.Fill(kKeyText, Arrowhead(x, y, dx, dy, size));
    };
    switch (symbol) {
    case KeySymbol::Up: head(mid, faceY, 0, -1, 16); break;
    case KeySymbol::Down: head(mid, faceY, 0, 1, 16); break;
    case KeySymbol::Left: head(mid, faceY, -1, 0, 16); break;
    case KeySymbol::Right: head(mid, faceY, 1, 0, 16); break;
    // Each head's base ends 13 - 6.6 = 6.4 from the middle, which leaves a clear gap between the
    // two.
    case KeySymbol::UpDown: head(mid, faceY - 13, 0, -1, 11); head(mid, faceY + 13, 0, 1, 11); break;
    case KeySymbol::LeftRight: head(mid - 15, faceY, -1, 0, 13); head(mid + 15, faceY, 1, 0, 13); break;
    case KeySymbol::AllArrows:
        head(mid, faceY - 17, 0, -1, 8); head(mid, faceY + 17, 0, 1, 8);
        head(mid - 17, faceY, -1, 0, 8); head(mid + 17, faceY, 1, 0, 8);
        break;
    case KeySymbol::Backspace:
        // The bar's round left end reaches mid - 12.5 and the head's base lies at mid - 3.6, so
        // the head hides the end and the arrow looks like one piece.
        c.Fill(kKeyText, Capsule({mid - 8, faceY}, {mid + 22, faceY}, 4.5f));
        head(mid - 12, faceY, -1, 0, 14);
        break;
    case KeySymbol::Return:
        // Down, then left, then the head: the two strokes share the point (mid + 18, faceY + 8),
        // where their round ends form the corner.
        c.Fill(kKeyText, Capsule({mid + 18, faceY - 18}, {mid + 18, faceY + 8}, 4.0f));
        c.Fill(kKeyText, Capsule({mid + 18, faceY + 8}, {mid - 6, faceY + 8}, 4.0f));
        head(mid - 10, faceY + 8, -1, 0, 12);
        break;
    case KeySymbol::Shift: c.Fill(kKeyText, Minus(ShiftArrow(mid, faceY, 4), ShiftArrow(mid, faceY, 0))); break;
    case KeySymbol::Space:
        c.Fill(kKeyText, Capsule({mid - 24, faceY - 2}, {mid - 24, faceY + 12}, 3.5f));
        c.Fill(kKeyText, Capsule({mid - 24, faceY + 12}, {mid + 24, faceY + 12}, 3.5f));
        c.Fill(kKeyText, Capsule({mid + 24, faceY + 12}, {mid + 24, faceY - 2}, 3.5f));
        break;
    // A head reaches 11 ahead of its centre but only 6.6 behind, so the offsets are uneven. They
    // make this symbol, from faceY - 23 to faceY + 12.6, the exact mirror of the page-down one.
    case KeySymbol::PageUp: head(mid, faceY - 12, 0, -1, 11); head(mid, faceY + 6, 0, -1, 11); break;
    case KeySymbol::PageDown: head(mid, faceY - 6, 0, 1, 11); head(mid, faceY + 12, 0, 1, 11); break;
    case KeySymbol::None: break;
    }
}

// A keyboard: three rows of small keys and a space bar.
void KeyboardPicture(IconCell& c) {
    c.Fill(kOutline, RoundRect(3, 20, 97, 84, 10));
    c.Fill(kKeySide, RoundRect(7, 24, 93, 80, 7));
    const int counts[3] = {7, 6, 5};
    for (int row = 0; row < 3; ++row) {
        const float pitch = 12.0f, y = 29.0f + float(row) * 13.0f;
        // Centres each row on x = 50. Seven keys start at 8 and end at 92, just within the side
        // panel's 7..93, so seven is the most a row can hold at this pitch.
        const float start = 50.0f - pitch * float(counts[row]) / 2.0f;
        for (int k = 0; k < counts[row]; ++k) {
            const float x = start + pitch * float(k);
            c.Fill(kLight, RoundRect(x + 1, y, x + pitch - 1, y + 10, 2.5f));
        }
    }
    c.Fill(kLight, RoundRect(29, 68, 71, 76, 3));
}

enum class MouseButton { Left, Right, Wheel };

void MousePicture(IconCell& c, MouseButton lit) {
    c.Fill(kOutline, RoundRect(22, 6, 78, 95, 27));
    // A named variable, since HalfTop keeps a reference to it for the highlight.
    const RoundRect body(26, 10, 74, 91, 23);
    c.Fill(0xFFE4E5EAu, body);
    struct HalfTop : Shape {
        const Shape& body;
        bool left;
        HalfTop(const Shape& b, bool l) : body(b), left(l) {}
        // Testing the body as well makes the lit button follow the mouse's rounded corner. The
        // line x = 50 belongs to neither half; the divider drawn afterwards covers it.
        bool Inside(float x, float y) const override { return body.Inside(x, y) && y < 47.0f && (left ? x < 50.0f : x > 50.0f); }
    };
    if (lit != MouseButton::Wheel) c.Fill(kAccent, HalfTop(body, lit == MouseButton::Left));
    // The divider, the cross line and the wheel come after the highlight so that they stay visible
    // on top of it.
    c.Fill(kOutline, RoundRect(48.5f, 10, 51.5f, 47, 0));
    c.Fill(kOutline, RoundRect(26, 45.5f, 74, 48.5f, 0));
    c.Fill(kOutline, RoundRect(43, 17, 57, 41, 7));
    c.Fill(lit == MouseButton::Wheel ? kAccent : 0xFF8A909Cu, RoundRect(45.5f, 19.5f, 54.5f, 38.5f, 4.5f));
    if (lit == MouseButton::Wheel) {
        c.Fill(kOutline, Arrowhead(50, 60, 0, -1, 6));
        c.Fill(kOutline, Arrowhead(50, 76, 0, 1, 6));
    }
}

// ---- pads ------------------------------------------------------------------------------------

void FaceButton(IconCell& c, uint32_t fill, const std::string& letter, uint32_t letterColour, uint32_t rim) {
    c.Fill(kOutline, Disc(50, 50, 45));
    c.Fill(fill, Disc(50, 50, 41));
    // A rim of 0 means none; otherwise a ring 5 texels wide is laid over the edge of the fill.
    if (rim) c.Fill(rim, Minus(Disc(50, 50, 41), Disc(50, 50, 36)));
    if (!letter.empty()) c.Label(letter, 50, 50, 46, letterColour);
}

enum class PlaySymbol { Cross, Circle, Square, Triangle };

void PlayStationButton(IconCell& c, PlaySymbol symbol) {
    // Only the dark disc is wanted here: the empty letter skips the label, so the letter colour
    // passed is never used.
    FaceButton(c, kDarkFill, "", 0, 0);
    switch (symbol) {
    case PlaySymbol::Cross:
        c.Fill(0xFF8FB4F0u, Capsule({33, 33}, {67, 67}, 5));
        c.Fill(0xFF8FB4F0u, Capsule({67, 33}, {33, 67}, 5));
        break;
    case PlaySymbol::Circle: c.Fill(0xFFF07F86u, Minus(Disc(50, 50, 21), Disc(50, 50, 14))); break;
    case PlaySymbol::Square: c.Fill(0xFFE592D8u, Minus(RoundRect(31, 31, 69, 69, 3), RoundRect(39, 39, 61, 61, 1))); break;
    case PlaySymbol::Triangle: {
        const Polygon outer({{50, 27}, {74, 67}, {26, 67}});
        // The inner tip sits 14 below the outer one but the base only 7 above, because the steep
        // sides need more vertical distance for the same thickness. The stroke comes out about 7
        // wide all round, like the circle's 21 - 14.
        const Polygon inner({{50, 41}, {62, 60}, {38, 60}});
        c.Fill(0xFF5FD3AEu, Minus(outer, inner));
        break;
    }
    }
}

// Separate bits, so a set of lit arms travels as one int: up and down together are 3.
enum Arm { ARM_UP = 1, ARM_DOWN = 2, ARM_LEFT = 4, ARM_RIGHT = 8 };

void DPad(IconCell& c, int lit) {
    // The bars are named variables because Both refers to them. Filling their union in one go
    // blends each texel once, even where the bars cross.
    const RoundRect vertical(35, 5, 65, 95, 7), horizontal(5, 35, 95, 65, 7);
    c.Fill(kOutline, Both(vertical, horizontal));
    const RoundRect innerV(38.5f, 8.5f, 61.5f, 91.5f, 4.5f), innerH(8.5f, 38.5f, 91.5f, 61.5f, 4.5f);
    c.Fill(kArmFill, Both(innerV, innerH));
    struct ArmInfo {
        int bit;
        RoundRect area;
        float x, y, dx, dy;
    };
    // The lit areas stop at 37 and start again at 63, so the middle square keeps the plain arm
    // colour whatever is lit.
    const ArmInfo arms[4] = {
        {ARM_UP, RoundRect(38.5f, 8.5f, 61.5f, 37, 4.5f), 50, 24, 0, -1},
        {ARM_DOWN, RoundRect(38.5f, 63, 61.5f, 91.5f, 4.5f), 50, 76, 0, 1},
        {ARM_LEFT, RoundRect(8.5f, 38.5f, 37, 61.5f, 4.5f), 24, 50, -1, 0},
        {ARM_RIGHT, RoundRect(63, 38.5f, 91.5f, 61.5f, 4.5f), 76, 50, 1, 0},
    };
    for (const ArmInfo& arm : arms) {
        const bool on = (lit & arm.bit) != 0;
        if (on) c.Fill(kLight, arm.area);
        // The arrow turns dark on a lit arm, as the light grey used on unlit arms would hardly
        // show there.
        c.Fill(on ? kDarkFill : 0xFF8A909Cu, Arrowhead(arm.x, arm.y, arm.dx, arm.dy, 7));
    }
    c.Fill(0xFF3E434Cu, Disc(50, 50, 7));
}

void Stick(IconCell& c, const std::string& letter) {
    c.Fill(kOutline, Disc(50, 50, 45));
    c.Fill(0xFF3B3F47u, Disc(50, 50, 41));
    c.Fill(kArmFill, Disc(50, 50, 31));
    c.Fill(0xFF3B3F47u, Minus(Disc(50, 50, 25), Disc(50, 50, 22.5f)));
    c.Label(letter, 50, 50, 34, kLight);
}

// A trigger: a dome-topped key.
struct TriggerShape : Shape {
    float inset;
    explicit TriggerShape(float i) : inset(i) {}
    bool Inside(float x, float y) const override {
        const RoundRect base(16 + inset, 30, 84 - inset, 94 - inset, 10 - inset * 0.5f);
        const Ellipse dome(50, 46, 34 - inset, 36 - inset);
        // Above y = 46 the dome alone decides, below it the base alone. At that line both are 34 -
        // inset to each side of x = 50, for example 20..80 at inset 4, so the sides meet without a
        // step for every inset. The base's rounded top corners end at y = 40 and so never show.
        return y <= 46.0f ? dome.Inside(x, y) : base.Inside(x, y);
    }
};

void Trigger(IconCell& c, const std::string& label) {
    c.Fill(kOutline, TriggerShape(0));
    c.Fill(kMidFill, TriggerShape(4));
    // A faint white band 6 texels wide along the inside of the edge, mixed over the fill by its
    // low alpha.
    c.Fill(0x30FFFFFFu, Minus(TriggerShape(4), TriggerShape(10)));
    c.Label(label, 50, 62, 28, kLight);
}

void Shoulder(IconCell& c, const std::string& label) {
    c.Fill(kOutline, RoundRect(5, 24, 95, 78, 20));
    c.Fill(kMidFill, RoundRect(9, 28, 91, 74, 16));
    // Both rectangles end at y = 74, so the pale band runs over the top and down the sides but not
    // along the flat bottom.
    c.Fill(0x30FFFFFFu, Minus(RoundRect(9, 28, 91, 74, 16), RoundRect(14, 33, 86, 74, 12)));
    c.Label(label, 50, 51, 28, kLight);
}

// ---- the sheets --------------------------------------------------------------------------------

struct AtlasIcon {
    std::string name;   // the whole name in the icon list
    // Only KeyCap adapts to other widths; the remaining pictures use fixed coordinates for a cell
    // 100 wide.
    int width;
    // Runs after the function that built the icon has returned, so the closure must own copies of
    // what it needs.
    std::function<void(IconCell&)> paint;
};

void WriteSheet(Output& out, const std::string& base, const std::vector<AtlasIcon>& icons,
                const AtlasLabelPainter& label) {
    // The places are worked out first, as the image's height depends on which row the last icon
    // lands in. The 35 keyboard icons take four rows, giving y = 312 and a height of 412.
    std::vector<std::pair<int, int>> places;
    int x = 0, y = 0;
    for (const AtlasIcon& icon : icons) {
        // The gap after an icon is not counted, so one may end exactly at the sheet's edge. No
        // icon may be wider than the sheet, since a new row would not make it fit.
        if (x + icon.width > kSheetWidth) {
            x = 0;
            y += kCellHeight + kGap;
        }
        places.push_back({x, y});
        x += icon.width + kGap;
    }
    Image img(kSheetWidth, y + kCellHeight);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextureAtlas imagePath=\"" + base +
                      "_sheet_double.png\">\n";
    for (size_t i = 0; i < icons.size(); ++i) {
        IconCell cell(img, places[i].first, places[i].second, icons[i].width, label);
        icons[i].paint(cell);
        char line[256];
        // Names go in unescaped and a line is cut at 255 characters, so they must be short and
        // free of XML's special characters.
        std::snprintf(line, sizeof line, "\t<SubTexture name=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n",
                      icons[i].name.c_str(), places[i].first, places[i].second, icons[i].width, kCellHeight);
        xml += line;
    }
    xml += "</TextureAtlas>\n";
    // This name must match the imagePath written into the list above.
    out.Png("gfx/" + base + "_sheet_double.png", img);
    out.Text("gfx/" + base + "_sheet_double.xml", xml);
}

// Every icon is about as wide as it is high: the hint bars place icons 26
// apart at 24 high.
AtlasIcon Key(const std::string& name, const std::string& label, KeySymbol symbol = KeySymbol::None) {
    // Captures by value: the label is a reference to a string that is often a temporary and gone
    // before the icon is painted.
    return {"keyboard_" + name, 100, [=](IconCell& c) { KeyCap(c, label, symbol); }};
}

AtlasIcon SymbolKey(const std::string& name, KeySymbol symbol) { return Key(name, "", symbol); }

AtlasIcon KeyboardIcon() { return {"keyboard", 100, KeyboardPicture}; }

std::vector<AtlasIcon> KeyboardSheet() {
    std::vector<AtlasIcon> icons = {
        SymbolKey("enter", KeySymbol::Return),
        Key("escape", "Esc"),
        SymbolKey("arrows_vertical", KeySymbol::UpDown),
        SymbolKey("arrows_horizontal", KeySymbol::LeftRight),
        SymbolKey("arrow_up", KeySymbol::Up),
        SymbolKey("arrow_down", KeySymbol::Down),
        SymbolKey("arrow_left", KeySymbol::Left),
        SymbolKey("arrow_right", KeySymbol::Right),
        SymbolKey("arrows", KeySymbol::AllArrows),
        SymbolKey("backspace", KeySymbol::Backspace),
        KeyboardIcon(),
    };
    for (const char* letter : {"y", "x", "w", "a", "s", "d", "q", "e", "z", "c", "h", "r", "f", "g", "p"}) {
        std::string upper(letter);
        // Only the printed label is made upper case; the icon's name keeps the small letter, so
        // "y" becomes keyboard_y showing a Y. The sum holds for a..z only.
        upper[0] = char(upper[0] - 'a' + 'A');
        icons.push_back(Key(letter, upper));
    }
    icons.push_back(SymbolKey("shift", KeySymbol::Shift));
    icons.push_back(SymbolKey("space", KeySymbol::Space));
    icons.push_back(Key("delete", "Del"));
    icons.push_back(SymbolKey("page_up", KeySymbol::PageUp));
    icons.push_back(SymbolKey("page_down", KeySymbol::PageDown));
    icons.push_back(Key("f5", "F5"));
    icons.push_back({"mouse_left", 100, [](IconCell& c) { MousePicture(c, MouseButton::Left); }});
    icons.push_back({"mouse_right", 100, [](IconCell& c) { MousePicture(c, MouseButton::Right); }});
    icons.push_back({"mouse_scroll", 100, [](IconCell& c) { MousePicture(c, MouseButton::Wheel); }});
    return icons;
}

// What every pad sheet holds besides its face buttons: the d-pad, the sticks,
// the triggers and shoulders under the family's names, and the keyboard.
struct PadNames {
    std::string prefix;
    // The order matters: AddPadControls draws the first two as triggers and the last two as
    // shoulders, and labels uses the same indices.
    const char* triggers[4];   // left trigger, right trigger, left shoulder, right shoulder
    const char* labels[4];
};

void AddPadControls(std::vector<AtlasIcon>& icons, const PadNames& pad) {
    const std::string& p = pad.prefix;
    icons.push_back({p + "dpad_vertical", 100, [](IconCell& c) { DPad(c, ARM_UP | ARM_DOWN); }});
    icons.push_back({p + "dpad_horizontal", 100, [](IconCell& c) { DPad(c, ARM_LEFT | ARM_RIGHT); }});
    icons.push_back({p + "dpad_up", 100, [](IconCell& c) { DPad(c, ARM_UP); }});
    icons.push_back({p + "dpad_down", 100, [](IconCell& c) { DPad(c, ARM_DOWN); }});
    icons.push_back({p + "dpad", 100, [](IconCell& c) { DPad(c, ARM_UP | ARM_DOWN | ARM_LEFT | ARM_RIGHT); }});
    icons.push_back({p + "stick_l", 100, [](IconCell& c) { Stick(c, "L"); }});
    icons.push_back({p + "stick_r", 100, [](IconCell& c) { Stick(c, "R"); }});
    for (int i = 0; i < 4; ++i) {
        // A copy of its own for the closure, because the PadNames passed in is a temporary that
        // ends with the call.
        const std::string label = pad.labels[i];
        if (i < 2) icons.push_back({p + pad.triggers[i], 100, [label](IconCell& c) { Trigger(c, label); }});
        else icons.push_back({p + pad.triggers[i], 100, [label](IconCell& c) { Shoulder(c, label); }});
    }
    // The one icon here without the family's prefix, so it is called "keyboard" on every sheet.
    icons.push_back(KeyboardIcon());
}

AtlasIcon Face(const std::string& name, uint32_t fill, const std::string& letter, uint32_t colour, uint32_t rim = 0) {
    return {name, 100, [=](IconCell& c) { FaceButton(c, fill, letter, colour, rim); }};
}

std::vector<AtlasIcon> XboxSheet() {
    // In the coloured set the same value serves for the letter and the rim. X and Y are also made
    // in a plain form, dark on pale without a rim, under names that lack "color".
    const uint32_t a = 0xFF6CC644u, b = 0xFFE8504Au, x = 0xFF4A90E8u, y = 0xFFF2C434u;
    std::vector<AtlasIcon> icons = {
        Face("xbox_button_color_a", kDarkFill, "A", a, a), Face("xbox_button_color_b", kDarkFill, "B", b, b),
        Face("xbox_button_color_x", kDarkFill, "X", x, x), Face("xbox_button_color_y", kDarkFill, "Y", y, y),
        Face("xbox_button_x", 0xFFD9DBE0u, "X", kDarkFill), Face("xbox_button_y", 0xFFD9DBE0u, "Y", kDarkFill),
    };
    AddPadControls(icons, {"xbox_", {"lt", "rt", "lb", "rb"}, {"LT", "RT", "LB", "RB"}});
    return icons;
}

std::vector<AtlasIcon> PlayStationSheet() {
    const auto button = [](const std::string& name, PlaySymbol symbol) {
        // Captures the symbol by value, as this helper's parameters are gone by the time the icon
        // is painted.
        return AtlasIcon{"playstation_" + name, 100, [symbol](IconCell& c) { PlayStationButton(c, symbol); }};
    };
    std::vector<AtlasIcon> icons = {button("button_cross", PlaySymbol::Cross), button("button_circle", PlaySymbol::Circle),
                                    button("button_square", PlaySymbol::Square),
                                    button("button_triangle", PlaySymbol::Triangle)};
    // The third and fourth names say "trigger" too, yet they are drawn as shoulders, because the
    // position in the list decides the shape and not the name.
    AddPadControls(icons, {"playstation_",
                           {"trigger_l2", "trigger_r2", "trigger_l1", "trigger_r1"},
                           {"L2", "R2", "L1", "R1"}});
    return icons;
}

std::vector<AtlasIcon> SteamDeckSheet() {
    const uint32_t fill = 0xFF3B3F47u;
    std::vector<AtlasIcon> icons = {Face("steamdeck_button_a", fill, "A", kLight), Face("steamdeck_button_b", fill, "B", kLight),
                                    Face("steamdeck_button_x", fill, "X", kLight), Face("steamdeck_button_y", fill, "Y", kLight)};
    AddPadControls(icons, {"steamdeck_",
                           {"button_l2", "button_r2", "button_l1", "button_r1"},
                           {"L2", "R2", "L1", "R1"}});
    return icons;
}

} // namespace

void WritePromptAtlases(Output& out, const AtlasLabelPainter& label) {
    // The label painter is only borrowed, and each sheet is finished and written before the next
    // one starts.
    WriteSheet(out, "keyboard-mouse", KeyboardSheet(), label);
    WriteSheet(out, "xbox-series", XboxSheet(), label);
    WriteSheet(out, "playstation-series", PlayStationSheet(), label);
    WriteSheet(out, "steam-deck", SteamDeckSheet(), label);
}

} // namespace content
