# Real bootloaders on the running virtual board, programmed by avrdude
# through usbasp-sim-board's pseudo-terminal.
vornix_add_test(bootloader_peer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/BootloaderPeerTest.cpp)
add_dependencies(bootloader_peer_tests usbasp-sim usbasp-sim-board)
if(TARGET hello_firmware)
  add_dependencies(bootloader_peer_tests hello_firmware)
endif()
target_compile_definitions(bootloader_peer_tests PRIVATE
                           USBASP_SIM_LIBRARY="$<TARGET_FILE:usbasp-sim>"
                           USBASP_SIM_BOARD="$<TARGET_FILE:usbasp-sim-board>"
                           CLI_PROGRAM="$<TARGET_FILE:vornix-avr-cli>"
                           USBASP_SIM_LIBRARY="$<TARGET_FILE:usbasp-sim>"
                           HELLO_FIRMWARE_DIR="${CMAKE_BINARY_DIR}/examples/hello")

# Our arduino programmer, and the console with it, through the same board's
# port.
vornix_add_test(arduino_programmer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArduinoProgrammerTest.cpp LIBS usbasp_sim)
add_dependencies(arduino_programmer_tests usbasp-sim usbasp-sim-board vornix-avr-cli)
if(TARGET hello_firmware)
  add_dependencies(arduino_programmer_tests hello_firmware)
endif()
target_compile_definitions(arduino_programmer_tests PRIVATE
                           USBASP_SIM_BOARD="$<TARGET_FILE:usbasp-sim-board>"
                           CLI_PROGRAM="$<TARGET_FILE:vornix-avr-cli>"
                           USBASP_SIM_LIBRARY="$<TARGET_FILE:usbasp-sim>"
                           HELLO_FIRMWARE_DIR="${CMAKE_BINARY_DIR}/examples/hello")
