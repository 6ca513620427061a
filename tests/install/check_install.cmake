# Installs the build into a fresh DESTDIR under /usr and compares the files with the list.
set(expected
    usr/bin/tamboro
    usr/bin/tamboro-catalogue
    usr/${LIBDIR}/tamboro/libtamboro-keyring.so
    usr/${LIBDIR}/tamboro/libtamboro-mpv.so
    usr/${LIBDIR}/tamboro/libtamboro-tags.so
    usr/share/applications/tamboro.desktop
    usr/share/icons/hicolor/128x128/apps/tamboro.png
    usr/share/icons/hicolor/16x16/apps/tamboro.png
    usr/share/icons/hicolor/22x22/apps/tamboro.png
    usr/share/icons/hicolor/24x24/apps/tamboro.png
    usr/share/icons/hicolor/256x256/apps/tamboro.png
    usr/share/icons/hicolor/32x32/apps/tamboro.png
    usr/share/icons/hicolor/48x48/apps/tamboro.png
    usr/share/icons/hicolor/64x64/apps/tamboro.png
    usr/share/icons/hicolor/scalable/apps/tamboro.svg
    usr/share/metainfo/org.tamboro.Tamboro.metainfo.xml)

file(REMOVE_RECURSE "${DESTDIR_ROOT}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DESTDIR_ROOT}
            ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE "${DESTDIR_ROOT}" "${DESTDIR_ROOT}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed:\n${installed}\nexpected:\n${expected}")
endif()

# A desktop matches the running window to its entry by the window's class, which is the
# program's name (its application name).
file(STRINGS "${DESTDIR_ROOT}/usr/share/applications/tamboro.desktop" wm_class
     REGEX "^StartupWMClass=")
if(NOT wm_class STREQUAL "StartupWMClass=tamboro")
    message(FATAL_ERROR "the desktop entry says ${wm_class}; the window's class is tamboro")
endif()
