# Scripted online runs of the game modes (kestrune_online_test, scenarios.cmake):
# the console's pickups and bots, the room rules, Battle Tag, the bot rooms,
# the Stunt Arena and the championships. The bots-battle pairs (the host
# watches its bots for 42 s) come near a minute and are labelled long.
set(PASS_PICKUPS "^PASS online: host and client console pickup grants, limits and snapshot replication$")
set(PASS_BATTLE_RETURN "^PASS online: Battle Tag returned safely to lobby with 16 players and cleared star reference$")
set(PASS_WAITING_CLIENT "^PASS online: waiting client stayed connected until race ended$")
set(PASS_BOTS "^PASS online: bot filling, human replacement, rating, AI driving and replication$")
set(PASS_CHAMPIONSHIP "^PASS online: championship results and lobby progression$")
set(PASS_BATTLE_HOST
  "^PASS online: three-second star protection and HUD notification duration, renewal and reset$"
  "^PASS online: Battle Tag host simulation continued$")
set(PASS_BATTLE_CLIENT "^PASS online: Battle Tag mode, owner and countdown replicated$")

# Console pickups on both sides; the same with the versions matching and in
# debug mode on both sides or on the host alone.
kestrune_online_test(pickups SCENARIO pickups HOST "${PASS_PICKUPS}" CLIENT "${PASS_PICKUPS}")
kestrune_online_test(version_match SCENARIO version-match HOST "${PASS_PICKUPS}" CLIENT "${PASS_PICKUPS}")
kestrune_online_test(debug_allow SCENARIO debug-allow HOST "${PASS_PICKUPS}" CLIENT "${PASS_PICKUPS}")
kestrune_online_test(normal_debug_allow SCENARIO normal-debug-allow HOST "${PASS_PICKUPS}" CLIENT "${PASS_PICKUPS}")
# The debug host adds bots, gives one a pickup, removes them and adds one again.
set(PASS_DEBUG_TOOLS "^PASS online: host live bot addition, pickup grant, removal and slot reuse replicated$")
kestrune_online_test(debug_tools SCENARIO debug-tools HOST "${PASS_DEBUG_TOOLS}" CLIENT "${PASS_DEBUG_TOOLS}")
set(PASS_RULES "^PASS online: player limit, laps, rating and 30-second battle timer replicated$")
kestrune_online_test(rules SCENARIO rules HOST "${PASS_RULES}" CLIENT "${PASS_RULES}")

# Battle Tag: the star's protection and notices; with the notice captures the
# star lies unclaimed first (the captures are checked after the pair).
kestrune_online_test(battle SCENARIO battle HOST ${PASS_BATTLE_HOST} CLIENT "${PASS_BATTLE_CLIENT}")
kestrune_online_test(battle_notices SCENARIO battle ENV KESTRUNE_TEST_BATTLE_NOTICES=1
  HOST ${PASS_BATTLE_HOST} CLIENT "${PASS_BATTLE_CLIENT}")
set(NOTICE_CAPTURES)
foreach(side host client)
  foreach(kind unclaimed captured)
    list(APPEND NOTICE_CAPTURES ${CMAKE_SOURCE_DIR}/game/build/battle-notice-${side}-${kind}.bmp)
  endforeach()
endforeach()
add_test(NAME online.battle_notices_clear COMMAND ${CMAKE_COMMAND} -E rm -f ${NOTICE_CAPTURES})
add_test(NAME online.battle_notices_captured COMMAND ${CMAKE_COMMAND} -E sha256sum ${NOTICE_CAPTURES})
set_tests_properties(online.battle_notices_clear PROPERTIES LABELS scenario FIXTURES_SETUP battle_notices)
set_tests_properties(online.battle_notices PROPERTIES FIXTURES_SETUP battle_notices_run FIXTURES_REQUIRED battle_notices)
set_tests_properties(online.battle_notices_captured PROPERTIES LABELS scenario
  FIXTURES_REQUIRED "battle_notices;battle_notices_run")
kestrune_online_test(battle_return SCENARIO battle-return HOST "${PASS_BATTLE_RETURN}" CLIENT "${PASS_WAITING_CLIENT}")
kestrune_online_test(battle_wait SCENARIO battle-wait HOST "${PASS_BATTLE_RETURN}" CLIENT "${PASS_WAITING_CLIENT}")

# Bot rooms: four places in a race, sixteen in Battle Tag with the battle AI's
# statistics on the host's standard error stream.
kestrune_online_test(bots SCENARIO bots HOST "${PASS_BOTS}" CLIENT "${PASS_BOTS}")
set(BATTLE_AI_LINES "^Battle AI result: [0-9]+ nodes" "^Battle AI travel: chase [0-9]+, flee [0-9]+"
  "^Battle movement seconds: ")
kestrune_online_test(bots_battle LONG SCENARIO bots-battle ENV KESTRUNE_TEST_BOT_LIMIT=16
  HOST "${PASS_BOTS}" ${BATTLE_AI_LINES} "^Battle broad escape loops: [1-9]" CLIENT "${PASS_BOTS}")
kestrune_online_test(bots_battle_finished_carrier LONG SCENARIO bots-battle
  ENV KESTRUNE_TEST_BOT_LIMIT=16 KESTRUNE_TEST_FINISHED_CARRIER=1
  HOST "^PASS online: bots stole the star from a finished human carrier$" "${PASS_BOTS}" ${BATTLE_AI_LINES}
  CLIENT "${PASS_BOTS}")
kestrune_online_test(bots_battle_star_start LONG SCENARIO bots-battle
  ENV KESTRUNE_TEST_BOT_LIMIT=16 KESTRUNE_TEST_STAR_START=1
  HOST "^PASS online: bot collected the active starting star without forced transfer$" "${PASS_BOTS}"
  ${BATTLE_AI_LINES} CLIENT "${PASS_BOTS}")

# The scored modes, each back in the lobby at its end.
set(PASS_STUNT "^PASS online: stunt results and lobby progression$")
kestrune_online_test(stunt SCENARIO stunt HOST "${PASS_STUNT}" CLIENT "${PASS_STUNT}")
kestrune_online_test(championship SCENARIO championship HOST "${PASS_CHAMPIONSHIP}" CLIENT "${PASS_CHAMPIONSHIP}")
kestrune_online_test(championship_custom SCENARIO championship ENV KESTRUNE_TEST_CUSTOM_CUP=1
  HOST "^PASS custom championship round 2: track, laps and bot category$" "${PASS_CHAMPIONSHIP}"
  CLIENT "^PASS custom championship round 2: track, laps and bot category$" "${PASS_CHAMPIONSHIP}")
kestrune_online_test(championship_replay SCENARIO championship ENV KESTRUNE_TEST_REPLAY=1
  HOST "^PASS replay archive: " "${PASS_CHAMPIONSHIP}" CLIENT "^PASS replay archive: " "${PASS_CHAMPIONSHIP}")
kestrune_online_test(championship_locked SCENARIO championship-locked
  HOST "^PASS online: championship admission stays locked across direct round transitions$"
  CLIENT "^PASS online: championship rejects joining during race and between rounds with explicit reason$")
