// The particle property fixture levels: small custom circuits whose
// properties.txt redefine rows of the particle, trail, surface material and
// dust tables, and the trail kinds of Velmorin.
#include <cstdio>
#include <string>

#include "content_generator.h"

namespace content {
namespace {

// Fairground lights on the second effect page (48 is stored as page 86).
const char* const kTrack21Properties = R"(; fairground sparks on the second effect page
SPARK {
  ID 2
  Name FairgroundSpark
  TexturePage 48
  UV 0.575278 0.25
  UVSize 0.0625 0.0625
  LifeTime 24
  Additive false
}
spark {
  id 3
  texturepage 48
  uv 0.517921 0.25   // the neighbouring sprite
}
)";

// Steam grouped inside an outer block, and a wet surface whose dust row
// sprays water from the wheels.
const char* const kTrack22Properties = R"(TRACK {
  STEAM {
    SPARK {
      ID 3
      Size 400 400
      Additive true
    }
    SPARK {
      ID 4
      Size 1000 1000
    }
  }
}
MATERIAL {
  ID 21
  Dusty true
  DustType 2
}
DUST {
  ID 2
  SparkType 30
  ParticleChance 9
  SmokeType 29
  SmokeChance 0.5
}
)";

// Port Dunmarrow's grass throws up smoke only.
const char* const kDunmarrowProperties = R"(; grass spray of Port Dunmarrow EX
MATERIAL {
  ID 12
  Dusty 1
  DustType 8
}
DUST {
  ID 8
  SparkType -1
  ParticleChance 0
  ParticleRandom 0
  SmokeType 30
  SmokeChance 9
  SmokeRandom 0.1
}
)";

// Three particle kinds past the built-in rows, used by two dust rows.
const char* const kTrack23Properties = R"(SPARK {
  ID 31
  Size 12 12
  UV 0.0 0.0
  UVSize 0.125 0.125
  TexturePage 7
  Color 200 180 120
  Mass 1
  LifeTime 6
  CollideWorld true
}
SPARK {
  ID 32
  Size 20 20
  TexturePage 47
  Mass 0.5
  LifeTime 2
  Grows true
  GrowRate 250
}
SPARK {
  ID 33
  Size 30 30
  TexturePage 47
  Mass 0.5
  LifeTime 3
  Grows true
  GrowRate 100
}
DUST {
  ID 6
  SparkType 31
  ParticleChance 0.2
}
DUST {
  ID 7
  SparkType 32
  SmokeType 33
  SmokeChance 0.3
}
)";

// Brommelt only tints a built-in spark: no particle kind above 30.
const char* const kBrommeltProperties = R"(SPARK {
  ID 5
  Color 120 160 255
}
)";

// Velmorin: eight green-to-cyan trail kinds over the built-in ones, each
// carried by one particle kind from 31 up.
std::string VelmorinProperties()
{
    std::string text = "; Velmorin's ribbons\n";
    char block[512];
    for (int kind = 0; kind < 8; ++kind) {
        std::snprintf(block, sizeof block,
                      "TRAIL {\n  ID %d\n  UV 0.9 0.1\n  UVSize 0.05 0.05\n  UVEnd 0.2 0.6\n  Color 0 255 %d 0\n"
                      "  Fades true\n  Shrinks true\n  Expands false\n  LifeTime 0.3\n  Width 1\n  Length 12\n  TexturePage 47\n}\n",
                      kind, 75 + 25 * kind);
        text += block;
    }
    for (int n = 0; n < 8; ++n) {
        std::snprintf(block, sizeof block,
                      "SPARK {\n  ID %d\n  Size 6 6\n  UVSize 0.0625 0.0625\n  TexturePage 47\n  Mass 1\n"
                      "  LifeTime 1.5\n  HasTrail true\n  TrailType %d\n}\n",
                      31 + n, n);
        text += block;
    }
    return text;
}

} // namespace

void WriteParticleFixtureLevels(Output& out)
{
    const struct {
        const char* folder;
        const char* name;
        const char* properties;
    } levels[] = {
        {"track_21", "Fairground", kTrack21Properties},
        {"track_22", "Steamworks", kTrack22Properties},
        {"track_23", "Embercliff", kTrack23Properties},
        {"dunmarrow", "Port Dunmarrow EX", kDunmarrowProperties},
        {"brommelt", "Brommelt", kBrommeltProperties},
    };
    uint32_t seed = 160;
    for (const auto& level : levels) {
        WriteFixtureCircuit(out, level.folder, level.name, seed++);
        out.Text(std::string("levels/") + level.folder + "/properties.txt", level.properties);
    }
    out.Text("levels/velmorin/properties.txt", VelmorinProperties());
}

} // namespace content
