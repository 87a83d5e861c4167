# The program's own verification runs. Each checks the exit status and the lines it prints.

# The console companion's runs, on a scratch data folder with its report
# switch: the game's output goes to the debug log, the companion's findings to
# the report (tests/devtools/debug_console_run.sh).
function(kestrune_debug_console_scenario name)
  cmake_parse_arguments(S "" "" "CHECKS;ENV;ARGS" ${ARGN})
  add_test(NAME scenario.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/devtools/debug_console_run.sh $<TARGET_FILE:kestrune> ${S_CHECKS} -- ${S_ARGS})
  set_tests_properties(scenario.${name} PROPERTIES LABELS scenario TIMEOUT 120 PROCESSORS 2)
  if(S_ENV)
    set_tests_properties(scenario.${name} PROPERTIES ENVIRONMENT "${S_ENV}")
  endif()
endfunction()
kestrune_debug_console_scenario(debug_clean_exit
  CHECKS --status 0 --no-report --gone-within-ms 1000 ARGS --test-debug-clean-exit)
kestrune_debug_console_scenario(debug_exception
  CHECKS --status 1 --log "^ERROR: Intentional exception for console survival test$"
         --report "^\\[ERROR\\] Game process stopped \\(exit code 0x00000001\\)\\. Log: logs/debug-[0-9]+\\.log\\. The console remains open for inspection\\.$"
         --quotes
  ARGS --test-debug-exception)
kestrune_debug_console_scenario(debug_crash
  CHECKS --status 139 --crash-first "^Exception c0000005 at 0x[0-9a-f]+$"
         --log "^\\[ERROR\\] Intentional crash for console survival test\\.$"
         --log "^\\[ERROR\\] Exception c0000005 at 0x[0-9a-f]+\\. Crash report: logs/kestrune-crash-[0-9]+\\.log$"
         --report "\\(exit code 0xC0000005\\)" --report "^\\[ERROR\\] Exception c0000005 at " --quotes
  ARGS --test-debug-crash)
kestrune_debug_console_scenario(debug_profile_detail
  CHECKS --content ${CMAKE_SOURCE_DIR}/game --status 0 --no-report --log "^CPU_DETAIL submit render=[0-9.]+ "
  ENV KESTRUNE_PROFILE_DETAIL=1 ARGS --plain-run -debug)
# -debug from a terminal: the companion's view and its stop report, driven
# through a pseudo-terminal.
add_test(NAME scenario.debug_console_terminal
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/devtools/console_pty.py $<TARGET_FILE:kestrune> ${CMAKE_SOURCE_DIR}/game)
set_tests_properties(scenario.debug_console_terminal PROPERTIES LABELS scenario TIMEOUT 120)
kestrune_scenario(render_without_value EXIT 1
  EXPECT "^ERROR: -render requires auto, vulkan or opengl$" ARGS --test-debug-clean-exit -render)
kestrune_scenario(renderer_unknown EXIT 1
  EXPECT "^ERROR: Renderer must be auto, vulkan or opengl$" ARGS --renderer fast)
kestrune_scenario(unknown_test_option EXIT 1
  EXPECT "^ERROR: Unknown verification scenario: --test-no-such-scenario$" ARGS --test-no-such-scenario)
kestrune_scenario(plain_run EXIT 0
  EXPECT "^PASS frontend: [0-9]+ polygons, [0-9]+ instances, original camera/menu" ARGS --plain-run)
# Scripted runs mix on the virtual clock: the same audio frames on every run,
# threaded or serial, and the capture holds exactly those frames.
kestrune_scenario(plain_run_audio EXIT 0
  EXPECT "^PASS plain-run audio: [1-9][0-9]* frames threaded, serial and captured; the capture is 44100 Hz stereo 16-bit$"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/audio/plain_run_audio.sh ARGS $<TARGET_FILE:kestrune_wav_levels>)
kestrune_scenario(audio_capture_bad_name EXIT 1 ENV KESTRUNE_AUDIO_CAPTURE=../plain.wav
  EXPECT "^ERROR: Invalid audio capture name: \\.\\./plain\\.wav$" ARGS --plain-run)
# The game's sound events heard on the first race's capture: the countdown
# beeps and the cars' engines in both channels.
add_test(NAME scenario.race_capture_audio
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^PASS race audio: countdown and driving heard in both channels$"
          -- ${CMAKE_CURRENT_SOURCE_DIR}/audio/race_capture_audio.sh $<TARGET_FILE:kestrune>
             $<TARGET_FILE:kestrune_wav_levels> ${CMAKE_SOURCE_DIR}/game ${CMAKE_CURRENT_SOURCE_DIR}/scripts/race-first.txt)
set_tests_properties(scenario.race_capture_audio PROPERTIES LABELS scenario TIMEOUT 300)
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
         "^PASS CPUSelectable: single race, championship, scarce and empty opponent pool$"
         "^PASS Level metadata: case, escaped comments, comma-separated vectors and numeric prefixes$"
         "^PASS reverse tracks: folder detection, availability, partial overrides and reverse start metadata$"
  ARGS --test-car-reader)
# A broken menu font stops the start before any scenario runs.
add_test(NAME scenario.font_init_failure
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 1 --expect "^ERROR: Font initialization failed$" --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game gfx/MenuFontHD.abc
          $<TARGET_FILE:kestrune> --test-car-reader)
set_tests_properties(scenario.font_init_failure PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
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
# The shockwave between 100 Hz physics steps at five frame rates, then its
# lifetime rules.
kestrune_scenario(shockwave EXIT 0
  EXPECT "^PASS shockwave alive with (299|300|301) trail particles at 30 FPS / 100 Hz physics$"
         "^PASS shockwave alive with (299|300|301) trail particles at 60 FPS / 100 Hz physics$"
         "^PASS shockwave alive with (299|300|301) trail particles at 144 FPS / 100 Hz physics$"
         "^PASS shockwave alive with (299|300|301) trail particles at 600 FPS / 100 Hz physics$"
         "^PASS shockwave alive with (299|300|301) trail particles at 2000 FPS / 100 Hz physics$"
         "^PASS shockwave launch grace, stopped projectile, speed threshold and maximum lifetime$"
  ARGS --test-shockwave)
# The start-of-race camera: immediate start, the countdown sweep on near and
# far translated tracks at three frame rates, the tilted hand-over and the
# follow view's settling.
kestrune_scenario(start_camera EXIT 0
  EXPECT "^PASS front-to-back countdown sweep: translated tracks, grid slots, headings, 30/60/600 FPS$"
  ARGS --test-start-camera)
# The fades and the global pickup's flash read back from real frames, and a
# held fade covering every pixel at four window sizes, on both renderers.
kestrune_scenario(fades EXIT 0
  EXPECT "^PASS original fades and oscillating blue global-pickup GPU pixels$"
  ARGS --test-fades --renderer vulkan)
kestrune_scenario(fades_opengl EXIT 0
  EXPECT "^PASS original fades and oscillating blue global-pickup GPU pixels$"
  ARGS --test-fades --renderer opengl)
# The PC sound parameters of the piano and the sprinkler, then the pickup
# odds over every 15-bit value.
kestrune_scenario(gameplay EXIT 0
  EXPECT "^PASS sound 439: 12000 Hz, volume 127, loop 0, count 1$"
         "^PASS sound 439: 17600 Hz, volume 127, loop 0, count 1$"
         "^PASS sound 128: 22050 Hz, volume 50, loop 0, count 1$"
         "^PASS sound 128: 22050 Hz, volume 127, loop 0, count 1$"
         "^PASS sound 34: -1 Hz, volume -1, loop -1, count 0$"
         "^PASS original piano and sprinkler handlers use PC sound parameters$"
         "^PICKUP position 0:( [0-9]+){11}$" "^PICKUP position 1:( [0-9]+){11}$" "^PICKUP position 2:( [0-9]+){11}$"
         "^PICKUP position 3:( [0-9]+){11}$" "^PICKUP position 4:( [0-9]+){11}$" "^PICKUP position 5:( [0-9]+){11}$"
         "^PICKUP CPU 6:( [0-9]+){11}$"
         "^PASS exhaustive 15-bit pickup selection, 1-6 players, every race position and CPU, repeated initialization$"
  ARGS --test-gameplay)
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
  cmake_parse_arguments(S "" "EXIT" "EXPECT;ONCE;OPTIONS;ENV" ${ARGN})
  set(expects)
  foreach(e IN LISTS S_EXPECT)
    list(APPEND expects --expect "${e}")
  endforeach()
  foreach(o IN LISTS S_ONCE)
    list(APPEND expects --once "${o}")
  endforeach()
  add_test(NAME scenario.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit ${S_EXIT} ${expects} --
            ${CMAKE_CURRENT_SOURCE_DIR}/run_interactive.sh $<TARGET_FILE:kestrune> ${CMAKE_SOURCE_DIR}/game ${S_OPTIONS})
  set_tests_properties(scenario.${name} PROPERTIES LABELS scenario TIMEOUT 120)
  if(S_ENV)
    set_tests_properties(scenario.${name} PROPERTIES ENVIRONMENT "${S_ENV}")
  endif()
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

# Without a sound device (SDL's dummy driver, or a driver that does not exist)
# an interactive game warns once and runs silently on the virtual clock. (A ';'
# would split the pattern: '.' stands for it.)
kestrune_interactive_scenario(interactive_audio_dummy_driver EXIT 0 ENV SDL_AUDIODRIVER=dummy
  ONCE "^Cannot open audio output: the dummy audio driver has no device. running without sound$"
  EXPECT "^PASS frontend: [0-9]+ polygons")
kestrune_interactive_scenario(interactive_audio_unknown_driver EXIT 0 ENV SDL_AUDIODRIVER=no_such_audio_driver
  ONCE "^Cannot open audio output: .+. running without sound$"
  EXPECT "^PASS frontend: [0-9]+ polygons")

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
# A player who presses a key during the 3-D intro (x, not a menu key) ends it
# at the next black; the three cars' lines still come, then Press Start.
kestrune_interactive_scenario(interactive_intro_key_skip EXIT 0
  EXPECT "^SCREEN: intro$" "^INTRO CAR 2 final " "^SCREEN: Press Start$"
  OPTIONS --seconds 4 --keys "@intro 2 x")
# A player at the keyboard: Return on the pictures and on the title screen,
# down to Quit in the main menu, Return for the question and Return for Yes;
# the game ends by itself. Each screen's keys wait for the screen to show.
kestrune_interactive_scenario(interactive_main_menu_keys EXIT 0
  EXPECT "^PASS frontend: [0-9]+ polygons, [0-9]+ instances, original camera/menu"
  OPTIONS --seconds 30 --ends-itself
          --keys "@pictures 1 Return @Press_Start 1.5 Return @Main_Menu 3 Down 1.2 Down 1.2 Down 1.2 Down 2 Return @Quit_Kestrune? 1.5 Return")
set_tests_properties(scenario.interactive_main_menu_keys PROPERTIES TIMEOUT 180 PROCESSORS 2)
# A player binds a key: Options, Controller Settings, the Accelerate row,
# Return, then K; the desktop settings keep K (scancode 14) for Accelerate.
kestrune_interactive_scenario(interactive_bind_key EXIT 0
  EXPECT "^desktop.cfg: 14 -12$" "^PASS frontend: [0-9]+ polygons"
  OPTIONS --seconds 4
          --keys "@Press_Start 1.5 Return @Main_Menu 2 Down 1 Down 1 Return @Options 3 Down 1 Down 1 Down 1 Return @Controller_Settings 3 Down 1 Return 2 k 2 Escape @Options 2 Escape @Main_Menu 2")
set_tests_properties(scenario.interactive_bind_key PROPERTIES TIMEOUT 180 PROCESSORS 2)
# A player at the keyboard walks to a race: Return on the title screen, the
# main menu and every screen of the single-player flow (a typed nickname; on
# the car: Return, the wait for the delivery, Return), then races for 8 s and
# closes the window. The race is the first track's, as "--race 0" loads it.
add_test(NAME scenario.interactive_walk_to_race
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^PASS interactive walk to race: [0-9]+ polygons, [1-9][0-9]* instances$"
          --expect "^PASS frontend: [0-9]+ polygons, [1-9][0-9]* instances, original camera/menu"
          -- ${CMAKE_CURRENT_SOURCE_DIR}/interactive_walk_to_race.sh $<TARGET_FILE:kestrune> ${CMAKE_SOURCE_DIR}/game
             ${CMAKE_CURRENT_SOURCE_DIR}/scripts 8
             "@Press_Start 1.5 Return @Main_Menu 2 Return @Select_Race 2 Return @Mode 2 Return @Enter_Nickname 2 K 0.3 i 0.3 t 0.3 Return @Select_Car 2 Return @Select_Car:_car_delivered 1 Return @Select_Track 2 Return @Race_Settings 2 Return @Summary 2 Return @race")
set_tests_properties(scenario.interactive_walk_to_race PROPERTIES LABELS scenario TIMEOUT 180 PROCESSORS 2)

# Menu scripts (tests/scripts): steps, their MENU lines and the verdict.
set(S ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
kestrune_scenario(script_comments_only EXIT 0
  EXPECT "^PASS frontend: " ARGS --test-menu ${S}/comments-only.txt)
kestrune_scenario(script_timestep EXIT 0
  EXPECT "^MENU 4: Main Menu item 0, action TIMESTEP:0\\.05$" "^MENU 7: Main Menu item 0, action NONE$" "^PASS frontend: "
  ARGS --test-menu ${S}/timestep.txt)
kestrune_scenario(script_timestep_zero EXIT 1
  EXPECT "^ERROR: Invalid test timestep$" ARGS --test-menu ${S}/timestep-zero.txt)
kestrune_scenario(script_timestep_too_long EXIT 1
  EXPECT "^ERROR: Invalid test timestep$" ARGS --test-menu ${S}/timestep-too-long.txt)
kestrune_scenario(script_hud_limits EXIT 0
  EXPECT "^MENU 1: Main Menu item 0, action HUD:150:100$" "^PASS frontend: " ARGS --test-menu ${S}/hud-limits.txt)
kestrune_scenario(script_hud_scale_high EXIT 1
  EXPECT "^ERROR: Invalid HUD test settings$" ARGS --test-menu ${S}/hud-scale-high.txt)
kestrune_scenario(script_hud_scale_low EXIT 1
  EXPECT "^ERROR: Invalid HUD test settings$" ARGS --test-menu ${S}/hud-scale-low.txt)
kestrune_scenario(script_missing_file EXIT 1
  EXPECT "^ERROR: Cannot open menu test$" ARGS --test-menu ${S}/no-such-script.txt)
kestrune_scenario(script_unknown_action EXIT 1
  EXPECT "^ERROR: Unknown script action: JUMP$" ARGS --test-menu ${S}/unknown-action.txt)
kestrune_scenario(script_split_step_without_race EXIT 1
  EXPECT "^ERROR: Split race not running$"
  ARGS --test-menu ${S}/split-step.txt)
kestrune_scenario(script_benchmark_without_race EXIT 1
  EXPECT "^ERROR: Benchmark replay requires --test-menu with one assertion-free NONE step and --race$"
  ARGS --test-menu ${S}/benchmark.txt --benchmark-replay ${S}/benchmark.txt)
kestrune_scenario(benchmark_replay_bad_header EXIT 1
  EXPECT "^ERROR: Invalid benchmark header$"
  ARGS --test-menu ${S}/benchmark.txt --race 0 --benchmark-replay ${S}/benchmark.txt)
# A benchmark file exported from a headless 30 s race of eight cars on
# track_00 is played back: every car mapped, every event consumed, the frame
# rate printed.
set(KESTRUNE_BENCHMARK_FILE ${CMAKE_CURRENT_BINARY_DIR}/benchmark/track_00.gauge)
add_test(NAME scenario.benchmark_export
  COMMAND $<TARGET_FILE:kestrune_benchmark_export> ${CMAKE_SOURCE_DIR}/game ${KESTRUNE_BENCHMARK_FILE})
set_tests_properties(scenario.benchmark_export PROPERTIES LABELS scenario TIMEOUT 300
  FIXTURES_SETUP benchmark_file PASS_REGULAR_EXPRESSION "^benchmark export: ")
kestrune_scenario(benchmark_replay EXIT 0
  EXPECT "^GAUGE_MAP slot=[0-9]+ source=[0-9]+ runtime=[0-9]+ car=.+$"
         "^GAUGE_BEGIN source=[^ ]{64} track=.+ players=8 endMs=[0-9]+ bytes=([0-9]+)$"
         "^PASS benchmark replay: frames=[0-9]+ measured=[1-9][0-9]* seconds=[0-9]+[.][0-9]{6} fps=[0-9]+[.][0-9]{3} physicsMs=[0-9]+$"
         "^GAUGE_EVENTS consumed=[1-9][0-9]* bytes=([0-9]+)$"
  REJECT "^ERROR"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/replay/benchmark_replay_lines.sh
  ARGS --test-menu ${S}/benchmark.txt --race 0 --benchmark-replay ${KESTRUNE_BENCHMARK_FILE})
set_tests_properties(scenario.benchmark_replay PROPERTIES FIXTURES_REQUIRED benchmark_file)
kestrune_scenario(script_platform_checks EXIT 0
  EXPECT "^PASS SDL keyboard/controller/trigger rebind, cancel, save/load$" "^MENU 1: Main Menu item 0, action CHECK_SDL$"
         "^PASS prompt families, keyboard switching, stick deadzone/hysteresis and disconnect$"
         "^MENU 3: Main Menu item 0, action CHECK_PROMPTS$"
         "^PASS renderer menu: Auto/Vulkan/OpenGL, saved preference and legacy defaults$"
         "^MENU 5: Main Menu item 0, action CHECK_RENDERER_SETTINGS$" "^PASS frontend: "
  ARGS --test-menu ${S}/platform-checks.txt)

# The startup slides, the intro and the press-start screen, with their fades.
kestrune_scenario(script_startup_slides EXIT 0
  EXPECT "^MENU 161:  item -1, action HOLD_A$" "^MENU 224:  item 0, action NONE$" "^PASS frontend: "
  ARGS --test-menu ${S}/startup-slides.txt --startup)
kestrune_scenario(script_startup_slide_pressed_twice EXIT 1
  EXPECT "^ERROR: Held Enter skipped the next slide$" ARGS --test-menu ${S}/startup-slide-pressed-twice.txt --startup)
# Through the pictures and the title screen into the main menu; the quit
# question answered No keeps the main menu, Yes ends the program.
kestrune_scenario(script_startup_main_menu EXIT 0
  EXPECT "^MENU [0-9]+: Main Menu item 0, action MENU_TITLE_CHECK$"
         "^PASS Select advances on 0 value selectors without calling their value handlers$"
         "^MENU [0-9]+: Main Menu item 4, action NONE$" "^MENU [0-9]+: Quit Kestrune\\? item"
         "^PASS original QUIT transition$" "^PASS frontend: "
  REJECT "^ERROR" "^CONTENT ERROR"
  ARGS --test-menu ${S}/startup-main-menu.txt --startup)
# The whole 3-D intro after the slides: the banner, the flight with its
# ribbon and exhaust, the logo's landing sound once, the drive-by, then the
# press-start screen; the end prints where the three cars stopped.
kestrune_scenario(script_startup_intro EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action NONE$" "^PASS sound 13: -1 Hz, volume -1, loop 0, count 1$"
         "^INTRO CAR 0 final " "^INTRO CAR 1 final " "^INTRO CAR 2 final " "^PASS frontend: "
  REJECT "^ERROR" "^CONTENT ERROR"
  ARGS --test-menu ${S}/startup-intro.txt --startup)
# A damaged flight path is reported and the start goes on to the title screen
# (the content notice over it until Back).
add_test(NAME scenario.startup_intro_broken_path
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^CONTENT ERROR: Intro: Invalid intro animation$"
          --expect "^MENU [0-9]+: An error occurred while loading content\\.$"
          --expect "^MENU [0-9]+:  item 0, action NONE$" --reject "^INTRO CAR" --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game levels/intro/ufopath.pth
          $<TARGET_FILE:kestrune> --test-menu ${S}/startup-intro-broken.txt --startup)
set_tests_properties(scenario.startup_intro_broken_path PROPERTIES LABELS scenario TIMEOUT 120)
# With the startup intro switched off the title screen opens at once.
kestrune_scenario(script_intro_disabled EXIT 0
  EXPECT "^MENU 4:  item 0, action NONE$" "^PASS frontend: "
  ARGS --test-menu ${S}/intro-disabled.txt --startup --no-startup-intro)
# The loading screen of a race, its picture showing through the logo's clear
# parts, and the race drawn after it (a renderer that replays the loading
# frames' draws in the race hangs or draws the race wrong: a short time-out).
kestrune_scenario(script_loading_screen EXIT 0
  EXPECT "^MENU 0:  item -1, action NONE$" "^MENU 30:  item -1, action NONE$" "^PASS frontend: [0-9]+ polygons, [1-9][0-9]* instances"
  REJECT "^CONTENT ERROR" ARGS --test-menu ${S}/loading-screen.txt --race 0)
set_tests_properties(scenario.script_loading_screen PROPERTIES TIMEOUT 90)
# A broken car is reported, not fatal: one log line, one notice over the first
# screen, gone after Back.
add_test(NAME scenario.content_error_notice
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^CONTENT ERROR: Car parameters: .*car40"
          --expect "^MENU [0-9]+: An error occurred while loading content\\.$"
          --expect "^MENU [0-9]+: Main Menu item 0, action B$" --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game cars/car40/parameters.txt
          $<TARGET_FILE:kestrune> --test-menu ${S}/content-error-notice.txt)
set_tests_properties(scenario.content_error_notice PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
# A custom backdrop whose world is broken is reported and the stock frontend
# shows instead: the notice comes up over the main menu and Back closes it.
add_test(NAME scenario.frontend_broken_backdrop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^CONTENT ERROR: Frontend: "
          --expect "^MENU [0-9]+: An error occurred while loading content\\.$"
          --expect "^MENU [0-9]+: Main Menu item [0-9]+, action B$" --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game levels/track_24/track_24.w
          $<TARGET_FILE:kestrune> --test-menu ${S}/content-error-notice.txt --frontend track_24)
set_tests_properties(scenario.frontend_broken_backdrop PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
# The three demo cars drive about the stock frontend behind the main menu.
kestrune_scenario(frontend_demo_cars EXIT 0
  EXPECT "^TUZZO 1: -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9], wheel contacts [0-9]+$"
         "^TUZZO 2: -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9], wheel contacts [0-9]+$"
         "^TUZZO 3: -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9], wheel contacts [0-9]+$"
  ARGS --test-menu ${S}/frontend-demo-cars.txt)
# The preview car made when the frontend level loads lands on the car
# turntable behind the main menu: built from the car remembered in the
# settings file, resting still on its stand every frame, and turning with the
# turntable.
kestrune_scenario(remembered_car_preview EXIT 0
  EXPECT "^MENU 119: Main Menu item 0, action NONE$" "^PASS frontend: "
  ARGS --test-menu ${S}/remembered-car-preview.txt)
kestrune_scenario(stationary_car_preview EXIT 0
  EXPECT "^MENU 119: Main Menu item 0, action NONE$" "^PASS frontend: "
  REJECT "^ERROR: "
  ARGS --test-menu ${S}/stationary-car-preview.txt)
kestrune_scenario(platform_car_preview EXIT 0
  EXPECT "^MENU 179: Main Menu item 0, action NONE$" "^PASS frontend: "
  REJECT "^ERROR: "
  ARGS --test-menu ${S}/platform-car-preview.txt)
# The demo cars on a custom backdrop, the Wrenhood courtyard.
kestrune_scenario(frontend_demo_cars_custom EXIT 0
  EXPECT "^TUZZO 1: " "^TUZZO 2: " "^TUZZO 3: "
  ARGS --test-menu ${S}/frontend-demo-cars.txt --frontend track_24)
# The frontend room's track screens, clock and cups on both back-ends: the
# big screen follows the chosen track (its middle read back against the
# track's picture), the clock turns, and the steps leave screenshots.
foreach(renderer vulkan opengl)
  kestrune_scenario(frontend_objects_${renderer} EXIT 0
    EXPECT "^CLOCK: hand A 0\\.03[0-9], hand B 2\\.00, disc -0\\.33[0-9] turns$"
           "^TRACK SCREEN: track_00 on page 89$" "^TRACK SCREEN: track_01 on page 90$"
           "^TRACK SCREEN: track_02 on page 89$" "^TRACK SCREEN PIXELS: "
           "^CLOCK: hand A 0\\.21[0-9], hand B 12\\.[0-9]+, disc -2\\.10[0-9] turns$"
    REJECT "^ERROR"
    ARGS --renderer ${renderer} --test-menu ${S}/frontend-objects.txt)
endforeach()
# The backdrop choice and its settings, and the custom stunt arena's stars
# kept apart from the stock arena's.
kestrune_scenario(multi_levels EXIT 0
  EXPECT "^PASS arena/frontend type filters, frontend settings, camera reset and isolated stunt progress$"
  ARGS --test-multi-levels)
# The custom backdrop's far clip and its water's moving mesh (with the water objects).
kestrune_scenario(frontend_effects EXIT 0
  EXPECT "^PASS frontend effects: far clip 70000, animated vertices [1-9][0-9]*$"
  ARGS --test-menu ${S}/frontend-effects.txt --frontend track_24)
# The refused-address keyword where no address was refused fails with its text.
# A scripted online run names its role.
kestrune_scenario(online_test_role EXIT 1 EXPECT "^ERROR: Use host or client$" ARGS --test-online observer)
kestrune_scenario(online_invalid_ip_unrefused EXIT 1
  EXPECT "^ERROR: Join accepted an explicit port$"
  ARGS --test-menu ${S}/online-invalid-ip-unrefused.txt)
# The race behind the menus: eight CPU cars race on track_00 behind the main
# menu without a countdown, their sounds at 0.2 of their gain and a menu
# sound at full gain, and every cinematic cut stands on one of the circuit's
# camera nodes (all of them beside the track).
kestrune_scenario(backdrop_race EXIT 0
  EXPECT "^BACKDROP backdrop-race: cars 8 moving [4-8] countdown 0 menu level 13$"
         "^BACKDROP sound: [1-9][0-9]* race voices at 0\\.20, menu sound at 1\\.00$"
         "^BACKDROP camera nodes inside track ([1-9][0-9]*)/\\1$"
         "^BACKDROP camera nodes [1-9][0-9]*, cinematic cuts 24/24$"
         "^BACKDROP camera cut gap 0$" "^PASS frontend: "
  REJECT "^ERROR" "^CONTENT ERROR"
  ARGS --test-menu ${S}/backdrop-race.txt --background-race track_00)
# The player turns the backdrop into a race track on the Frontend page of
# Options: the race behind the menus loads and runs behind Options and then
# the main menu.
kestrune_scenario(backdrop_race_from_options EXIT 0
  EXPECT "^BACKDROP backdrop-race: cars 8 moving [4-8] countdown 0 menu level 13$"
         "^BACKDROP sound: [1-9][0-9]* race voices at 0\\.20, menu sound at 1\\.00$"
         "^BACKDROP camera nodes [1-9][0-9]*, cinematic cuts 24/24$" "^MENU [0-9]+: Main Menu item 2, action NONE$"
  REJECT "^ERROR" "^CONTENT ERROR"
  ARGS --test-menu ${S}/backdrop-race-from-options.txt)
# Without camera nodes the cuts are chase views that start where they end up:
# no glide after a cut.
add_test(NAME scenario.backdrop_race_without_camera_nodes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^BACKDROP backdrop-race: cars 8 moving [4-8] countdown 0 menu level 13$"
          --expect "^BACKDROP camera nodes 0, cinematic cuts 0/24$"
          --expect "^BACKDROP camera cut gap [0-9]+$" --reject "^BACKDROP camera nodes inside" --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh --missing ${CMAKE_SOURCE_DIR}/game levels/track_00/track_00.cam
          $<TARGET_FILE:kestrune> --test-menu ${S}/backdrop-race.txt --background-race track_00)
set_tests_properties(scenario.backdrop_race_without_camera_nodes PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
# A background race whose track cannot load reports its error once over the
# main menu, the stock frontend comes back behind it, and Back closes the notice.
add_test(NAME scenario.backdrop_race_load_failure
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --once "^CONTENT ERROR: Track/car loading: track_00: "
          --once "^MENU 119: An error occurred while loading content\\.$"
          --expect "^MENU 159: Main Menu item 0, action B$" --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game levels/track_00/track_00.w
          $<TARGET_FILE:kestrune> --test-menu ${S}/backdrop-race-load-failure.txt --background-race track_00)
set_tests_properties(scenario.backdrop_race_load_failure PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)

# Races from scripts. A race whose track cannot load reports its error and
# the script ends in the frontend; a race that loads runs to the script's end
# (its track's instances are what the render world holds then).
add_test(NAME scenario.script_race_load_failure
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^CONTENT ERROR: Track/car loading: track_00: " --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game levels/track_00/track_00.w
          $<TARGET_FILE:kestrune> --test-menu ${S}/race-load-failure.txt --race 0)
set_tests_properties(scenario.script_race_load_failure PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
kestrune_scenario(script_race_loads EXIT 0
  EXPECT "^MENU 119:  item -1, action NONE$" "^PASS frontend: [0-9]+ polygons, [1-9][0-9]* instances"
  ARGS --test-menu ${S}/race-loads.txt --race 0)
kestrune_scenario(script_race_start EXIT 0
  EXPECT "^MENU 2:  item -1, action DRIVE$" "^PASS frontend: " ARGS --test-menu ${S}/race-start.txt --race 0)
# The single race of "--race" set up from the settings: its car count, laps and
# pickups, the player's car, the opponents' ratings and the car limit.
kestrune_scenario(script_single_settings_race EXIT 0
  EXPECT "^PASS single race settings, player identity, bot selection and car limit$" "^PASS frontend: "
  ARGS --test-menu ${S}/single-settings.txt --race 0)
# Its second step drives the running race (the held accelerator), and the
# race's settings, the player and the field are checked.
kestrune_scenario(script_single_race_settings EXIT 0
  EXPECT "^PASS single race settings, player identity, bot selection and car limit$"
  ARGS --test-menu ${S}/race-settings.txt --race 0)
# A race from the menus: Select through the main menu and every screen of
# the single-player flow (each step checks its page's title, in order), the
# fade, the loading screen and the race with its settings.
kestrune_scenario(script_walk_to_race EXIT 0
  EXPECT "^MENU [0-9]+: Main Menu item 0, action NONE$" "^MENU [0-9]+: Select Race item 0, action NONE$"
         "^MENU [0-9]+: Mode item [0-9], action NONE$" "^MENU [0-9]+: Enter Nickname item 0, action NONE$"
         "^MENU [0-9]+: Select Car item" "^MENU [0-9]+: Select Track item" "^MENU [0-9]+: Race Settings item 6, action NONE$"
         "^MENU [0-9]+: Summary item 0, action NONE$"
         "^PASS Select advances on 5 value selectors without calling their value handlers$"
         "^PASS single race settings, player identity, bot selection and car limit$" "^PASS frontend: "
  REJECT "^ERROR" "^CONTENT ERROR"
  ARGS --test-menu ${S}/walk-to-race.txt)
# The 2-D car selection on a copy of the content without the frontend-kind
# levels, where a race track is the backdrop: the strip browses, Left glides
# it to the car with a second skin, Select opens the preview dialog, Right
# loads that skin, and the dialog shows the car in it and turns by mouse,
# right stick and itself. Its screenshots are kept in game/build/.
kestrune_scenario(script_car_dialog_2d EXIT 0
  EXPECT "^MENU [0-9]+: Select Car item 0, action TEST_SELECTOR_CAR$"
         "^MENU [0-9]+: Select Car item 0, action TEST_SELECTOR_SKIN$"
         "^PASS car dialog model, skin, mouse rotation and right-stick deadzone$"
         "^MENU [0-9]+: Select Car item 0, action TEST_PREVIEW_ROTATE$" "^PASS frontend: "
  REJECT "^ERROR" "^CONTENT ERROR" "^Car preview texture: "
  RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/run_without_content.sh ${CMAKE_SOURCE_DIR}/game
         levels/frontend,levels/track_24,levels/track_25
  ARGS --test-menu ${S}/car-dialog-2d.txt --frontend track_00)
# The name edited on the name wheel ("PlayeAa0") and a custom track chosen
# through the menus; Stunt Arena from the menus with the stock arena, then
# the custom arena Vorrow chosen and kept on the summary.
kestrune_scenario(script_name_wheel_custom_track EXIT 0
  EXPECT "^MENU [0-9]+: Enter Nickname item 0, action NONE$" "^MENU [0-9]+: Race Settings item 6, action NONE$"
         "^PASS frontend: "
  REJECT "^ERROR" ARGS --test-menu ${S}/name-wheel-custom-track.txt)
# Every selectable car through the menus into the track selection (the
# runner adds four steps a car to the script's five).
kestrune_scenario(script_all_cars EXIT 0
  EXPECT "^MENU [0-9]+: Select Car item" "^MENU [0-9]+: Select Track item 0, action A$" "^PASS frontend: "
  REJECT "^ERROR" ARGS --test-menu ${S}/all-cars.txt)
# Some 35 cars, each through the car and track pages: 130 s alone, near 300 on
# a machine busy with the other tests.
set_tests_properties(scenario.script_all_cars PROPERTIES TIMEOUT 900)
kestrune_scenario(script_stunt_arena_select EXIT 0
  EXPECT "^MENU [0-9]+: Mode item [0-9], action NONE$" "^MENU [0-9]+: Summary item 0, action NONE$" "^PASS frontend: "
  REJECT "^ERROR" ARGS --test-menu ${S}/stunt-arena-select.txt)
# The race test commands on a running race: fixtures, views and race ends run
# to the script's end; a bad argument, a fixture that does not fit the race
# and a check of a part not in this build stop the run with their message.
kestrune_scenario(race_commands_fixtures EXIT 0
  EXPECT "^WEAPON fire 1$" "^ROOF initial y=-?[0-9]+\\.[0-9]+ hulls=[1-9][0-9]* spheres=[1-9][0-9]* file=.+$"
         "^MENU 449:  item -1, action NONE$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-fixtures.txt --race 0)
# The water and oil weapons fired from Kettle Bend's grid (a slick, the ball,
# the water bomb) and the pond beside the road, each step captured.
kestrune_scenario(race_water_weapons EXIT 0
  EXPECT "^WEAPON fire 6$" "^WEAPON fire 7$" "^WEAPON fire 4$" "^MENU [0-9]+:  item -1, action TEST_VIEW:.*$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-water-weapons.txt --race track_02)
# The electro pulse, the turbo and the bomb fired from Kettle Bend's grid: the
# zap shells on the cars near the player, the turbo's shell, the fuse, the
# glow, the blast and its smoke, each step captured (auras-*.bmp).
kestrune_scenario(race_car_auras EXIT 0
  EXPECT "^WEAPON fire 5$" "^WEAPON fire 8$" "^WEAPON fire 3$" REJECT "^ERROR"
  ARGS --test-menu ${S}/race-car-auras.txt --race track_02)
kestrune_scenario(race_commands_views EXIT 0
  EXPECT "^MENU 341:  item -1, action CUSTOM_VIEW$" REJECT "^ERROR"
  ARGS --test-menu ${S}/race-views.txt --race 0)
# The piano on Pinewood Hook: the keys the car is held on light up (screenshots
# piano-white-key, piano-white-key-held, piano-black-key).
kestrune_scenario(race_commands_piano EXIT 0
  EXPECT "^MENU 415:  item -1, action PIANO_BLACK$" REJECT "^ERROR" "not available in this build"
  ARGS --test-menu ${S}/race-piano.txt --race track_07)
kestrune_scenario(race_commands_custom_animation_view EXIT 0
  EXPECT "^MENU 331:  item -1, action CUSTOM_VIEW$" REJECT "^ERROR"
  ARGS --test-menu ${S}/race-custom-view.txt --race hollendune)
# The race drives itself, is viewed again from its event ring in the Replay
# mode, and the ring's terminate event opens the in-game menu ("Paused").
kestrune_scenario(race_replay_ring EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action AUTODRIVE$" "^MENU [0-9]+:  item -1, action REPLAY$"
         "^MENU [0-9]+: Paused item 0, action NONE$" REJECT "^ERROR" "not available in this build"
  ARGS --test-menu ${S}/race-replay-ring.txt --race 0)
# The race's track has its instances; the frontend world has none.
kestrune_scenario(race_commands_return_frontend EXIT 0
  EXPECT "^MENU 421: Main Menu item 0, action NONE$" "^PASS frontend: [0-9]+ polygons, 0 instances" REJECT "^ERROR"
  ARGS --test-menu ${S}/race-return-frontend.txt --race 0)
# The restart loads track_01, whose 22 instances the render world then holds.
kestrune_scenario(race_commands_level_change EXIT 0
  EXPECT "^MENU 731:  item -1, action NONE$" "^PASS frontend: [0-9]+ polygons, 22 instances" REJECT "^ERROR"
  ARGS --test-menu ${S}/race-level-change.txt --race 0)
foreach(failure IN ITEMS
    "bad-camera|Invalid benchmark camera"
    "bad-weapon|Invalid test weapon"
    "bad-finish-position|Invalid finish-position screenshot fixture"
    "unknown-level|Unknown transition test track"
    "cup-outside-championship|Cup fixture outside championship"
    "trial-reposition|Trial reposition test requires a loaded time trial"
    "unarmed-bomb|Transition regression needs an armed bomb"
    "battle-with-star|Battle timing fixture requires an offline race without a fox")
  string(REPLACE "|" ";" parts "${failure}")
  list(GET parts 0 script)
  list(GET parts 1 message)
  string(REPLACE "-" "_" name "${script}")
  kestrune_scenario(race_command_${name} EXIT 1 EXPECT "^ERROR: ${message}$"
    ARGS --test-menu ${S}/race-command-${script}.txt --race 0)
endforeach()
# The race verification checks: the view's culling, the HUD arrow, the
# Battle Tag countdown, the console's car switch and finish; the culling also
# at a wide and a tall window; the backdrop bomb over a split-screen launch.
kestrune_scenario(race_verification_checks EXIT 0
  EXPECT "^PASS viewport frustum edges$" "^PASS direction arrow timing at 30 to 2000 FPS$"
         "^PASS Battle countdown at 30 to 2000 FPS, slow frames and pause$"
         "^PASS debug live car swap and invalid folder handling$"
         "^Race finished: simulated [0-9]+ drivers using current standings\\.$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-verification-checks.txt --race 0)
foreach(size IN ITEMS 1280x720 601x801)
  string(REPLACE "x" ";" wh "${size}")
  kestrune_scenario(race_check_frustum_${size} EXIT 0 EXPECT "^PASS viewport frustum edges$" REJECT "^ERROR"
    ARGS --test-menu ${S}/race-check-frustum.txt --race 0 --test-size ${wh})
endforeach()
kestrune_scenario(race_backdrop_bomb EXIT 0
  EXPECT "^WEAPON fire 3$" "^PASS split launch: backdrop bomb detonated without accessing split cameras$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-backdrop-bomb.txt --race 0)
# In a Time Trial the console's finish refuses the mode; the reposition check
# puts back aborted attempts without a ghost and keeps the clean lap's.
kestrune_scenario(race_command_debug_finish_time_trial EXIT 1
  EXPECT "^ERROR: Debug finish did not preserve race standings$"
  ARGS --test-menu ${S}/race-command-debug-finish.txt --race 0 0 0 1)
kestrune_scenario(race_trial_reposition EXIT 0
  EXPECT "^PASS trial: aborted attempts cleared without a ghost; clean lap and existing best preserved$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-trial-reposition.txt --race 0 0 0 1)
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
# Races under the generated skies (build/sky-race.bmp): Harbour Loop's clear
# day, Quarry Ring with its laser, Pinewood Hook with its sprinkler, Marsh
# Chicane in rain and lightning, Glimvale by night.
foreach(race 0 5 7 9 20)
  if(race EQUAL 20)
    set(sky "levels/track_20 \\(4\\)")
  elseif(race EQUAL 0)
    set(sky "levels/track_00 \\(0\\)")
  else()
    set(sky "levels/.+ \\([0-3]\\)")
  endif()
  kestrune_scenario(script_sky_race_${race} EXIT 0
    EXPECT "^Skybox loaded: ${sky}$" "^MENU 419:  item -1, action DRIVE$" "^PASS frontend: "
    REJECT "^CONTENT ERROR" "^ERROR" "^ASSET" "^Skybox missing"
    ARGS --test-menu ${S}/sky-race.txt --race ${race})
endforeach()
# The stock stunt arena's stars in front of the start (build/stunt-stars.bmp).
kestrune_scenario(script_stunt_arena_stars EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action NONE$" "^PASS frontend: "
  REJECT "^CONTENT ERROR" "^ERROR" "^ASSET"
  ARGS --test-menu ${S}/stunt-stars.txt --race 15 0 0 9)
# Without stock model 62 the stunt arena's stars cannot be made: the race load
# fails with the asset error and the script ends in the frontend.
add_test(NAME scenario.script_race_star_model_missing
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^ASSET: Asset error: Can't load star model!$"
          --expect "^CONTENT ERROR: Track/car loading: .*Can't load star model!" --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh --missing ${CMAKE_SOURCE_DIR}/game models/star.m
          $<TARGET_FILE:kestrune> --test-menu ${S}/race-load-failure.txt --race 15 0 0 9)
set_tests_properties(scenario.script_race_star_model_missing PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
# Championship round 1 of the Bronze and the Special cup from the command line.
foreach(cup IN ITEMS 1 4)
  kestrune_scenario(script_race_first_championship_cup_${cup} EXIT 0
    EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: " REJECT "^ERROR"
    ARGS --test-menu ${S}/race-first.txt --race 0 0 0 7 ${cup})
endforeach()
# Custom championships: the built-in check on the main menu, and round 1 of
# the test championship raced from the command line (cup 5) and compared with
# its round (the screenshot is build/custom-cup-round-one.bmp).
kestrune_scenario(script_custom_cup_test EXIT 0
  EXPECT "^PASS custom championships: variants, legacy files, ten rounds, names, stable tracks, per-round bots, malformed data rejected$"
         "^PASS frontend: "
  REJECT "^ERROR" "^Custom championship: "
  ARGS --test-menu ${S}/custom-cup-test.txt)
kestrune_scenario(script_custom_cup_round EXIT 0
  EXPECT "^PASS custom championships: variants, legacy files, ten rounds, names, stable tracks, per-round bots, malformed data rejected$"
         "^PASS custom championship round 1: track, laps and bot category$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/custom-cup-round.txt --race 0 0 0 7 5)
# The championship editor in a folder of the player's own choice: a new
# championship named, given a track and saved as cup-1.ktcup (read back by the
# runner), and a saved one of ten rounds whose "Add track" cannot be reached;
# then the credits. The screenshots are build/extras-page.bmp,
# custom-cups-page.bmp, cup-editor-new.bmp, cup-name-entry.bmp,
# cup-editor-named.bmp, cup-track-picker.bmp, cup-track-settings.bmp,
# cup-track-settings-changed.bmp, cup-editor-one-round.bmp,
# cup-editor-round-row.bmp, cup-saved.bmp, cup-view-edit.bmp,
# cup-editor-ten-rounds.bmp, cup-editor-past-ten.bmp, extras-credits.bmp and
# extras-after-credits.bmp in the data folder.
kestrune_scenario(script_custom_cup_editor EXIT 0
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/frontend/custom_cup_editor_run.sh
  EXPECT "^MENU [0-9]+: Championship editor item 13, action NONE$" "^MENU [0-9]+: Extras item 4, action B$"
         "^PASS championship editor saved: KTCUP 2 \"Script Cup\" 1 \"track_01\" 4 -1 0 0$" "^PASS frontend: "
  REJECT "^ERROR" "^Custom championship: "
  ARGS --test-menu ${S}/custom-cup-editor.txt)
# "Track editor" on the extras page loads the editor behind the loading screen.
kestrune_scenario(script_extras_track_editor EXIT 0
  RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/run_in_data_copy.sh ${CMAKE_SOURCE_DIR}/game
  EXPECT "^Track editor: loading editor$" "^MENU [0-9]+: Track Editor" REJECT "^ERROR"
  ARGS --test-menu ${S}/extras-track-editor.txt)
# An editor whose track units cannot be read shows why over the frontend;
# OK leads back to a main menu that still answers.
add_test(NAME scenario.script_editor_broken_theme
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^Track editor: loading editor$" --expect "^MENU [0-9]+: Cannot open editor assets. item 0, action A$"
          --expect "^MENU [0-9]+: Main Menu item 4, action NONE$" --reject "^ERROR" --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh --missing ${CMAKE_SOURCE_DIR}/game edit/trackunit.qtu
          $<TARGET_FILE:kestrune> --test-menu ${S}/editor-broken-theme.txt)
set_tests_properties(scenario.script_editor_broken_theme PROPERTIES LABELS scenario TIMEOUT 300)
# The editor's scenarios run on copies of game/, not on links to it: the
# editor only reads object models that really lie inside the data folder.
# The track editor's whole road in a scratch copy of game/ with levels/ of its
# own: a ring built from the carousel, an export refused while it is open, a
# named save, the grid and the camera, a test drive and its return, the
# export, the main menu; then seven CPU cars race three laps on the export.
add_test(NAME scenario.editor_circuit
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^Track editor: loading editor$" --expect "^MENU [0-9]+: Track Editor"
          --expect "^Track editor: test drive started$" --expect "^Track editor: test drive returned$"
          --expect "^Track editor: loading frontend$" --expect "^MENU [0-9]+: Main Menu"
          --expect "^PASS editor circuit: built, test-driven and exported to levels/kt-edit-0001$"
          --expect "^PASS CPU field: 7 CPU cars finished 3 laps, [0-9]+ put-backs$" --reject "^ERROR"
          -- ${CMAKE_CURRENT_SOURCE_DIR}/editor_circuit.sh $<TARGET_FILE:kestrune> ${CMAKE_SOURCE_DIR}/game ${S})
set_tests_properties(scenario.editor_circuit PROPERTIES LABELS scenario TIMEOUT 900 PROCESSORS 2)
# Live objects from the editor's palette to its test drive, in a scratch copy
# of game/: the rotation check, the carousel previews of the helicopter, the
# dragon and the train, the starter circuit with every live object, the object
# fixture and a train placed turned, the test drive with its train and object
# checks, the return, the way out. Screenshots: editor-preview-copter-1/-2,
# editor-preview-dragon-1/-2, editor-preview-train-1/-2, editor-all-native.
add_test(NAME scenario.editor_objects
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^Track editor: loading editor$" --expect "^MENU [0-9]+: Track Editor"
          --expect "^PASS eight-way horizontal/vertical object controls and fixed pickups$"
          --expect "^MENU [0-9]+: Objects item [0-9]+, action EDITOR_PREVIEW_TRAIN$"
          --expect "^MENU [0-9]+: Track Editor item [0-9]+, action EDITOR_OBJECT_FIXTURE$"
          --expect "^Track editor: test drive started$"
          --expect "^PASS editor train repeated reset and rotated route$"
          --expect "^PASS native editor sprinkler and animated dragon$"
          --expect "^Track editor: test drive returned$"
          --expect "^MENU [0-9]+: Track Editor item [0-9]+, action EDITOR_RETURN_CHECK$"
          --expect "^MENU [0-9]+: Main Menu" --reject "^ERROR" --reject "^CONTENT ERROR"
          -- ${CMAKE_CURRENT_SOURCE_DIR}/run_in_data_copy.sh ${CMAKE_SOURCE_DIR}/game $<TARGET_FILE:kestrune>
             --test-menu ${S}/editor-objects.txt)
set_tests_properties(scenario.editor_objects PROPERTIES LABELS scenario TIMEOUT 600 PROCESSORS 2)
# Editor steps that stop a script: the camera outside a camera view, a
# camera step the editor does not know, a misspelt step.
kestrune_scenario(script_editor_camera_unavailable EXIT 1
  RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/run_in_data_copy.sh ${CMAKE_SOURCE_DIR}/game
  EXPECT "^ERROR: Camera controls unavailable in scene$" ARGS --test-menu ${S}/editor-camera-unavailable.txt)
kestrune_scenario(script_editor_camera_unknown EXIT 1
  RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/run_in_data_copy.sh ${CMAKE_SOURCE_DIR}/game
  EXPECT "^ERROR: Unknown editor camera test$" ARGS --test-menu ${S}/editor-camera-unknown.txt)
kestrune_scenario(script_editor_misspelt_step EXIT 1
  EXPECT "^ERROR: Unknown script action: EDITOR_PLACE$" ARGS --test-menu ${S}/editor-misspelt-step.txt)
# A championship round's results over the race, on Vulkan and on OpenGL: the
# results table drops in (its names and times are read back), a key counts
# the points up on the standings panel (its places and points are read
# back), a key adds the rest, the next sends the panel out
# ("race-cup-sliding-out" passes while it slides) and the results end. The
# screenshots are
# build/cup-results-table.bmp, cup-standings-counting.bmp,
# cup-standings-counted.bmp, cup-standings-added.bmp, race-cup-sliding-out.bmp
# and cup-results-done.bmp in the data folder.
foreach(renderer IN ITEMS vulkan opengl)
  kestrune_scenario(script_cup_results_${renderer} EXIT 0
    EXPECT "^MENU 401:  item -1, action NONE$" "^MENU 585:  item -1, action NONE$" "^MENU 625: Championship item 0, action NONE$"
           "^Results table cup-results-table: names [0-9]+ times [0-9]+$"
           "^Championship standings cup-standings-counted: places [0-9]+ points [0-9]+$"
    REJECT "^ERROR"
    ARGS --test-menu ${S}/cup-results.txt --race 0 0 0 7 1 --renderer ${renderer})
endforeach()
# Once the panel has gone the sliding-out check fails with its message.
kestrune_scenario(script_cup_sliding_out_late EXIT 1
  EXPECT "^ERROR: Standings disappeared before their exit animation completed$"
  ARGS --test-menu ${S}/cup-sliding-out-late.txt --race 0 0 0 7 1)
# A lost round with tries left asks to retry; on the last try it is game
# over; a round only the player finished estimates the others' times.
foreach(script IN ITEMS cup-retry cup-game-over cup-local-finish)
  string(REPLACE "-" "_" name "${script}")
  kestrune_scenario(script_${name} EXIT 0
    EXPECT "^MENU 443:  item (0|-1), action NONE$" REJECT "^ERROR"
    ARGS --test-menu ${S}/${script}.txt --race 0 0 0 7 1)
endforeach()
# The finish digits drawn over a running race: the big digits of the test
# frame fill their boxes crisply (the "finish-digits" capture check), on
# Vulkan and on OpenGL; the screenshots are build/finish-digits.bmp and
# build/finish-places.bmp in the data folder.
kestrune_scenario(script_finish_digits EXIT 0
  EXPECT "^MENU 389:  item -1, action FINISH_DIGITS$" "^MENU 449:  item -1, action FINISH_PLACES$"
         "^PASS frontend: .*GPU llvmpipe"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/finish-digits.txt --race 0)
kestrune_scenario(script_finish_digits_opengl EXIT 0
  EXPECT "^MENU 389:  item -1, action FINISH_DIGITS$" "^MENU 449:  item -1, action FINISH_PLACES$"
         "^PASS frontend: .*GPU OpenGL 2\\.0: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/finish-digits.txt --race 0 --renderer opengl)

# Photo mode over the paused first race: the world frozen, the free camera
# moved and saved as screenshots/photo-<ms>.png (build/photo-moved.bmp is the
# same view), the keyboard, mouse and virtual gamepad controls, and the race
# camera put back on leaving; on Vulkan and on OpenGL.
foreach(renderer IN ITEMS "vulkan|GPU llvmpipe" "opengl|GPU OpenGL 2\\.0: ")
  string(REPLACE "|" ";" renderer "${renderer}")
  list(GET renderer 1 gpu)
  list(GET renderer 0 renderer)
  kestrune_scenario(script_photo_mode_${renderer} EXIT 0
    EXPECT "^PASS photo mode: frozen time and paused simulation$"
           "^PASS photo keyboard, mouse wheel, virtual gamepad axes/buttons and single capture per press$"
           "^MENU [0-9]+: Paused item 0, action PHOTO_RESTORED$" "^PASS frontend: .*${gpu}"
    REJECT "^ERROR" "Photo save failed"
    ARGS --test-menu ${S}/photo-mode.txt --race 0 --renderer ${renderer})
endforeach()

# The race HUD over a running race: the capture check finds the lap counter,
# the time column, the place and the speed bars where the layout puts them,
# on Vulkan and on OpenGL, in 4:3 and (columns at the window's edges) in
# 16:9; the screenshots are build/hud-drawn.bmp and build/hud-wide.bmp.
kestrune_scenario(script_race_hud EXIT 0
  EXPECT "^HUD hud-drawn: lap [0-9]+ times [0-9]+ place [0-9]+ bars [0-9]+$" "^MENU 389:  item -1, action NONE$"
         "^PASS frontend: .*GPU llvmpipe"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-hud.txt --race 0)
kestrune_scenario(script_race_hud_opengl EXIT 0
  EXPECT "^HUD hud-drawn: lap [0-9]+ times [0-9]+ place [0-9]+ bars [0-9]+$" "^MENU 389:  item -1, action NONE$"
         "^PASS frontend: .*GPU OpenGL 2\\.0: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-hud.txt --race 0 --renderer opengl)
kestrune_scenario(script_race_hud_wide EXIT 0
  EXPECT "^HUD hud-wide: lap [0-9]+ times [0-9]+ place [0-9]+ bars [0-9]+$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-hud-wide.txt --race 0 --test-size 1280 720)
# The Standings button switches the standings list on and off in a running
# race; the list slid in is build/standings-on-list.bmp. Where nobody switched
# it on, it is off.
kestrune_scenario(script_race_standings EXIT 0
  EXPECT "^MENU 331:  item -1, action STANDINGS$" "^MENU 361:  item -1, action STANDINGS$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-standings.txt --race 0)
kestrune_scenario(script_race_standings_list EXIT 0
  EXPECT "^MENU 371:  item -1, action DRIVE$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-standings-list.txt --race 0)
kestrune_scenario(script_race_flags EXIT 0
  EXPECT "^MENU 1:  item -1, action NONE$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-flags.txt --race 0)

# Practice, with the generated practice star: the level's star object and
# the overlay's star load.
kestrune_scenario(script_race_first_practice EXIT 0
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: "
  REJECT "Cannot load practice star model" "^CONTENT ERROR" "^ERROR" "^ASSET"
  ARGS --test-menu ${S}/race-first.txt --race 0 0 0 8)
# The controls' race regressions on the running race's view player: the yaw
# feedback of the steering and the righting requests.
kestrune_scenario(race_regressions EXIT 0
  EXPECT "^MENU 329:  item -1, action NONE$" "^MENU 331:  item -1, action NONE$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-regressions.txt --race 0)
# Every race step of a script: the race's status line and one line per car.
set(race_line "^RACE race-[a-z0-9-]+: players=[0-9]+ time=[0-9]+ countdown=[0-9]+ paused=[01] lap=-?[0-9]+ finish=[0-9]+ pos=-?[0-9.]+ -?[0-9.]+ -?[0-9.]+ contacts=[0-9]+ pickups=[0-9]+$")
# The debug console's tools in a race: noclip held over frames, the pickup
# commands, the noclip, free camera and bot sequence, and all of it gone
# after the restart on the same track.
kestrune_scenario(race_debug_tools EXIT 0
  EXPECT "${race_line}" "^RACE race-debug-tools: players=3 " "^RACE race-debug-reset: players=8 "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-debug-tools.txt --race 0)
# A paused race's camera stands while the console grants rockets.
kestrune_scenario(race_pause_camera EXIT 0
  EXPECT "^Pause camera: paused=1 ammo=99 timer=.* matrix=0$" "^RACE race-pause-camera-end: .* paused=1 "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-pause-camera.txt --race 0)
# The weapon WEAPON: gave is fired through the car's own controls.
kestrune_scenario(race_weapon_control EXIT 0
  EXPECT "^PASS weapon 1 consumed via original controls$" "${race_line}"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-weapon-control.txt --race 0)
# The results, championship and mode regressions: each link of a chain
# checks only its own state.
kestrune_scenario(race_results_chain EXIT 0
  EXPECT "^PASS sound 7: 22050 Hz, volume 127, loop 0, count 3$" "^PASS sound 7: 31000 Hz, volume 127, loop 0, count 1$"
         "^PASS sound 7: 37000 Hz, volume 127, loop 0, count 1$" "^RACE race-results-visible: .* finish=[1-9][0-9]* "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-results-chain.txt --race 0)
kestrune_scenario(race_rocket_camera EXIT 0
  EXPECT "^RACE race-target: " "^PASS rocket camera follows the homing firework$"
         "^PASS rocket camera closed with its firework$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-rocket-camera.txt --race 0)
kestrune_scenario(race_zapped EXIT 0
  EXPECT "^RACE race-star-flash: " "^PASS original electro-zap objects active, timer [0-9]+\\.[0-9]{3}$"
         "^RACE race-star-recovered: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-zapped.txt --race 0)
kestrune_scenario(race_reset_done EXIT 0
  EXPECT "^RACE race-reset-ghost: " "^RACE race-reset-done: " REJECT "^ERROR"
  ARGS --test-menu ${S}/race-reset-done.txt --race 0)
# The bomb darkens its car to the floor while the fuse burns; after the blast
# the bomb is gone and the colour back.
kestrune_scenario(race_bomb EXIT 0
  EXPECT "^RACE race-bomb-active: " "^RACE race-bomb-recovered: " REJECT "^ERROR"
  ARGS --test-menu ${S}/race-bomb.txt --race 0)
# Only the local driver finished the cup round: the HUD still sees others
# racing. With every car finished the same check must fail.
kestrune_scenario(race_cup_local_finish EXIT 0
  EXPECT "^PASS mode 7: racers=8 stars=[0-9]+ ghost=[01]$" "^RACE race-cup-local-finish: .* finish=[1-9][0-9]* "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-cup-local-finish.txt --race 0 0 0 7 1)
kestrune_scenario(race_cup_local_finish_all EXIT 1
  EXPECT "^ERROR: Fixture must finish only the local driver$"
  ARGS --test-menu ${S}/race-cup-local-finish-all.txt --race 0)
# The Tindrel race: thirty cars of the four Tindrel kinds, each coloured on
# its own, and the thirty result rows with the local car last.
kestrune_scenario(race_tindrel EXIT 0
  EXPECT "^PASS mode 3: racers=30 stars=[0-9]+ ghost=[01]$" "^RACE tindrel-results: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-tindrel.txt --race 0 0 0 3)
# A Time Trial lap becomes the ghost; the restart saves and loads it again,
# and the next lap plays it back. The ghost keeps a sample only where the car
# leaves the straight line of its last two, so more than 99 samples need a
# long, winding lap: track_20's (track_00's smooth 16 s lap keeps about 80).
kestrune_scenario(race_trial_ghost EXIT 0
  EXPECT "^PASS mode 1: racers=1 stars=[0-9]+ ghost=1$" "^RACE race-trial-loaded: " "^RACE race-trial-lap: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-trial-ghost.txt --race 20 0 0 1)
set_tests_properties(scenario.race_trial_ghost PROPERTIES TIMEOUT 600)
kestrune_scenario(race_cup_chain EXIT 0
  EXPECT "^PASS mode 7: racers=8 stars=[0-9]+ ghost=[01]$" "^RACE race-cup-points: " "^RACE race-cup-menu: "
         "^RACE race-cup-round-1: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-cup-chain.txt --race 0 0 0 7 1)
kestrune_scenario(race_cup_retry EXIT 0
  EXPECT "^RACE race-cup-round-0: " "^RACE race-cup-retry: " REJECT "^ERROR"
  ARGS --test-menu ${S}/race-cup-retry.txt --race 0 0 0 7 1)
kestrune_scenario(stunt_vorrow_race EXIT 0
  EXPECT "^PASS Vorrow stunt spawn: -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9], music levels\\\\vorrowstunt\\\\custom\\\\music\\\\$"
         "^RACE race-star-collected: " "^PASS mode 9: racers=1 stars=[0-9]+ ghost=0$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/stunt-vorrow-race.txt)
kestrune_scenario(race_practice_star EXIT 0
  EXPECT "^RACE race-star-collected: " "^PASS mode 8: racers=1 stars=[0-9]+ ghost=0$" REJECT "^ERROR"
  ARGS --test-menu ${S}/race-practice-star.txt --race 0 0 0 8)
kestrune_scenario(race_practice_no_star EXIT 1
  EXPECT "^ERROR: Original star handler did not award progress$"
  ARGS --test-menu ${S}/race-practice-no-star.txt --race 0 0 0 8)
kestrune_scenario(race_mode_wrong EXIT 1
  EXPECT "^PASS mode 1: racers=1 stars=[0-9]+ ghost=1$" "^ERROR: Wrong offline game mode$"
  ARGS --test-menu ${S}/race-mode-trial-wrong.txt --race 0 0 0 1)
kestrune_scenario(race_finished EXIT 0
  EXPECT "^RACE race-finished: .* finish=[1-9][0-9]* " REJECT "^ERROR"
  ARGS --test-menu ${S}/race-finished.txt --race 0)
kestrune_scenario(race_finished_early EXIT 1
  EXPECT "^ERROR: Race did not finish$"
  ARGS --test-menu ${S}/race-finished-early.txt --race 0)
# The next Time Trial's variants: off on the first trial, both on after it.
kestrune_scenario(race_variants EXIT 0
  EXPECT "^PASS next race variants: mirror=0 reverse=0$" "^PASS next race variants: mirror=1 reverse=1$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-variants.txt --race 0 0 0 1)
# The pause menu's race options: four pages, the current video and
# controller pages, and back to the running race.
kestrune_scenario(race_options EXIT 0
  EXPECT "^RACE race-options-complete: .* paused=1 " "^RACE race-options-video: " "^RACE race-options-controls: "
         "^RACE race-options-resumed: .* paused=0 "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-options.txt --race 0)
# New Race through the pause menu's next-race page: left with Back it keeps
# the race; started, it applies the track, car, field, laps and pickups, and
# the CPU cars follow the bot car rules.
kestrune_scenario(race_new EXIT 0
  EXPECT "^RACE race-new-cancelled: players=8 .* paused=0 " "^PASS Next Race bot car rules$"
         "^RACE race-new-configured: players=9 "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-new.txt --race 0)
# The event ring's replay plays to its end and stops in the in-game menu.
kestrune_scenario(race_replay_ended EXIT 0
  EXPECT "^RACE race-replay-ended: .* paused=1 " REJECT "^ERROR"
  ARGS --test-menu ${S}/race-replay-ended.txt --race 0)
# The route guide: arrows on the road ahead along the racing line, on by
# default in green, drawn on lavapipe and on OpenGL and seen on the read-back
# frame (build/route-arrows-shown.bmp); switched off and turned cyan from the
# pause menu's Game Settings.
kestrune_scenario(race_route_on EXIT 0
  EXPECT "^PASS route guide: enabled=1 color=2 arrows=[1-9][0-9]*$" "^ROUTE route-arrows-shown: arrow pixels [0-9]+$"
         "^PASS frontend: .*GPU llvmpipe"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-route-on.txt --race 0)
kestrune_scenario(race_route_on_opengl EXIT 0
  EXPECT "^PASS route guide: enabled=1 color=2 arrows=[1-9][0-9]*$" "^ROUTE route-arrows-shown: arrow pixels [0-9]+$"
         "^PASS frontend: .*GPU OpenGL 2\\.0: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-route-on.txt --race 0 --renderer opengl)
kestrune_scenario(race_route_off EXIT 0
  EXPECT "^PASS route guide: enabled=0 color=2 arrows=0$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-route-off.txt --race 0)
kestrune_scenario(race_route_cyan EXIT 0
  EXPECT "^PASS route guide: enabled=1 color=1 arrows=[1-9][0-9]*$" "^PASS frontend: "
  REJECT "^ERROR"
  ARGS --test-menu ${S}/race-route-cyan.txt --race 0)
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
set_tests_properties(scenario.script_race_missing_world PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
# The first race on a copy of the program beside the generated content with
# one file damaged as a hostile or careless author would leave it (DAMAGE:
# run_with_broken_file.sh's options, FILE: the file, "-" for none): a clear
# error or a clean race, never a crash or a stall. DAMAGE comes before FILE.
function(kestrune_damaged_content_scenario name)
  cmake_parse_arguments(D "" "FILE" "DAMAGE" ${ARGN})
  kestrune_scenario(${name} ${D_UNPARSED_ARGUMENTS}
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${D_DAMAGE} ${CMAKE_SOURCE_DIR}/game ${D_FILE})
endfunction()
set(RACE_FIRST --test-menu ${S}/race-first.txt --race 0)
# The button-prompt atlases load at start-up, before any scenario: a missing
# picture or icon list, a rectangle of no width or past the picture's edge,
# and an icon whose element carries an extra attribute stop the start.
foreach(part IN ITEMS png xml)
  kestrune_damaged_content_scenario(prompt_atlas_missing_${part} EXIT 1
    DAMAGE --missing FILE gfx/xbox-series_sheet_double.${part}
    EXPECT "^ERROR: Missing prompt atlas: gfx/xbox-series_sheet_double$" ARGS --test-car-reader)
endforeach()
kestrune_damaged_content_scenario(prompt_atlas_zero_width EXIT 1
  DAMAGE --sed "s/name=\"xbox_dpad\" \\(.*\\) width=\"[0-9]*\"/name=\"xbox_dpad\" \\1 width=\"0\"/"
  FILE gfx/xbox-series_sheet_double.xml
  EXPECT "^ERROR: Invalid prompt atlas rectangle$" ARGS --test-car-reader)
kestrune_damaged_content_scenario(prompt_atlas_past_edge EXIT 1
  DAMAGE --sed "s/name=\"xbox_dpad\" x=\"[0-9]*\"/name=\"xbox_dpad\" x=\"1000\"/"
  FILE gfx/xbox-series_sheet_double.xml
  EXPECT "^ERROR: Invalid prompt atlas rectangle$" ARGS --test-car-reader)
kestrune_damaged_content_scenario(prompt_atlas_extra_attribute EXIT 1
  DAMAGE --sed "s/name=\"playstation_button_cross\" x=/name=\"playstation_button_cross\" rotated=\"true\" x=/"
  FILE gfx/playstation-series_sheet_double.xml
  EXPECT "^ERROR: Missing prompt icon: playstation_button_cross$" ARGS --test-car-reader)
# Cars with finite nonsense are refused by name; the race cannot make the
# player's car and says so.
foreach(bad IN ITEMS "BODY MASS|s/^  MASS 1.44$/  MASS -1/|must be a positive number, not -1"
                     "SPRING STIFFNESS|s/STIFFNESS 450.0/STIFFNESS 1e30/|1e\\+30 is beyond 1e\\+06"
                     "BODY GRAVITY|s/GRAVITY 2200/GRAVITY 1e30/|1e\\+30 is beyond 1e\\+06"
                     "WHEEL GRAVITY|/^WHEEL 0/,/^}/s/GRAVITY 2200/GRAVITY 1e30/|1e\\+30 is beyond 1e\\+06")
  string(REPLACE "|" ";" bad "${bad}")
  list(GET bad 0 key)
  list(GET bad 1 edit)
  list(GET bad 2 said)
  string(REPLACE " " "_" id "${key}")
  string(TOLOWER "${id}" id)
  kestrune_damaged_content_scenario(race_car_${id}_out_of_range EXIT 1
    DAMAGE --sed "${edit}" FILE cars/car00/parameters.txt
    EXPECT "^CONTENT ERROR: Car parameters: cars/car00/parameters.txt: Initialisation Error: Car parameter ${key} ${said}"
           "^ERROR: Compatibility test did not reach a running race$"
    ARGS ${RACE_FIRST})
endforeach()
kestrune_damaged_content_scenario(race_car_hull_sphere_out_of_range EXIT 1
  DAMAGE --rewrite "$<TARGET_FILE:kestrune_fixture_writer> hull-sphere-radius 1e30" FILE cars/car00/hull.hul
  EXPECT "^CONTENT ERROR: Track/car loading: track_00: Car collision file cars/car00/hull.hul: sphere 0 radius 1e\\+30 is beyond 1e\\+06"
  ARGS ${RACE_FIRST})
# A level that rocks with a period too short for a finite phase races on.
kestrune_damaged_content_scenario(race_level_rock_period_too_short EXIT 0
  DAMAGE --sed "$a ROCK 10 10 1e-38 1e-38" FILE levels/track_00/track_00.inf
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: " ARGS ${RACE_FIRST})
# A 7.9 MB collision file with two cells of 65,535 entries each loads at once
# (the cells are sorted in O(n log n); sorting them pair by pair took 23 s):
# the race is running on its third frame well inside the time-out. Every step
# then scans the whole cell, so the first race runs slower than real time, but
# it runs. The timed run is a Practice, which shows no route arrows: their
# route, pressed onto the ground by some 9,000 ray casts through those cells,
# takes its first frame many seconds (the race below builds it).
kestrune_damaged_content_scenario(race_level_large_collision_grid_loads EXIT 0
  DAMAGE --rewrite "$<TARGET_FILE:kestrune_fixture_writer> large-ncp" FILE levels/track_00/track_00.ncp
  EXPECT "^MENU 2:  item -1, action DRIVE$" "^PASS frontend: " ARGS --test-menu ${S}/race-start.txt --race 0 0 0 8)
set_tests_properties(scenario.race_level_large_collision_grid_loads PROPERTIES TIMEOUT 20)
kestrune_damaged_content_scenario(race_level_large_collision_grid EXIT 0
  DAMAGE --rewrite "$<TARGET_FILE:kestrune_fixture_writer> large-ncp" FILE levels/track_00/track_00.ncp
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: " ARGS ${RACE_FIRST})
# A file where the save folder's times/Normal belongs: the Time Trial loads,
# and its end reports the record that could not be created.
kestrune_damaged_content_scenario(race_time_trial_times_folder_blocked EXIT 0
  DAMAGE --block build/test-profile/times/Normal FILE -
  EXPECT "^MENU 329:  item -1, action DRIVE$" "^PASS frontend: " "^ASSET: Asset error: Failed to create record file$"
  ARGS --test-menu ${S}/race-first.txt --race 0 0 0 1)
# A plain file named "screenshots" where the photo folder belongs: the save
# fails with its reason on standard error, photo mode stays on over the
# frozen race with the overlay's message, and the saved-photo check reports
# the failure.
kestrune_damaged_content_scenario(script_photo_save_blocked EXIT 1
  DAMAGE --block screenshots FILE -
  EXPECT "^Photo save failed: screenshots: .+" "^PASS photo mode: frozen time and paused simulation$"
         "^ERROR: Photo save failed$"
  ARGS --test-menu ${S}/photo-save-blocked.txt --race 0)
# Modes the race request does not set up are named, as championships are.
foreach(mode IN ITEMS "4|Multiplayer races are" "5|Replays are" "6|Battle Tag is")
  string(REPLACE "|" ";" mode "${mode}")
  list(GET mode 0 number)
  list(GET mode 1 name)
  kestrune_scenario(race_mode_${number}_not_available EXIT 1
    EXPECT "^ERROR: ${name} not available in this build$" REJECT "Race has no local player"
    ARGS --test-menu ${S}/race-first.txt --race 0 0 0 ${number})
endforeach()
# A folder given as the menu script.
kestrune_scenario(script_is_a_folder EXIT 1 EXPECT "^ERROR: Cannot open menu test$" ARGS --test-menu ${S})
# The object draw profile reports the cars of a race as bucket 74.
kestrune_scenario(race_object_draw_profile EXIT 0 ENV KESTRUNE_PROFILE_OBJECTS=1
  EXPECT "^CPU_OBJECT type=74 render=[0-9]+\\.[0-9]{4} calls=8\\.00 per view$" "^PASS frontend: "
  ARGS --test-menu ${S}/race-six-hundred-views.txt --race 0)

# The Vulkan back-end chosen explicitly (lavapipe under Xvfb in CI).
kestrune_scenario(renderer_vulkan EXIT 0
  EXPECT "^PASS frontend: .*GPU llvmpipe" ARGS --plain-run --renderer vulkan)
kestrune_scenario(renderer_vulkan_profile EXIT 0 ENV KESTRUNE_PROFILE=1 KESTRUNE_PROFILE_DETAIL=1
  EXPECT "^GPU render=[0-9]+\\.[0-9][0-9][0-9] ms/frame$" "^VULKAN_PRESENT mode=[0-9]+ images=[0-9]+$"
  ARGS --plain-run --renderer vulkan)
kestrune_scenario(renderer_vulkan_late_failure EXIT 1 ENV KESTRUNE_TEST_VULKAN_FAIL=late
  EXPECT "^ERROR: Simulated Vulkan pipeline initialization failure$" ARGS --plain-run --renderer vulkan)

# The model drawer's GPU pixels after the flicker, mirrored-model, water and
# environment-rolling checks, on both back-ends (the order is checked by the
# ModelRendering unit test).
set(model_lighting_lines
  "^PASS flicker: fixed cadence at 30-2000 FPS, pause and zero speed$"
  "^PASS mirrored dynamic models: normal appearance, assembly offsets, cached and transparent draws$"
  "^PASS water rendering: broad-phase overlap, affected vertices and composed effects$"
  "^PASS environment rolling: physical travel, contact correction, teleport, idle, reset and option toggle$"
  "^PASS static model cache: warm reuse, material, transform, camera and environment changes$"
  "^PASS rigid local geometry: moving/scaled transforms, mutable vertices, UVs, colours and culling$"
  "^PASS prop opacity GPU: hidden, blended, restored$"
  "^PASS train fade GPU: hidden far side, both draw orders, smooth alpha, restored state$"
  "^PASS rigid model mirrors: attenuation, moving plane/model, lighting, double and single sided$"
  "^PASS original ghost alpha: visible, partial, invisible, reappearance, shared alpha isolation$"
  "^PASS ghost preserves transparent material alpha$"
  "^PASS transparent RGB model environment: zero, light-shaft and opaque coverage$"
  "^PASS model lighting GPU: signed darkening, lit/unlit, saturation, recovery, shared model isolation$"
  "^PASS effects/glass: alpha, additive, skid/shadow, native arrows, foreground/background and reflective floors$"
  "^PASS global glass/object and ghost/glass transparency ordering GPU pixels$"
  "^PASS additive reflection fades to zero contribution with coloured level fog$"
  "^PASS direct-model to legacy untextured effect texture isolation$"
  "^PASS world TV GPU clipping: [0-9]+ covered pixels, [0-9]+ edge differences, behind-camera rejected$"
  "^PASS real name wheel: unlit output independent of poisoned vertex colours$"
  "^PASS actual name wheel/stand reflection: [0-9]+ pixels$"
  "^PASS actual Mode camera: intersecting monitors hidden, distant monitors preserved$"
)
kestrune_scenario(model_lighting EXIT 0 EXPECT ${model_lighting_lines} ARGS --test-model-lighting --renderer vulkan)
kestrune_scenario(model_lighting_opengl EXIT 0 EXPECT ${model_lighting_lines} ARGS --test-model-lighting --renderer opengl)
# The sky check: cloud seeding over poisoned memory, sky reloads, camera
# orientations, shared texture slots and the clouds' cut-out, on both renderers.
kestrune_scenario(sky EXIT 0
  EXPECT "^PASS sky: 128 poisoned-memory cloud seeds, nine reloads, day/night/custom assets, 144 camera orientations, shared-slot isolation, cloud cutouts$"
  ARGS --test-sky --renderer vulkan)
kestrune_scenario(sky_opengl EXIT 0
  EXPECT "^PASS sky: 128 poisoned-memory cloud seeds, nine reloads, day/night/custom assets, 144 camera orientations, shared-slot isolation, cloud cutouts$"
  ARGS --test-sky --renderer opengl)
# Music: the streamed window, a video file's soundtrack and a music folder on
# the generated fixtures; the CD-track playlist, the WAV fixtures and the mixer
# offline. A changed fixture fails with its own message, not a decoding error.
kestrune_scenario(music_directory EXIT 0
  EXPECT "^PASS long Ogg: bounded 32 KiB PCM window, exact refill and end-to-start continuity$"
         "^PASS Quorrin multiplexed Theora/Vorbis: audio selection, decoding, seek and exact loop$"
         "^PASS music directory: all six Ogg/MP3 tracks decoded, folder selection successful$"
  ARGS --test-music-directory)
set(RAW_ABOVE_32767 "(3276[89]|327[7-9][0-9]|32[89][0-9][0-9]|3[3-9][0-9][0-9][0-9]|[4-9][0-9][0-9][0-9][0-9]|[1-9][0-9][0-9][0-9][0-9][0-9]+)")
set(OUTPUT_10001_TO_30000 "(1000[1-9]|100[1-9][0-9]|10[1-9][0-9][0-9]|1[1-9][0-9][0-9][0-9]|2[0-9][0-9][0-9][0-9]|30000)")
set(overloads)
foreach(effect IN ITEMS explode blast impact clank)
  list(APPEND overloads "^Mixer overload verified: wavs/${effect}\\.wav raw=${RAW_ABOVE_32767} output=${OUTPUT_10001_TO_30000}$")
endforeach()
kestrune_scenario(audio_mixer EXIT 0
  EXPECT "^PASS redbook mapping, ordered advance, range wrap, pause, one-shot, random bounds and source replacement$"
         "^PASS Zembo 32-bit float WAV: decoded, audible samples, custom engine selection and cache$"
         "^PASS Tharrowby extensible WAV: stereo PCM samples, rate and complete stream$"
         ${overloads}
         "^Audio mixer regression passed \\(offline, no sound output\\)$"
  ARGS --test-audio-mixer)
kestrune_damaged_content_scenario(audio_mixer_float_wav_rate_changed EXIT 1
  DAMAGE --rewrite "$<TARGET_FILE:kestrune_fixture_writer> wav-rate 44100" FILE cars/zembo/glow.wav
  EXPECT "^ERROR: Zembo float WAV metadata or sample count changed$" ARGS --test-audio-mixer)
# The game's sound events inside the started game: every check's line, in
# order, with its figures in range; a replacement engine that is not 48 kHz
# any more fails by name.
kestrune_scenario(game_audio EXIT 0
  EXPECT "^PASS 48 kHz custom engines: electric, petrol, tindrel and UFO pitch curves$"
         "^PASS replay seek audio: engine loops and sources survive, old events stop$"
         "^PASS tyre pitch: reference curve, both surfaces, following/trackside cameras, smooth pitch, contact loss and release$"
         "^PASS car skid integration: contact recovery, persistent loop phase, invalid material and cleanup$"
         "^PASS rocket/engine Doppler: physical listener velocity, all follow views, 60-1200 FPS$"
         "^PASS split-screen audio: all four distant listeners, engines, pickups and Doppler$"
         "^PASS motor (6|22|24|38): playback [0-9]+\\.[0-9]{3} -> [0-9]+\\.[0-9]{3}$"
         "^PASS PC spatial audio: near [0-9.]+, distant [0-9.]+, far 0; Doppler [0-9.]+/[0-9.]+; stereo, fixed sources, volume isolation, 80-effect burst, resampling, mute$"
         "^PASS finished owned sound handles remain reserved until cleanup$"
         "^PASS in-game audio lines: in order, every motor rising with revs, near/distant gains and Doppler in range$"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/audio/game_audio_lines.sh ARGS --test-audio)
kestrune_damaged_content_scenario(game_audio_engine_resampled EXIT 1
  DAMAGE --rewrite "$<TARGET_FILE:kestrune_fixture_writer> wav-resample 44100" FILE cars/zembo/glow.wav
  EXPECT "^ERROR: Replacement engine fixture is not 48 kHz$" REJECT "^PASS 48 kHz" ARGS --test-audio)
kestrune_damaged_content_scenario(music_directory_track_removed EXIT 1
  DAMAGE --missing FILE "music/io/trance/mallowen/04 Night Ferry.mp3"
  EXPECT "^ERROR: Pellgrave music fixture changed$" ARGS --test-music-directory)
# The frontend's CD track is heard in the captured mix of a plain run.
kestrune_scenario(menu_music_heard EXIT 0 EXPECT "^PASS menu music: RMS "
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/audio/menu_music_heard.sh ARGS $<TARGET_FILE:kestrune_wav_levels>)
# The pause menu's next-race track steps forward and back through every
# installed track of four game modes, wrapping at both ends.
kestrune_scenario(pause_tracks EXIT 0
  EXPECT "^Pause track catalog selection passed \\([0-9]+ installed tracks\\)$" ARGS --test-pause-tracks)
# The next-race page over a paused Single Race: RIGHT steps from track_00 to
# track_01, one more car, and the start restarts the race on track_01 (22
# instances) with the page closed.
kestrune_scenario(script_next_race EXIT 0
  EXPECT "^MENU [0-9]+: Next Race item 0, action A$" "^MENU [0-9]+: Next Race item 0, action RIGHT$"
         "^MENU [0-9]+: Next Race item 7, action DOWN$" "^MENU [0-9]+:  item -1, action A$"
         "^PASS frontend: [0-9]+ polygons, 22 instances"
  REJECT "^ERROR" ARGS --test-menu ${S}/next-race.txt --race 0)
# A next Time Trial: three rows; X and Y switch on the unlocked mirrored and
# reversed variants, and the trial restarts on them.
kestrune_scenario(script_next_time_trial EXIT 0
  EXPECT "^MENU [0-9]+: Next Time Trial item 0, action Y$" "^MENU [0-9]+: Next Time Trial item 2, action DOWN$"
         "^PASS frontend: "
  REJECT "^ERROR" ARGS --test-menu ${S}/next-time-trial.txt --race 0 0 0 1)
# START pauses the race on "Paused"; Quit asks "Really Quit?", B keeps the race
# paused on "Paused"; Quit and A end the race and the main menu follows.
kestrune_scenario(script_pause_quit EXIT 0
  EXPECT "^MENU [0-9]+: Paused item 0, action START$" "^MENU [0-9]+: Really Quit\\? item 0, action A$"
         "^MENU [0-9]+: Paused item 0, action B$" "^MENU [0-9]+: Main Menu item 0, action A$" "^PASS frontend: "
  REJECT "^ERROR" ARGS --test-menu ${S}/pause-quit.txt --race 0)
# The stock progression end to end: the progress files round trip, the unlock
# rules with the name cheats, and the console edition's level 20 and cars.
kestrune_scenario(progress EXIT 0
  EXPECT "^PASS original practice/cup/star progress persistence$" ARGS --test-progress)
kestrune_scenario(unlocks EXIT 0
  EXPECT "^PASS PC defaults, cup/single/practice/trial unlocks, variants, save/reload, exact name cheats and session-only override$"
  ARGS --test-unlocks)
kestrune_scenario(ombrix_cup EXIT 0
  EXPECT "^PASS Ombrix stock IDs, cup routes, unlocks, Glimvale objectives, progress persistence and PC restoration$"
  ARGS --test-ombrix-cup)
kestrune_damaged_content_scenario(ombrix_cup_without_level_20 EXIT 1
  DAMAGE --missing FILE levels/track_20
  EXPECT "^ERROR: Ombrix test content missing$" ARGS --test-ombrix-cup)
# The options screen. Video Settings: the custom frame-rate row follows the
# limit. The player settings file keeps what Options left. Every row of Game
# Settings, the volumes of Audio Settings, the devices and prompts of
# Controller Settings, and the backdrop chosen on the Frontend page.
kestrune_scenario(script_options_video EXIT 0
  EXPECT "^MENU [0-9]+: Video Settings item 0, action CHECK_FPS_SETTINGS$" "^PASS frontend: " ARGS --test-menu ${S}/options-video.txt)
kestrune_scenario(script_options_persistence EXIT 0
  EXPECT "^MENU [0-9]+: Main Menu item 2, action B$" "^PASS frontend: " ARGS --test-menu ${S}/options-persistence.txt)
foreach(page game audio controller frontend)
  kestrune_scenario(script_options_${page} EXIT 0 EXPECT "^PASS frontend: " ARGS --test-menu ${S}/options-${page}.txt)
endforeach()
# The pause menu of a Time Trial: the best trial times and the settings pages.
kestrune_scenario(script_best_times_pause EXIT 0
  EXPECT "^MENU [0-9]+: Best Trial Times item 0, action A$" "^PASS frontend: "
  ARGS --test-menu ${S}/best-times-pause.txt --race 0 0 0 1)
# Lantern Lane's dragon and Pinewood Hook's ripple pond load with their race;
# a dragon head frame cut short is reported by name and the race load ends in
# the frontend.
kestrune_scenario(dragon_level_loads EXIT 0
  EXPECT "^MENU 119:  item -1, action NONE$" "^PASS frontend: "
  REJECT "^ASSET" "^CONTENT ERROR" "Object init failed"
  ARGS --test-menu ${S}/race-loads.txt --race 6)
kestrune_scenario(ripple_pond_level_loads EXIT 0
  EXPECT "^MENU 119:  item -1, action NONE$" "^PASS frontend: "
  REJECT "^ASSET" "^CONTENT ERROR" "Object init failed"
  ARGS --test-menu ${S}/race-loads.txt --race 7)
add_test(NAME scenario.dragon_broken_head_frame
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit 0
          --expect "^ASSET: ERROR: Can't load morph frame D:.models.dragonhead_open\\.m$"
          --expect "^CONTENT ERROR: Track/car loading: track_06: " --expect "^PASS frontend: " --
          ${CMAKE_CURRENT_SOURCE_DIR}/run_with_broken_file.sh ${CMAKE_SOURCE_DIR}/game models/dragonhead_open.m
          $<TARGET_FILE:kestrune> --test-menu ${S}/race-load-failure.txt --race 6)
set_tests_properties(scenario.dragon_broken_head_frame PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2)
# The Stunt Yard's ferry: the car set down on the moving platform is carried
# across the gap between the decks and stays on it (screenshots platform-yard,
# platform-ferry, platform-ferry-later).
kestrune_scenario(race_platform_ride EXIT 0
  EXPECT "^PLATFORM moved -?[0-9]+, car moved -?[0-9]+, car on the platform$"
  REJECT "^ERROR" "not available in this build" "Object pending adapter"
  ARGS --test-menu ${S}/race-platform.txt --race 15 0 0 9)
# Harbour Loop's start flag waving beside the grid (screenshots flag-start,
# flag-start-later).
kestrune_scenario(race_flag_view EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action NONE$"
  REJECT "^ERROR" "not available in this build" "Object pending adapter"
  ARGS --test-menu ${S}/race-flag.txt --race 0)
# Orchard Run's animated scenery from the start and a little way on (for the
# eye: build/scenery-start.bmp, build/scenery-drive.bmp): the rippling pond
# with its boat and fountain, the balloon and the helicopter; in Practice the
# helicopter stays away and the level still loads.
kestrune_scenario(script_race_scenery EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action DRIVE$" "^PASS frontend: "
  REJECT "^CONTENT ERROR" "^ERROR" "^ASSET"
  ARGS --test-menu ${S}/race-scenery.txt --race 4)
kestrune_scenario(script_race_scenery_practice EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action DRIVE$" "^PASS frontend: "
  REJECT "^CONTENT ERROR" "^ERROR" "^ASSET"
  ARGS --test-menu ${S}/race-scenery.txt --race 4 0 0 8)

# Partial installations (the generator's fixtures/minimal and fixtures/bronze):
# only installed cars are offered, only race modes, a championship only with a
# complete stock cup or a saved custom one, and every installed track is open.
set(partial_install ${CMAKE_SOURCE_DIR}/game/fixtures)
kestrune_scenario(optional_content_minimal DATA ${partial_install}/minimal
  EXPECT "^PASS optional content: installed cars only, unlocked tracks, filtered modes and cups$"
  ARGS --test-optional-content x)
kestrune_scenario(optional_content_bronze DATA ${partial_install}/bronze
  EXPECT "^PASS optional content: installed cars only, unlocked tracks, filtered modes and cups$"
  ARGS --test-optional-content bronze)
kestrune_scenario(optional_content_bronze_missing EXIT 1 DATA ${partial_install}/minimal
  EXPECT "^ERROR: Championship availability does not match installed content$"
  ARGS --test-optional-content bronze)
kestrune_scenario(optional_content_custom DATA ${partial_install}/minimal
  ENV KESTRUNE_CUSTOM_CUPS_DIR=${partial_install}/custom-cups
  EXPECT "^PASS optional content: installed cars only, unlocked tracks, filtered modes and cups$"
  ARGS --test-optional-content custom)
# Random CPU skins on the generated two-skin car (plovast) and the widest grids;
# the minimal installation has no car with two skins.
kestrune_scenario(ai_skins
  EXPECT "^PASS AI random skins, player skin preservation, 16 unique grid positions and isolated texture slots$"
  ARGS --test-ai-skins)
kestrune_scenario(ai_skins_minimal EXIT 1 DATA ${partial_install}/minimal
  EXPECT "^ERROR: No multi-skin car installed for AI regression$" ARGS --test-ai-skins)
# A level at the loaders' limits: 32 texture animations on a written fixture
# world (and a malformed one refused), texture pages 26 and 63 by suffix, 1024
# instance models and full visibility-box, force-field, trail and pickup pools.
kestrune_scenario(track_limits
  EXPECT "^PASS extended track limits: dynamic animations/reload/malformed input, texture pages 26 and 63, 192\\+64 pickup isolation$"
  ARGS --test-track-limits)
# Car assets in a race: car boxes load lazily, once each and at most 128 x 128;
# every installed custom car can be made; a car chosen by its folder gets its
# box; the racer count's default and limit; the 8- and 16-car fields with each
# car's skin in its own texture page.
kestrune_scenario(script_car_assets
  EXPECT "^PASS lazy car boxes: [0-9]+ images, [0-9]+ bytes of base pixels, maximum 128x128$"
         "^PASS instantiated all [0-9]+ installed custom cars$" "^PASS custom/Ombrix carbox loaded$"
  ARGS --test-menu ${S}/car-assets.txt --race 0)
kestrune_scenario(script_ai_field_default
  EXPECT "^PASS racer count and per-car skin texture bindings$" ARGS --test-menu ${S}/ai-field.txt --race 0)
kestrune_scenario(script_ai_field_limit
  EXPECT "^PASS racer count and per-car skin texture bindings$" ARGS --test-menu ${S}/ai-field-16.txt --race 0)
kestrune_scenario(script_car_assets_unknown_car EXIT 1
  EXPECT "^ERROR: Missing empty-part regression car: nosuchcar$"
  ARGS --test-menu ${S}/car-assets-unknown-car.txt --race 0)
kestrune_scenario(script_car_assets_no_custom_car EXIT 1 DATA ${partial_install}/minimal
  EXPECT "^PASS instantiated all 0 installed custom cars$"
         "^ERROR: No installed custom car with skins found for regression$"
  ARGS --test-menu ${S}/car-assets-custom-skins.txt --race 0)
# The custom car Wombrack chosen through the menus: its box delivers it in
# its first skin with its own shadow (screenshots car-list-wombrack,
# car-assets-default, preview-wombrack), Right takes the second skin on the
# one preview car, which stays parked while the skins cycle and whose fin
# follows the steering; back on the list and on into the race, the car and
# skin reach the start data.
kestrune_scenario(script_car_assets_menu
  EXPECT "^PASS custom car [0-9]+/[0-9]+, skin 0/2: Wombrack$" "^PASS custom shadow uses its own image and bounds$"
         "^PASS preview remains parked during skin selection$"
         "^PASS spinner follows steering in both directions and stops at neutral$"
         "^PASS custom car [0-9]+/[0-9]+, skin 1/2: Wombrack$" "^MENU [0-9]+: .* action DRIVE$"
  REJECT "^ERROR" "^CONTENT ERROR" "not available in this build"
  ARGS --test-menu ${S}/car-assets-menu.txt)
# The other custom cars on the turntable: each is drawn there, and drennic
# and plovast draw their shadows from pictures of their own.
kestrune_scenario(script_custom_car_previews
  EXPECT "^PASS custom shadow uses its own image and bounds$" "^MENU [0-9]+: Select Car item 0, action NONE$"
  REJECT "^ERROR" "^CONTENT ERROR" ARGS --test-menu ${S}/custom-car-previews.txt)
# The car with four empty spring models in a race, and the check refusing a
# car whose springs name no models.
kestrune_scenario(script_empty_spring_car
  EXPECT "^PASS rendered car with four empty spring models without LOD underflow$"
  REJECT "^ERROR" ARGS --test-menu ${S}/empty-spring-car.txt --race 0)
kestrune_scenario(script_empty_spring_car_wrong EXIT 1
  EXPECT "^ERROR: Wrong empty-part regression car$" ARGS --test-menu ${S}/empty-spring-car-wrong.txt --race 0)
kestrune_scenario(script_car_preview_in_race EXIT 1
  EXPECT "^ERROR: Missing rendered custom preview$" ARGS --test-menu ${S}/car-preview-in-race.txt --race 0)
# Hollendune's animated objects in a Practice race: they move and every one
# with collision can be stood on; a car set down on the turntable is carried
# with it and keeps the skid mark laid there, then drives off; the drop and
# the next platform (screenshots platform-ride, platform-next).
kestrune_scenario(race_hollendune_platforms
  EXPECT "^PASS custom animation: [0-9]+ moving models with collision, motion=[0-9]+\\.[0-9]+$"
         "^Platform ride fixture at -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9]$"
         "^Platform ride: contacts=[0-9]+ drift=-?[0-9]+\\.[0-9]{3} height=-?[0-9]+\\.[0-9]{3} skid-error=-?[0-9]+\\.[0-9]{4}$"
  REJECT "^ERROR" "not available in this build"
  ARGS --test-menu ${S}/race-hollendune-platforms.txt --race hollendune 0 0 8)
# On a level without animated platforms there is nothing to ride.
kestrune_scenario(race_platform_ride_none EXIT 1
  EXPECT "^ERROR: No platform for riding regression$"
  ARGS --test-menu ${S}/race-platform-none.txt --race 0)
# Three Battle Tag bots and two idle local players in a split-screen round of
# track_16 (a screenshot 20 s in, build/battle-round.bmp): after 240 s every
# bot has finished on its own star time.
kestrune_scenario(split_battle_round EXIT 0
  EXPECT "^PASS split: 2 local players, independent cameras, standings disabled$"
         "^PASS Battle Tag round: 3 bots finished on star time, [0-9]+ transfers$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/split-battle-round.txt)
set_tests_properties(scenario.split_battle_round PROPERTIES TIMEOUT 1500)
# The split-screen session through its set-up pages and join page, driven as
# a player would (layout switch, Stunt Arena options and tracks, four players
# editing and choosing together, no name cheats), and left again. The
# screenshots are build/split-*.bmp.
kestrune_scenario(script_split_menus EXIT 0
  EXPECT "^PASS split: all name cheats ignored$" "^PASS split: confirmed session exit reset wins$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-menus.txt)
# Split races set up by the fixture session, two players without bots and
# four with two bots: own slots, own cameras, own input records.
kestrune_scenario(script_split_race_two EXIT 0
  EXPECT "^PASS split: 2 local players, independent cameras, standings disabled$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-race-two.txt)
kestrune_scenario(script_split_race_four EXIT 0
  EXPECT "^PASS split: 4 local players, independent cameras, standings disabled$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-race-four.txt)
# A split race run to its end (SPLIT_FINISH_LAST): every finished car a
# ghost, and a Stunt Arena check refused in a Single Race.
kestrune_scenario(script_split_race_finish EXIT 1
  EXPECT "^ERROR: Stunt ranking does not match collected stars$"
  REJECT "Split results froze" "Finished racer" "Split results are not running"
  ARGS --test-menu ${S}/split-race-finish.txt)
kestrune_scenario(script_split_race_rating EXIT 0
  EXPECT "^PASS split: 2 local players, independent cameras, standings disabled$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-race-rating.txt)

# The loading screen draws the same GPU frames after a race's leftover quad
# vertices, draw state and selected page, and after repeated picture reloads;
# the frontend room's lights, shadows and mirrors each change its picture.
foreach(renderer IN ITEMS vulkan opengl)
  kestrune_scenario(loading_screen_frames_${renderer} EXIT 0
    EXPECT "^PASS loading screen: 16 identical GPU frames after poisoned race vertices/state and repeated texture reloads$"
    ARGS --test-loading-screen --renderer ${renderer})
  kestrune_scenario(frontend_reflections_${renderer} EXIT 0
    EXPECT "^Frontend lighting: changed=[0-9]+ darkened=[0-9]+$" "^Frontend shadows: changed=[0-9]+ darkened=[0-9]+$"
           "^PASS frontend GPU reflections: [0-9]+ changed pixels$"
    ARGS --renderer ${renderer} --test-menu ${S}/frontend-reflections.txt)
endforeach()
# Level properties against the particle pool: a saturated pool keeps room for
# a rocket burst, and each fixture level's properties.txt (track_21 and its
# reversed variant, track_22, dunmarrow, track_23 with brommelt, velmorin's
# trails) holds three times in a row and is undone by the frontend world.
kestrune_scenario(particles EXIT 0
  EXPECT "^PASS saturated particle pool preserves full rocket burst and recent explosion$"
         "^PASS Velmorin custom trails: properties, emission, bounds and repeated reset$"
         "^PASS track_23 extended particles: emission, undefined slots, Brommelt transition and reset$"
         "^PASS Port Dunmarrow EX custom dust slots and repeated scope reset$"
         "^PASS track_22 steam, wet wheel spray, nested properties and scope restoration$"
         "^PASS track_21 particle properties, FX2 mapping and repeated scope reset$"
  ARGS --test-particles)
# A level's override folders against textures (pixels read back), a model and
# sound 7, forward and reversed, three level changes and the frontend restore.
kestrune_scenario(custom_assets EXIT 0
  EXPECT "^PASS always-on HD textures, track/reversed priority and HD restoration$"
         "^PASS custom assets: texture pixels, model geometry, common audio, reverse priority, fallback, three track switches and frontend restore$"
  ARGS --test-custom-assets --renderer vulkan)
kestrune_scenario(custom_assets_opengl EXIT 0
  EXPECT "^PASS always-on HD textures, track/reversed priority and HD restoration$"
         "^PASS custom assets: texture pixels, model geometry, common audio, reverse priority, fallback, three track switches and frontend restore$"
  ARGS --test-custom-assets --renderer opengl)
# Placeholders for a missing model and texture, and a missing sound that stays silent.
kestrune_scenario(missing_assets EXIT 0
  EXPECT "^PASS missing model/texture placeholders and silent missing sound$"
  ARGS --test-menu ${S}/missing-assets.txt)
# The won cup's podium ceremony run from the start to the main menu: each
# car on its spot of the frontend room's podium stage, then back to the
# menus (about 22 s of frames).
kestrune_scenario(script_podium EXIT 0
  EXPECT "^PODIUM car [0-3] pos -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] -?[0-9]+\\.[0-9] rendered [01]$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/podium.txt --podium)
# A split championship through all four rounds of the Bronze cup, its podium
# and back to the split menus, then the session left.
kestrune_scenario(script_split_cup EXIT 0
  EXPECT "^PASS split: returned to game mode selection with wins, names and cars retained$"
         "^PASS split: confirmed session exit reset wins$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-cup.txt)
# A split race one above the other with the 16:9 HUD: a player put back
# blacks out only their own view; the Paused page's "Options" leads to the
# in-race Game Settings, where "Split screen HUD" shows the views' HUDs in
# each layout, and back returns to the Paused page and the race resumes.
kestrune_scenario(script_split_pause_options EXIT 0
  EXPECT "^PASS split: 2 local players, independent cameras, standings disabled$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-pause-options.txt)
kestrune_scenario(script_split_results_early EXIT 1
  EXPECT "^ERROR: Results delay requires a finished race$"
  ARGS --test-menu ${S}/split-results-early.txt)
kestrune_scenario(script_split_stunt EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action SPLIT_STUNT_RESULTS$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-stunt.txt)
kestrune_scenario(script_split_battle EXIT 0
  EXPECT "^PASS split Battle Tag: local star collection, bot steals, local steals, timer victory$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-battle.txt)
kestrune_scenario(script_split_battle_complete EXIT 0
  EXPECT "^MENU [0-9]+:  item -1, action SPLIT_BATTLE_COMPLETE$"
  REJECT "^ERROR" ARGS --test-menu ${S}/split-battle-complete.txt)
# The online menus walked with the keyboard from the main menu through
# Multiplayer and Online to the join method, address, connecting and LAN
# pages and back, inside a network namespace of the run's own (the join and
# the LAN search stay there). The screenshots are build/online-*.bmp.
kestrune_scenario(online_menus EXIT 0
  EXPECT "^MENU [0-9]+: Multiplayer item 0" "^MENU [0-9]+: Join Game item 0" "^MENU [0-9]+: Main Menu"
  REJECT "^ERROR"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/run_in_private_network.sh
  ARGS --test-menu ${S}/online-menus.txt)
set_tests_properties(scenario.online_menus PROPERTIES SKIP_RETURN_CODE 77)

# ---- Replays ------------------------------------------------------------------------
# A recorded race saved and read back whole; six damaged copies refused in
# silence; the numeric format's precision and stability.
kestrune_scenario(replay_record EXIT 0
  EXPECT "^PASS replay archive: [1-9][0-9]* frames, 8 players, [1-9][0-9]* objects, [0-9]+ sound events$"
         "^PASS replay numeric format: bounded visual precision, full range and stable encoding$"
  REJECT "^ERROR" "accepted$"
  ARGS --test-menu ${S}/replay-record.txt --race 0)
# The same race viewed: transport, timing of every mode, scrubbing while
# paused, the keyboard, the Player and Camera buttons; build/replay-view.bmp.
kestrune_scenario(replay_view EXIT 0
  EXPECT "^PASS replay transport: play, pause, analog speed, timeline bounds and playback speed$"
         "^REPLAY BENCH mode=0 mean=[0-9.]+ p95=[0-9.]+ max=[0-9.]+ ms raw=[0-9]+ cache=[0-9]+$"
         "^REPLAY BENCH mode=4 "
         "^REPLAY BENCH mode=8 mean=[0-9.]+ p95=[0-9.]+ max=[0-9.]+ ms raw=[0-9]+ cache=[0-9]+$"
         "^PASS replay audio transport: continuous forward/reverse scrubbing while paused$"
         "^PASS replay keyboard: arrows, Enter and Escape use menu bindings$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/replay-view.txt --race 0)
# The viewer's four camera modes; the rail view of mode 3 is the track-node
# camera, which follows the car on levels without camera nodes.
kestrune_scenario(replay_cameras EXIT 0
  EXPECT "^PASS replay cameras: native far, close, cockpit and replay rail views$"
  REJECT "^ERROR" ARGS --test-menu ${S}/replay-cameras.txt --race 0)
# Jumps of the paused viewer with each camera: build/replay-seek-*.bmp show the
# followed car from the chosen camera at the time jumped to.
kestrune_scenario(replay_seek_views EXIT 0
  EXPECT "^PASS replay cameras: native far, close, cockpit and replay rail views$"
  REJECT "^ERROR" ARGS --test-menu ${S}/replay-seek-views.txt --race 0)
# Playback fidelity: a race recorded with every weapon and effect object, a
# burst water balloon's splash and the explosions, then viewed: interpolation,
# players, wheels and particles, rotations and environment objects, effects
# forwards and backwards, the splash, explosions, particle and trail
# corrections. The same on Pinewood Hook (track_07), whose ripple pond adds
# the water surfaces' line.
set(KESTRUNE_REPLAY_FIDELITY_LINES
  "^PASS replay: [0-9]+ players, frame [0-9]+/[0-9]+, [0-9]+ objects, [0-9]+ particles$"
  "^REPLAY rotation audit: [0-9]+ hemisphere flips, [0-9]+ out-of-range dots$"
  "^PASS replay archive audit: all car rotation intervals finite and shortest arc, environment objects present$"
  "^PASS replay reverse effects: rocket, turbo, pulse, zapped and bomb glow$<SEMICOLON> polygon UVs, slow reverse rate and repeatable seeks$"
  "^PASS replay effects: 11 weapon/effect types, water splash geometry, animation, rewind and expiration$"
  "^PASS replay explosions: [1-9][0-9]* late explosion seeks and native smoke suppression$"
  "^PASS replay scene: acceleration, wheel revolutions, native animated turbo, explosion, pause and seek$")
kestrune_scenario(replay_fidelity EXIT 0
  EXPECT ${KESTRUNE_REPLAY_FIDELITY_LINES}
  REJECT "^ERROR" "^PASS replay environment: "
  ARGS --test-menu ${S}/replay-fidelity.txt --race 0)
kestrune_scenario(replay_fidelity_water EXIT 0
  EXPECT ${KESTRUNE_REPLAY_FIDELITY_LINES}
         "^PASS replay environment: [1-9][0-9]* native water surfaces update at replay timestep$"
  REJECT "^ERROR"
  ARGS --test-menu ${S}/replay-fidelity.txt --race 7)
# The browser's replays: one recorded race saved under 13 dated names.
set(KESTRUNE_REPLAY_FIXTURE ${CMAKE_CURRENT_BINARY_DIR}/replay-browser-fixture)
kestrune_scenario(replay_browser_fixture EXIT 0
  EXPECT "^replay fixture: 13 replays$" REJECT "^ERROR"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/replay/replay_browser_fixture.sh
  ARGS ${KESTRUNE_REPLAY_FIXTURE} --test-menu ${S}/replay-save.txt --race 0)
set_tests_properties(scenario.replay_browser_fixture PROPERTIES FIXTURES_SETUP replay_browser_files)
kestrune_scenario(replay_browser EXIT 0
  EXPECT "^PASS replay scrolling: ten visible rows, every file reachable in both directions, Back reachable$"
  REJECT "^ERROR"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/replay/replay_browser_run.sh
  ARGS ${KESTRUNE_REPLAY_FIXTURE} 13 --test-menu ${S}/replay-browser.txt)
kestrune_scenario(replay_browser_ten EXIT 1
  EXPECT "^ERROR: Scrolling replay fixture requires more than ten files$"
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/replay/replay_browser_run.sh
  ARGS ${KESTRUNE_REPLAY_FIXTURE} 10 --test-menu ${S}/replay-browser.txt)
set_tests_properties(scenario.replay_browser scenario.replay_browser_ten PROPERTIES
  FIXTURES_REQUIRED replay_browser_files)
# A paused Time Trial: no recording and no replay rows in its pause menu.
kestrune_scenario(replay_excluded EXIT 0
  EXPECT "^PASS replay excluded: no recording, output stream or replay menu options$"
  REJECT "^ERROR" ARGS --test-menu ${S}/replay-excluded.txt --race 0 0 0 1)
# Ten minutes of eight cars at 20 frames a second stay below 8 MiB. Nothing
# here is looked at: a 320 x 240 window halves the drawing of the 12,000
# frames.
kestrune_scenario(replay_size EXIT 0
  EXPECT "^PASS replay size: ten minutes, eight cars, below 8 MiB$"
  REJECT "^ERROR" ARGS -window 320 240 --test-menu ${S}/replay-size.txt --race 0)
set_tests_properties(scenario.replay_size PROPERTIES TIMEOUT 900)

# The online menu scripts (tests/scripts/online-*.txt beside online-menus.txt)
# run as online.script_<name>, each inside a network namespace of its own made
# by run_online_script.sh; one that joins has a second game process beside it
# hosting on loopback (HOST names that process's script). They take the
# online pairs' locks (kestrune_online_pair_lock).
# kestrune_online_script(<name> SCRIPT <file> [HOST <file>] [EXIT <status>] [EXPECT <regex>...] [ENV <VAR=value>...])
function(kestrune_online_script name)
  cmake_parse_arguments(O "" "SCRIPT;HOST;EXIT" "EXPECT;ENV" ${ARGN})
  if(NOT DEFINED O_EXIT)
    set(O_EXIT 0)
  endif()
  set(expects --reject "^ERROR")
  foreach(e IN LISTS O_EXPECT)
    list(APPEND expects --expect "${e}")
  endforeach()
  set(env ${O_ENV})
  if(O_HOST)
    list(APPEND env "KESTRUNE_PAIR_HOST_SCRIPT=${O_HOST}")
  endif()
  add_test(NAME online.script_${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh --exit ${O_EXIT} ${expects}
            --data ${CMAKE_SOURCE_DIR}/game --wrapper ${CMAKE_CURRENT_SOURCE_DIR}/run_online_script.sh
            -- $<TARGET_FILE:kestrune> --test-menu ${O_SCRIPT})
  set_tests_properties(online.script_${name} PROPERTIES LABELS scenario TIMEOUT 300 PROCESSORS 2
    SKIP_RETURN_CODE 77)
  kestrune_online_pair_lock(online.script_${name})
  if(env)
    set_tests_properties(online.script_${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# A host alone: multiplayer unlocks, room options and rules, readiness, bots,
# Show IP (a loopback stand-in of the address service) and leaving.
kestrune_online_script(room SCRIPT ${S}/online-room.txt
  EXPECT "^PASS multiplayer content access: unlocked, original unlock flags unchanged$"
         "^PASS room rules: 8 players, 3 laps, 120 seconds, rating 0$" "^PASS car selector rating restriction$"
         "^PASS waiting room: ready$" "^PASS waiting room: unready$"
         "^PASS room rules: 4 players, 3 laps, 120 seconds, rating 0$"
         "^PASS multiplayer content access: restored, original unlock flags unchanged$"
  ENV "KESTRUNE_IP_STANDIN=198.51.100.23")
# A join beside a host: the connecting page inside its first second, then the
# waiting room after at least a second of it.
kestrune_online_script(join SCRIPT ${S}/online-join.txt HOST ${S}/online-host.txt
  EXPECT "^PASS join UI: connecting screen visible before one second$"
         "^PASS join UI: connected after [0-9]{4,} ms of visible connection screen$")
# A join with nobody hosting keeps its reason on the connecting page.
kestrune_online_script(join_failed SCRIPT ${S}/online-join-failed.txt
  EXPECT "^PASS join UI: retained connection error: .+$")
# The LAN browser lists the host beside it; the refresh row searches again.
kestrune_online_script(lan SCRIPT ${S}/online-lan.txt HOST ${S}/online-host.txt
  EXPECT "^PASS LAN browser: real host discovered with name, track, mode, player count and state$")
# Issue 24's online keywords on the real session, from the refused address to
# a solo online race.
kestrune_online_script(keywords SCRIPT ${S}/online-keywords.txt)
# A host's Stunt Arena race chosen on the online game-mode page.
kestrune_online_script(stunt SCRIPT ${S}/online-stunt.txt
  EXPECT "^PASS online mode selector: Stunt Arena$")
# A host's Battle Tag race chosen on the online game-mode page.
kestrune_online_script(battle SCRIPT ${S}/online-battle.txt
  EXPECT "^PASS battle time limit: 120 seconds$")
# A host's online championship chosen on the online game-mode page.
kestrune_online_script(championship SCRIPT ${S}/online-championship.txt
  EXPECT "^PASS online mode selector: Championship 1/4$")

# Scripted online runs: two game processes, "kestrune --test-online host" and
# "... client", play a scenario (KESTRUNE_TEST_LIFECYCLE) over 127.0.0.1 in a
# network namespace run_online_test_pair.sh makes, each side checked against
# its own lines and exit status. They take the online pairs' locks
# (kestrune_online_pair_lock); pairs over 60 s are labelled long.
# kestrune_online_test(<name> [SCENARIO <name>] [ONLY host|client] [LONG] [CLOSE host|client]
#   [CLOSE_WINDOW host|client] [HOST_EXIT <status>] [CLIENT_EXIT <status>] [WITHIN <seconds>]
#   [HOST <regex>...] [CLIENT <regex>...] [HOST_ONCE <regex>...] [CLIENT_ONCE <regex>...]
#   [HOST_REJECT <regex>...] [CLIENT_REJECT <regex>...] [ENV <VAR=value>...])
function(kestrune_online_test name)
  cmake_parse_arguments(O "LONG" "SCENARIO;ONLY;CLOSE;CLOSE_WINDOW;HOST_EXIT;CLIENT_EXIT;WITHIN" "HOST;CLIENT;HOST_ONCE;CLIENT_ONCE;HOST_REJECT;CLIENT_REJECT;ENV"
    ${ARGN})
  set(checks)
  if(NOT O_HOST_EXIT)
    list(APPEND checks --host-reject "^ERROR")
  endif()
  if(NOT O_CLIENT_EXIT)
    list(APPEND checks --client-reject "^ERROR")
  endif()
  foreach(kind HOST CLIENT HOST_ONCE CLIENT_ONCE HOST_REJECT CLIENT_REJECT)
    string(TOLOWER ${kind} option)
    string(REPLACE "_" "-" option ${option})
    foreach(e IN LISTS O_${kind})
      list(APPEND checks --${option} "${e}")
    endforeach()
  endforeach()
  foreach(option ONLY CLOSE CLOSE_WINDOW HOST_EXIT CLIENT_EXIT WITHIN)
    if(DEFINED O_${option})
      string(TOLOWER ${option} flag)
      string(REPLACE "_" "-" flag ${flag})
      list(APPEND checks --${flag} ${O_${option}})
    endif()
  endforeach()
  add_test(NAME online.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_online_test_pair.sh $<TARGET_FILE:kestrune> ${CMAKE_SOURCE_DIR}/game
            ${checks})
  set(labels scenario)
  if(O_LONG)
    list(APPEND labels long)
  endif()
  set(env "KESTRUNE_TEST_LIFECYCLE=${O_SCENARIO}" ${O_ENV})
  set_tests_properties(online.${name} PROPERTIES LABELS "${labels}" TIMEOUT 150 PROCESSORS 2
    SKIP_RETURN_CODE 77 ENVIRONMENT "${env}")
  kestrune_online_pair_lock(online.${name})
endfunction()

set(PASS_SECOND_RACE "^PASS online: two players, synchronized start, remote driving, snapshots, lobby and second race$")
set(PASS_LIFECYCLE_HOST "^PASS online: lifecycle host continued after departure and returned safely$")
set(PASS_CLOSING "^PASS online: closing only this game process$")
# Two humans race twice: remote driving, snapshots and owner motion, the
# client's fire press through a dropped Controls message, the finish results,
# the lobby and the second race.
kestrune_online_test(default
  HOST "^PASS online: (two players, synchronized start, remote driving, snapshots, lobby and second race|client completed second race smoke test)$"
  CLIENT "${PASS_SECOND_RACE}"
  CLIENT_ONCE "^OWNER: [0-9]+ offline physics steps, [0-9]+ snapshots with zero owner pose/velocity overwrites, [0-9]+ local contact steps, [0-9]+ car-car contacts$")
# The same with the collision cone: the host parks its car in the client's
# path and puts the cone down further on; the client runs into both.
kestrune_online_test(default_props ENV KESTRUNE_TEST_PROPS=1
  HOST "^PASS online: (two players, synchronized start, remote driving, snapshots, lobby and second race|client completed second race smoke test)$"
  CLIENT "${PASS_SECOND_RACE}" "^COLLISION: [0-9]+ local impulse responses without a new snapshot, cone displaced ([2-9][0-9]|[1-9][0-9][0-9]+)[.][0-9]+$"
  CLIENT_ONCE "^OWNER: ")
# Refusals before the lobby.
kestrune_online_test(capacity SCENARIO capacity
  HOST "^PASS online: player limit enforced$" CLIENT "^PASS online: full room rejected an extra player$")
kestrune_online_test(version_mismatch SCENARIO version-mismatch
  HOST "^PASS online: host rejected a different game version before admission$"
  CLIENT "^PASS online: client received both versions and the mismatch rejection reason$")
kestrune_online_test(debug_block SCENARIO debug-block
  HOST "^PASS online: normal host rejected debug client before lobby admission$"
  CLIENT "^PASS online: debug client received the normal-server rejection reason$")
# One game process ended from outside in the middle of a race.
kestrune_online_test(host_close SCENARIO host-close CLOSE host
  HOST "${PASS_CLOSING}" CLIENT "^PASS online: client returned to frontend after host process closed$")
kestrune_online_test(client_close SCENARIO client-close CLOSE client
  HOST "^PASS online: host race continued after client process closed$" CLIENT "${PASS_CLOSING}")
# A client that resets its session, one that leaves and waits, a host alone.
kestrune_online_test(disconnect SCENARIO disconnect
  HOST "${PASS_LIFECYCLE_HOST}" CLIENT "^PASS online: client disconnected during race$")
kestrune_online_test(wait SCENARIO wait
  HOST "${PASS_LIFECYCLE_HOST}" CLIENT "^PASS online: waiting client stayed connected until race ended$")
kestrune_online_test(solo SCENARIO solo ONLY host HOST "${PASS_LIFECYCLE_HOST}")
# Single runs: a client with no host ends with its disconnect reason within
# 30 s; a host whose window closes before its PASS line says how far it got.
kestrune_online_test(client_without_host ONLY client CLIENT_EXIT 1 WITHIN 30
  CLIENT "^ERROR: Disconnected: .+$")
kestrune_online_test(window_closed ONLY host CLOSE_WINDOW host HOST_EXIT 1
  HOST "^ERROR: Online integration did not complete: Hosting on UDP port 1997$")
