# Tests of the command-line host (tools/): WAV files, host MIDI, hosting
# through the test synthesizer (a VST 2 plug-in written against the C
# interface, built here in several variants), the wqhost executable, and a
# third-party plug-in (Debian's Kars).
set(WQ_TEST_SYNTH_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tools/plugin/test_synth.cpp)
set(WQ_TEST_SYNTH_VARIANTS
  wq_test_synth
  wq_test_synth_main_only:WQ_TEST_SYNTH_MAIN_ONLY
  wq_test_synth_null:WQ_TEST_SYNTH_NULL
  wq_test_synth_bad_magic:WQ_TEST_SYNTH_BAD_MAGIC
  wq_test_synth_accumulate:WQ_TEST_SYNTH_ACCUMULATE
  wq_test_synth_no_entry:WQ_TEST_SYNTH_NO_ENTRY
  wq_test_synth_delay:WQ_TEST_SYNTH_DELAY
)
set(WQ_TEST_SYNTH_PATHS "")
foreach(variant ${WQ_TEST_SYNTH_VARIANTS})
  string(REPLACE ":" ";" parts ${variant})
  list(GET parts 0 target)
  add_library(${target} MODULE ${WQ_TEST_SYNTH_SOURCE})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 definition)
    target_compile_definitions(${target} PRIVATE ${definition})
  endif()
  string(TOUPPER ${target} macro)
  list(APPEND WQ_TEST_SYNTH_PATHS "${macro}_PATH=\"$<TARGET_FILE:${target}>\"")
  list(APPEND WQ_TEST_SYNTH_TARGETS ${target})
endforeach()

wq_test_folder(tools_tests tools wq_host)
if(TARGET tools_tests)
  add_dependencies(tools_tests wqhost ${WQ_TEST_SYNTH_TARGETS})
  # The editor snapshot's PNG writer, and an Xvfb of a test's own.
  if(WQ_PANEL)
    find_package(ZLIB REQUIRED)
    target_link_libraries(tools_tests PRIVATE wq_host_editor ZLIB::ZLIB)
  endif()
  target_compile_definitions(tools_tests PRIVATE ${WQ_TEST_SYNTH_PATHS} WQHOST_PATH="$<TARGET_FILE:wqhost>")
  # Our own plug-in as a case of the editor snapshot.
  if(TARGET wavequill)
    add_dependencies(tools_tests wavequill)
    target_compile_definitions(tools_tests PRIVATE WAVEQUILL_VST_PATH="$<TARGET_FILE:wavequill>")
  endif()
endif()
