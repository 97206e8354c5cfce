# The game client: its own build of the shared core (with the drawing
# operations of the model) and the libraries of client/, scene/, menus/ and
# gui/, each defined in its folder. Dependencies run one way:
#   gui -> scene, menus -> client -> brikwerk-core-client
# The embedded textures, sounds and cursors are brikwerk-resources (resources/).
# Nothing here may reach brikwerk-core or the dedicated server.

find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Widgets OpenGL OpenGLWidgets Multimedia)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(X11 REQUIRED)

# The shared core as the client links it: the same sources compiled with
# BRIKWERK_CLIENT_BUILD, plus the drawing operations of GameBox and GameBlock.
brikwerk_core_library(brikwerk-core-client)
target_sources(brikwerk-core-client PRIVATE ${PROJECT_SOURCE_DIR}/scene/BlockDrawing.cpp
                                            ${PROJECT_SOURCE_DIR}/scene/GlExtensions.h)
target_compile_definitions(brikwerk-core-client PUBLIC BRIKWERK_CLIENT_BUILD)
target_link_libraries(brikwerk-core-client PUBLIC Qt6::Gui OpenGL::GL)

# brikwerk_client_library(NAME SOURCES ... LIBS ...)
# A static library of the client; an interface library while it has no
# sources yet, so that the targets above it can name it already.
function(brikwerk_client_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    set(compiled ${L_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
    if(compiled)
        add_library(${name} STATIC ${L_SOURCES})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${L_LIBS})
        # The client's core precompiles QtCore and QtNetwork once for all of
        # them (more modules cost the small sources here more than they save).
        target_precompile_headers(${name} REUSE_FROM brikwerk-core-client)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${L_LIBS})
    endif()
endfunction()

add_subdirectory(resources)
add_subdirectory(client)
add_subdirectory(scene)
add_subdirectory(menus)
add_subdirectory(gui)
