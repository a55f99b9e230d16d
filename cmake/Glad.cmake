# The OpenGL ES 2.0 loader in context-struct form (GladGLES2Context), generated at build time by
# Debian's glad; nothing of it is committed.
find_program(ORV_GLAD glad REQUIRED)
set(ORV_GLAD_DIR ${ORV_GENERATED_DIR}/glad)
add_custom_command(
  OUTPUT ${ORV_GLAD_DIR}/src/gles2.c ${ORV_GLAD_DIR}/include/glad/gles2.h
  COMMAND ${ORV_GLAD} --quiet --out-path ${ORV_GLAD_DIR} --reproducible --api gles2=2.0 --extensions "" c --mx
  COMMENT "Generating the GL ES 2.0 loader"
  VERBATIM)
add_library(orvconfig_glad STATIC ${ORV_GLAD_DIR}/src/gles2.c)
target_include_directories(orvconfig_glad PUBLIC ${ORV_GLAD_DIR}/include)
target_link_libraries(orvconfig_glad PUBLIC ${CMAKE_DL_LIBS})
