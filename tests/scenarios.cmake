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
