# avrdude programs the virtual USBasp through libusbasp-sim.so; our driver
# reads the result through the same state file.
vornix_add_test(avrdude_peer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/AvrdudePeerTest.cpp LIBS usbasp_sim)
add_dependencies(avrdude_peer_tests usbasp-sim)
target_compile_definitions(avrdude_peer_tests PRIVATE USBASP_SIM_LIBRARY="$<TARGET_FILE:usbasp-sim>")
