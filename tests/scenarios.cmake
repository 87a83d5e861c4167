# The program's own verification runs. Each checks the exit status and the lines it prints.

kestrune_scenario(debug_clean_exit EXIT 0 ARGS --test-debug-clean-exit)
kestrune_scenario(debug_exception EXIT 1
  EXPECT "^ERROR: Intentional exception for console survival test$" ARGS --test-debug-exception)
kestrune_scenario(render_without_value EXIT 1
  EXPECT "^ERROR: -render requires auto, vulkan or opengl$" ARGS --test-debug-clean-exit -render)
kestrune_scenario(renderer_unknown EXIT 1
  EXPECT "^ERROR: Renderer must be auto, vulkan or opengl$" ARGS --renderer fast)
kestrune_scenario(unknown_test_option EXIT 1
  EXPECT "^ERROR: Unknown verification scenario: --test-no-such-scenario$" ARGS --test-no-such-scenario)
kestrune_scenario(plain_run EXIT 0
  EXPECT "^PASS frontend: [0-9]+ polygons, [0-9]+ instances, original camera/menu" ARGS --plain-run)
# The automatic choice draws through Vulkan (lavapipe under Xvfb in CI) and falls
# back to OpenGL 2.0 on the same window when Vulkan fails.
kestrune_scenario(renderer_auto_vulkan EXIT 0
  EXPECT "^PASS frontend: .*GPU llvmpipe" REJECT "Vulkan unavailable" "^Renderer: OpenGL" ARGS --plain-run)
kestrune_scenario(renderer_auto_vulkan_profile EXIT 0 ENV KESTRUNE_PROFILE=1
  EXPECT "^GPU_SCENE draws=[0-9]+ chunks=[0-9]+ dirty=[0-9]+ models=[0-9]+ lights=[0-9]+ records=[0-9]+ bindless=0 compute=1 cameras=[0-9]+ inputDraws=[0-9]+ streamIndices=[0-9]+ commandKeys=[0-9]+$"
  REJECT "^COMMAND_CACHE" ARGS --plain-run)
kestrune_scenario(renderer_auto_vulkan_cache EXIT 0 ENV KESTRUNE_PROFILE_DETAIL=1
  EXPECT "^COMMAND_CACHE frames=600 chunks=[0-9]+ dirty=[0-9]+ keys=[0-9]+$" REJECT "^GPU_SCENE" ARGS --plain-run)
kestrune_scenario(renderer_auto_vulkan_late_failure EXIT 0 ENV KESTRUNE_TEST_VULKAN_FAIL=late
  EXPECT "^Vulkan unavailable: Simulated Vulkan pipeline initialization failure; trying OpenGL 2\\.0\\.$"
         "^Renderer: OpenGL 2\\.0: " "^PASS frontend: .*GPU OpenGL 2\\.0: "
  ARGS --plain-run)
kestrune_scenario(renderer_auto_without_vulkan_driver EXIT 0 ENV VK_ICD_FILENAMES=/nonexistent.json
  EXPECT "^Vulkan unavailable: .+; trying OpenGL 2\\.0\\.$" "^PASS frontend: .*GPU OpenGL 2\\.0: "
  ARGS --plain-run)
kestrune_scenario(renderer_vulkan_without_vulkan_driver EXIT 1 ENV VK_ICD_FILENAMES=/nonexistent.json
  EXPECT "^ERROR: .+" REJECT "Vulkan unavailable" ARGS --plain-run --renderer vulkan)
kestrune_scenario(profile_report EXIT 0 ENV KESTRUNE_PROFILE=1
  EXPECT "^PROFILE update=[0-9.]+ scene=[0-9.]+ objects=[0-9.]+ submit=[0-9.]+ ms/frame fps=[0-9.]+$"
         "^FRAME_TIMES p50=[0-9.]+ p95=[0-9.]+ p99=[0-9.]+ max=[0-9.]+ over16=[0-9]+ over33=[0-9]+$"
  ARGS --profile-run)
kestrune_scenario(car_reader EXIT 0
  EXPECT "^PASS car parameter reader: LF/CRLF, comments, adjacent braces, optional fields and all four wheels$"
         "^PASS attached car camera: custom/default offsets, CoM, scaling, pitch, rear view and fixed offset$"
         "^PASS Level metadata: case, escaped comments, comma-separated vectors and numeric prefixes$"
         "^PASS reverse tracks: folder detection, availability, partial overrides and reverse start metadata$"
  ARGS --test-car-reader)
kestrune_scenario(settings EXIT 0
  EXPECT "^PASS display-name order: [0-9]+ custom cars, [0-9]+ custom tracks; stock IDs preserved$"
         "^PASS immediate selection save, folder identity, frontend track restore and removed car fallback$"
         "^PASS settings roundtrip and malformed settings validation$"
  ARGS --test-settings)
kestrune_scenario(finish_digits EXIT 0
  EXPECT "^PASS all ten finish digits: full silhouettes and transparent padding$" ARGS --test-finish-digits)
kestrune_scenario(renderer_opengl EXIT 0
  EXPECT "^Renderer: OpenGL 2\\.0: .+ \\(driver .+; GLSL 1\\.10\\)$" "^PASS frontend: .*GPU OpenGL 2\\.0: "
  ARGS --plain-run --renderer opengl)
kestrune_scenario(renderer_auto_vulkan_unavailable EXIT 0 ENV KESTRUNE_TEST_VULKAN_FAIL=1
  EXPECT "^Vulkan unavailable: Simulated unavailable Vulkan runtime; trying OpenGL 2\\.0\\.$"
         "^Renderer: OpenGL 2\\.0: " "^PASS frontend: .*GPU OpenGL 2\\.0: "
  ARGS --plain-run)
kestrune_scenario(renderer_vulkan_unavailable EXIT 1 ENV KESTRUNE_TEST_VULKAN_FAIL=1
  EXPECT "^ERROR: Simulated unavailable Vulkan runtime$" ARGS --plain-run --renderer vulkan)
kestrune_scenario(water_contact EXIT 0
  EXPECT "^PASS water union: 1000 stationary/overlap updates, order, separate cars, exit, re-entry and scene reset$"
         "^PASS effect near/far clipping, shared fan projection, UVs and invisible rejection$"
  ARGS --test-water-contact)
kestrune_scenario(custom_animations EXIT 0
  EXPECT "^PASS custom animations: real Hollendune petals, visibility inheritance, delay, loops and easing$"
  ARGS --test-custom-animations)
kestrune_scenario(content_check EXIT 0
  EXPECT "^PASS startup content: installed car and playable track found before graphics initialization$"
  ARGS --test-content-check)

# Runs on a copy of the program beside a scratch data folder holding only the
# given (empty) content folders ("-" for none).
function(kestrune_scratch_data_scenario name folders)
  cmake_parse_arguments(S "" "EXIT" "EXPECT;ARGS" ${ARGN})
  set(expects)
  foreach(e IN LISTS S_EXPECT)
    list(APPEND expects --expect "${e}")
  endforeach()
  add_test(NAME scenario.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit ${S_EXIT} ${expects} --
            ${CMAKE_CURRENT_SOURCE_DIR}/run_in_scratch_data.sh ${folders} $<TARGET_FILE:kestrune> ${S_ARGS})
  set_tests_properties(scenario.${name} PROPERTIES LABELS scenario TIMEOUT 300)
endfunction()
kestrune_scratch_data_scenario(content_check_no_cars levels EXIT 1
  EXPECT "^ERROR: No cars found\\. Install at least one complete car in cars/\\.$" ARGS --test-content-check)
kestrune_scratch_data_scenario(content_check_no_tracks cars EXIT 1
  EXPECT "^ERROR: No playable tracks found\\. Install at least one complete playable track in levels/\\.$"
  ARGS --test-content-check)
kestrune_scratch_data_scenario(content_check_no_content - EXIT 1
  EXPECT "^ERROR: No cars or playable tracks found\\. Install at least one car in cars/ and one playable track in levels/\\.$"
  ARGS --test-content-check)

# Interactive starts, as a player makes them, on a copy of the program beside
# links to the generated content; the run is ended as closing the window ends it.
function(kestrune_interactive_scenario name)
  cmake_parse_arguments(S "" "EXIT" "EXPECT;OPTIONS" ${ARGN})
  set(expects)
  foreach(e IN LISTS S_EXPECT)
    list(APPEND expects --expect "${e}")
  endforeach()
  add_test(NAME scenario.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit ${S_EXIT} ${expects} --
            ${CMAKE_CURRENT_SOURCE_DIR}/run_interactive.sh $<TARGET_FILE:kestrune> ${CMAKE_SOURCE_DIR}/game ${S_OPTIONS})
  set_tests_properties(scenario.${name} PROPERTIES LABELS scenario TIMEOUT 120)
endfunction()
# A settings file naming a frontend level that is gone still starts, and the
# next save names the level that was shown.
kestrune_interactive_scenario(interactive_stale_frontend_level EXIT 0
  EXPECT "^PASS frontend: [0-9]+ polygons" "^kestrune.cfg: frontend \"frontend\"$" "^saved: desktop.cfg$"
  OPTIONS --file "kestrune.cfg=frontend \"gone\"")
# A player settings file that cannot be saved is the run's error, but the rest
# of the shutdown (the desktop settings among it) happens first.
kestrune_interactive_scenario(interactive_failed_settings_save EXIT 1
  EXPECT "^ERROR: Cannot save frontend settings$" "^saved: desktop.cfg$" "^PASS frontend: "
  OPTIONS --block kestrune.cfg.tmp --drop-before-quit desktop.cfg)

# scripts/content without a built generator fails and makes no empty content.
add_test(NAME scripts.content_without_generator
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 1
          --expect "^scripts/content: the content generator .*/build/release/kestrune-content is missing; run scripts/build release first$"
          --expect "^game folder: absent$"
          -- ${CMAKE_CURRENT_SOURCE_DIR}/scripts/content_without_generator.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(scripts.content_without_generator PROPERTIES LABELS scenario TIMEOUT 60)
# An interactive start: startup slides, the intro and the press-start screen
# pass, and the game stays open until it is closed.
kestrune_interactive_scenario(interactive_start_stays_open EXIT 0
  EXPECT "^PASS frontend: [0-9]+ polygons, [0-9]+ instances, original camera/menu"
  OPTIONS --seconds 12)

# Menu scripts (tests/scripts): steps, their MENU lines and the verdict.
set(S ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
kestrune_scenario(script_comments_only EXIT 0
  EXPECT "^PASS frontend: " ARGS --test-menu ${S}/comments-only.txt)
kestrune_scenario(script_timestep EXIT 0
  EXPECT "^MENU 4:  item -1, action TIMESTEP:0\\.05$" "^MENU 7:  item -1, action NONE$" "^PASS frontend: "
  ARGS --test-menu ${S}/timestep.txt)
kestrune_scenario(script_timestep_zero EXIT 1
  EXPECT "^ERROR: Invalid test timestep$" ARGS --test-menu ${S}/timestep-zero.txt)
kestrune_scenario(script_timestep_too_long EXIT 1
  EXPECT "^ERROR: Invalid test timestep$" ARGS --test-menu ${S}/timestep-too-long.txt)
kestrune_scenario(script_hud_limits EXIT 0
  EXPECT "^MENU 1:  item -1, action HUD:150:100$" "^PASS frontend: " ARGS --test-menu ${S}/hud-limits.txt)
kestrune_scenario(script_hud_scale_high EXIT 1
  EXPECT "^ERROR: Invalid HUD test settings$" ARGS --test-menu ${S}/hud-scale-high.txt)
kestrune_scenario(script_hud_scale_low EXIT 1
  EXPECT "^ERROR: Invalid HUD test settings$" ARGS --test-menu ${S}/hud-scale-low.txt)
kestrune_scenario(script_missing_file EXIT 1
  EXPECT "^ERROR: Cannot open menu test$" ARGS --test-menu ${S}/no-such-script.txt)
kestrune_scenario(script_unknown_action EXIT 1
  EXPECT "^ERROR: Unknown script action: JUMP$" ARGS --test-menu ${S}/unknown-action.txt)
kestrune_scenario(script_split_step_unavailable EXIT 1
  EXPECT "^ERROR: Script step 'SPLIT_JOIN' needs the race session, which is not available in this build$"
  ARGS --test-menu ${S}/split-step.txt)
kestrune_scenario(script_benchmark_without_race EXIT 1
  EXPECT "^ERROR: Benchmark replay requires --test-menu with one assertion-free NONE step and --race$"
  ARGS --test-menu ${S}/benchmark.txt --benchmark-replay ${S}/benchmark.txt)
kestrune_scenario(script_platform_checks EXIT 0
  EXPECT "^PASS SDL keyboard/controller/trigger rebind, cancel, save/load$" "^MENU 1:  item -1, action CHECK_SDL$"
         "^PASS prompt families, keyboard switching, stick deadzone/hysteresis and disconnect$"
         "^MENU 3:  item -1, action CHECK_PROMPTS$"
         "^PASS renderer menu: Auto/Vulkan/OpenGL, saved preference and legacy defaults$"
         "^MENU 5:  item -1, action CHECK_RENDERER_SETTINGS$" "^PASS frontend: "
  ARGS --test-menu ${S}/platform-checks.txt)

# The startup slides, the intro and the press-start screen, with their fades.
kestrune_scenario(script_startup_slides EXIT 0
  EXPECT "^MENU 161:  item -1, action HOLD_A$" "^MENU 221:  item -1, action NONE$" "^PASS frontend: "
  ARGS --test-menu ${S}/startup-slides.txt --startup)
kestrune_scenario(script_startup_slide_pressed_twice EXIT 1
  EXPECT "^ERROR: Held Enter skipped the next slide$" ARGS --test-menu ${S}/startup-slide-pressed-twice.txt --startup)
# A check whose owner is still a stand-in names it instead of passing on its value.
kestrune_scenario(script_check_owner_unavailable EXIT 1
  EXPECT "^ERROR: Script check 'standings-off' needs the race HUD, which is not available in this build$"
  ARGS --test-menu ${S}/race-flags.txt)

# Races from scripts. A race whose track cannot load reports its error and
# the script ends in the frontend; a race that loads runs to the script's end
# (its track's instances are what the render world holds then).
add_test(NAME scenario.script_race_load_failure
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^CONTENT ERROR: Track/car loading: track_00: " --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game levels/track_00/track_00.w
          $<TARGET_FILE:kestrune> --test-menu ${S}/race-load-failure.txt --race 0)
set_tests_properties(scenario.script_race_load_failure PROPERTIES LABELS scenario TIMEOUT 300 RUN_SERIAL TRUE)
kestrune_scenario(script_race_loads EXIT 0
  EXPECT "^MENU 119:  item -1, action NONE$" "^PASS frontend: [0-9]+ polygons, [1-9][0-9]* instances"
  ARGS --test-menu ${S}/race-loads.txt --race 0)
kestrune_scenario(script_race_start EXIT 0
  EXPECT "^MENU 2:  item -1, action DRIVE$" "^PASS frontend: " ARGS --test-menu ${S}/race-start.txt --race 0)
# Its second step drives a running race with the race test harness's DRIVE
# command, which waits for the harness.
kestrune_scenario(script_single_race_settings EXIT 0
  EXPECT "^PASS single race settings, player identity, bot selection and car limit$"
  ARGS --test-menu ${S}/race-settings.txt --race 0)
set_tests_properties(scenario.script_single_race_settings PROPERTIES LABELS scenario TIMEOUT 300 DISABLED TRUE)
kestrune_scenario(script_single_race_settings_harness_unavailable EXIT 1
  EXPECT "^ERROR: Script step 'DRIVE' needs the race test harness, which is not available in this build$"
  ARGS --test-menu ${S}/race-settings.txt --race 0)
# The first race from the command line: set up, loaded, counted down and
# running, in a Single Race, a Time Trial (no countdown) and the Stunt Arena.
kestrune_scenario(script_race_first EXIT 0
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: [0-9]+ polygons, [1-9][0-9]* instances"
  ARGS --test-menu ${S}/race-first.txt --race 0)
kestrune_scenario(script_race_first_time_trial EXIT 0
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: "
  ARGS --test-menu ${S}/race-first.txt --race 0 0 0 1)
kestrune_scenario(script_race_first_stunt_arena EXIT 0
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: "
  ARGS --test-menu ${S}/race-first.txt --race 15 0 0 9)
# The controls' race regressions on the running race's view player: the yaw
# feedback of the steering and the righting requests.
kestrune_scenario(race_regressions EXIT 0
  EXPECT "^MENU 329:  item -1, action NONE$" "^MENU 331:  item -1, action NONE$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-regressions.txt --race 0)
# Seven CPU cars race the default three laps of track_03 while the local car
# stands on the grid; at the end every one has finished, put back at most once
# a lap.
kestrune_scenario(cpu_field EXIT 0
  EXPECT "^PASS CPU field: 7 CPU cars finished 3 laps, [0-9]+ put-backs$" REJECT "^ERROR"
  ARGS --test-menu ${S}/cpu-field.txt --race 3)
set_tests_properties(scenario.cpu_field PROPERTIES TIMEOUT 600)
# A race whose world file is missing reports the world load's error and
# returns to the frontend.
add_test(NAME scenario.script_race_missing_world
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^CONTENT ERROR: .*Cannot load original race world$" --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh --missing ${CMAKE_SOURCE_DIR}/game
          levels/track_00/track_00.w $<TARGET_FILE:kestrune> --test-menu ${S}/race-load-failure.txt --race 0)
set_tests_properties(scenario.script_race_missing_world PROPERTIES LABELS scenario TIMEOUT 300 RUN_SERIAL TRUE)
# The Vulkan back-end chosen explicitly (lavapipe under Xvfb in CI).
kestrune_scenario(renderer_vulkan EXIT 0
  EXPECT "^PASS frontend: .*GPU llvmpipe" ARGS --plain-run --renderer vulkan)
kestrune_scenario(renderer_vulkan_profile EXIT 0 ENV KESTRUNE_PROFILE=1 KESTRUNE_PROFILE_DETAIL=1
  EXPECT "^GPU render=[0-9]+\\.[0-9][0-9][0-9] ms/frame$" "^VULKAN_PRESENT mode=[0-9]+ images=[0-9]+$"
  ARGS --plain-run --renderer vulkan)
kestrune_scenario(renderer_vulkan_late_failure EXIT 1 ENV KESTRUNE_TEST_VULKAN_FAIL=late
  EXPECT "^ERROR: Simulated Vulkan pipeline initialization failure$" ARGS --plain-run --renderer vulkan)

# The sky check. Its first step seeds clouds with the cloud object, which is
# not built yet: until then the scenario names what it waits for, and the
# passing runs stay off (the steps without objects run in the unit tests).
kestrune_scenario(sky_objects_unavailable EXIT 1
  EXPECT "^ERROR: Verification scenario --test-sky needs the sky and cloud objects, which is not available in this build$"
  ARGS --test-sky --renderer vulkan)
kestrune_scenario(sky_objects_unavailable_opengl EXIT 1
  EXPECT "^ERROR: Verification scenario --test-sky needs the sky and cloud objects, which is not available in this build$"
  ARGS --test-sky --renderer opengl)
kestrune_scenario(sky EXIT 0
  EXPECT "^PASS sky: 128 poisoned-memory cloud seeds, nine reloads, day/night/custom assets, 144 camera orientations, shared-slot isolation, cloud cutouts$"
  ARGS --test-sky --renderer vulkan)
kestrune_scenario(sky_opengl EXIT 0
  EXPECT "^PASS sky: 128 poisoned-memory cloud seeds, nine reloads, day/night/custom assets, 144 camera orientations, shared-slot isolation, cloud cutouts$"
  ARGS --test-sky --renderer opengl)
set_tests_properties(scenario.sky scenario.sky_opengl PROPERTIES DISABLED TRUE)
