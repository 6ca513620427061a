# Fails when a file under SOURCE_DIR includes what its folder may not: every folder may include
# itself and the layers below it (state at the bottom, then the window, then the subsystems, the
# program's wiring on top, and common/ below them all), and from a subsystem beside it only the
# headers listed for it here. Anything else, upward or sideways, is refused with a line naming the
# file, the include and the rule it breaks.
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake
cmake_policy(SET CMP0057 NEW)
set(subsystems catalogue playback queue sound download views notify scrobble)
set(below_state common)
set(below_ui state common)
foreach(subsystem ${subsystems})
    set(below_${subsystem} ui state common)
endforeach()
set(below_app ${subsystems} ui state common)

# The interfaces every subsystem may include from beside it.
set(shared_interfaces catalogue/catalogue_source.h catalogue/library_browsing.h catalogue/timed_lyrics.h notify/notices.h)
# Further headers a subsystem includes from beside it today. They belong lower down (the settings
# store's interface in state; HTTP, failures, wire addresses and TLS pinning in a layer of their
# own) and are listed so that no new sideways include comes in unseen.
set(beside_catalogue playback/settings_store.h playback/program_module.h)
set(beside_download notify/failure_text.h catalogue/wire_address.h catalogue/tls_pin.h)
set(beside_views playback/now_playing.h playback/file_tags.h catalogue/http_client.h
    playback/equaliser.h playback/replay_gain.h playback/settings_store.h)
set(beside_queue playback/up_next.h playback/auto_advance.h playback/transport.h
    playback/file_reader.h playback/file_tags.h playback/local_files.h)
set(beside_scrobble catalogue/http_client.h catalogue/secret_store.h playback/now_playing.h
    playback/settings_store.h views/url_opener.h)

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
if(NOT files)
    message(FATAL_ERROR "No sources under ${SOURCE_DIR}")
endif()
set(refused "")
foreach(file ${files})
    if(NOT file MATCHES "/")
        continue()
    endif()
    string(REGEX MATCH "^[^/]+" folder ${file})
    if(NOT DEFINED below_${folder})
        message(FATAL_ERROR "src/${folder} has no layer: add it to ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${includes})
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
        string(REGEX MATCH "^[^/]+" included "${header}")
        if(included STREQUAL folder OR NOT (DEFINED below_${included} OR included STREQUAL "common"))
            continue()
        endif()
        if(included IN_LIST below_${folder})
            continue()
        endif()
        if(folder IN_LIST subsystems AND included IN_LIST subsystems AND
           (header IN_LIST shared_interfaces OR header IN_LIST beside_${folder}))
            continue()
        endif()
        if(included IN_LIST subsystems AND folder IN_LIST subsystems)
            set(rule "a subsystem beside it, and not an interface listed as shared")
        else()
            set(rule "a layer above it")
        endif()
        string(APPEND refused "\n  src/${file}: ${folder} may not include ${header} (${rule})")
    endforeach()
endforeach()
if(refused)
    message(FATAL_ERROR "Includes against the layers:${refused}")
endif()
