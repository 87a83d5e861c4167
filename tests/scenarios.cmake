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
kestrune_scenario(profile_report EXIT 0 ENV KESTRUNE_PROFILE=1
  EXPECT "^PROFILE update=[0-9.]+ scene=[0-9.]+ objects=[0-9.]+ submit=[0-9.]+ ms/frame fps=[0-9.]+$"
         "^FRAME_TIMES p50=[0-9.]+ p95=[0-9.]+ p99=[0-9.]+ max=[0-9.]+ over16=[0-9]+ over33=[0-9]+$"
  ARGS --profile-run)
kestrune_scenario(car_reader EXIT 0
  EXPECT "^PASS car parameter reader: LF/CRLF, comments, adjacent braces, optional fields and all four wheels$"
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

# The Vulkan back-end chosen explicitly (lavapipe under Xvfb in CI).
kestrune_scenario(renderer_vulkan EXIT 0
  EXPECT "^PASS frontend: .*GPU llvmpipe" ARGS --plain-run --renderer vulkan)
kestrune_scenario(renderer_vulkan_profile EXIT 0 ENV KESTRUNE_PROFILE=1 KESTRUNE_PROFILE_DETAIL=1
  EXPECT "^GPU render=[0-9]+\\.[0-9][0-9][0-9] ms/frame$" "^VULKAN_PRESENT mode=[0-9]+ images=[0-9]+$"
  ARGS --plain-run --renderer vulkan)
kestrune_scenario(renderer_vulkan_late_failure EXIT 1 ENV KESTRUNE_TEST_VULKAN_FAIL=late
  EXPECT "^ERROR: Simulated Vulkan pipeline initialization failure$" ARGS --plain-run --renderer vulkan)
