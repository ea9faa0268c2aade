# Compiles the PNG files of a folder into a C++ table, so the program finds
# its built-in pictures by name (see src/misc/Resources.h).
function(vornix_embed_resources target dir)
  file(GLOB pngs CONFIGURE_DEPENDS ${dir}/*.png)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DDIR=${dir}
            -P ${CMAKE_SOURCE_DIR}/cmake/WriteResourceTable.cmake
    DEPENDS ${pngs} ${CMAKE_SOURCE_DIR}/cmake/WriteResourceTable.cmake
    COMMENT "Embedding built-in pictures")
  # The generated file must belong to a target of this folder.
  add_library(${target}_resources OBJECT ${out})
  target_include_directories(${target}_resources PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
endfunction()
