# The race regressions of the race fixtures and the scenes, on the levels that
# stress scene and collision code (included after scenarios.cmake).

# Glenhallow's 32,893 world polygons and its instance polygons, in the grid
# past 16-bit indices; a copy one polygon short is refused by name.
set(large_track_line "^PASS large track collision grid: world=32893 instances=[1-9][0-9]* maximum index=[0-9]+$")
kestrune_scenario(race_glenhallow EXIT 0
  EXPECT "${large_track_line}" "^RACE race-glenhallow-driving: .* contacts=[1-9][0-9]* "
  REJECT "^ERROR" ARGS --test-menu ${S}/race-glenhallow.txt --race glenhallow 0 0 8)
kestrune_damaged_content_scenario(race_glenhallow_truncated EXIT 1
  DAMAGE --rewrite "$<TARGET_FILE:kestrune_fixture_writer> drop-last-poly" FILE levels/glenhallow/glenhallow.ncp
  EXPECT "^ERROR: Large track collision counts were truncated$"
  REJECT "^PASS large track" ARGS --test-menu ${S}/race-glenhallow.txt --race glenhallow 0 0 8)

# The Fairground after its sound scenario, and its animated track models.
kestrune_scenario(race_fairground EXIT 0
  EXPECT "^PASS sound 444: 22050 Hz, volume -1, loop 0, count 1$" "^PASS sound 453: 22050 Hz, volume -1, loop 0, count 1$"
         "^PASS sound 441: 22050 Hz, volume -1, loop 0, count 1$" "^PASS sound 403: 22050 Hz, volume -1, loop 0, count 1$"
         "^PASS sound 420: 22050 Hz, volume -1, loop 0, count 1$"
         "^PASS cross-track object impacts and all 27 surface sounds, including continuous material transitions and paving$"
         "^PASS fairground: 383 instances, [0-9]{3,} animated parts, motion=[0-9.]+$"
         "^PASS animated track textures: [1-9][0-9]* moving models bound to track atlas$"
  REJECT "^ERROR" ARGS --test-menu ${S}/race-fairground.txt --race track_21 0 0 8)

kestrune_scenario(race_wet_spray EXIT 0
  EXPECT "^PASS wet wheel contact emitted spray and mist$"
  REJECT "^ERROR" ARGS --test-menu ${S}/race-wet-spray.txt --race track_22 0 0 8)

# The render rows on both renderers.
set(scene_line "^SCENE reflections=[1-9][0-9]* hidden=[0-9]+ transparency=[1-9][0-9]* ripple-updates=[0-9]+$")
foreach(renderer IN ITEMS vulkan opengl)
  kestrune_scenario(race_garden_render_${renderer} EXIT 0
    EXPECT "^PASS world environment: [1-9][0-9]* visible polygons$" "${scene_line}"
           "^SCENE reflections=[0-9]+ hidden=[0-9]+ transparency=[0-9]+ ripple-updates=[1-9][0-9]*$"
    REJECT "^ERROR" ARGS --test-menu ${S}/race-garden.txt --race garden 0 0 8 --renderer ${renderer})
  kestrune_scenario(race_museum_render_${renderer} EXIT 0
    EXPECT "${scene_line}" "^SCENE reflections=[0-9]+ hidden=[1-9][0-9]* transparency=[0-9]+ ripple-updates=[0-9]+$"
    REJECT "^ERROR" ARGS --test-menu ${S}/race-museum.txt --race museum 0 0 8 --renderer ${renderer})
  kestrune_scenario(race_piano_keys_${renderer} EXIT 0
    EXPECT "^PASS piano overlays=[0-9]+ frame=[0-9]+$" "^PASS sound 439: 12000 Hz, volume 127, loop 0, count 1$"
           "^PASS sound 439: 12000 Hz, volume 127, loop 0, count 2$" "^PASS sound 439: 12800 Hz, volume 127, loop 0, count 1$"
           "^RACE race-piano-black: "
    REJECT "^ERROR" ARGS --test-menu ${S}/race-piano-keys.txt --race track_07 --renderer ${renderer})
endforeach()

kestrune_scenario(race_roof_drop EXIT 0
  EXPECT "^PASS roof collision: 1 hulls, 19 spheres, height -?[0-9]+\\.[0-9]{3}$" "^RACE race-roof-drop: "
  REJECT "^ERROR" ARGS --test-menu ${S}/race-roof-drop.txt --race roofdrop 0 0 8)
kestrune_scenario(race_ospel_grid EXIT 0
  EXPECT "^PASS Ospel grid [0-9]+: [0-9]+ separate cars at their assigned starting slots$"
  REJECT "^ERROR" ARGS --test-menu ${S}/race-ospel-grid.txt --race ospel)
kestrune_scenario(race_corvelline_pages EXIT 0
  EXPECT "^RACE corvelline-loaded: " "^RACE corvelline-other-track: "
  REJECT "^ERROR" ARGS --test-menu ${S}/corvelline.txt --race corvelline 0 0 8)
kestrune_scenario(race_hollendune_petals EXIT 0
  EXPECT "^PASS Hollendune: [1-9][0-9]* of [1-9][0-9]* petal models visible$" "^RACE race-platform-cycle: "
  REJECT "^ERROR" ARGS --test-menu ${S}/race-hollendune-petals.txt --race hollendune 0 0 8)
