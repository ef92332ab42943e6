# What the Linux release of tessmark-cli installs, and its packages (.deb and .tar.gz) through
# CPack: the program, the udev rule that lets the seat's user open the unit, a manual page made
# from --help, and bash and zsh completion. scripts/package.sh builds them.
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT TARGET tessmark-cli)
  return()
endif()

set(tm_pkg ${CMAKE_CURRENT_LIST_DIR}/linux)
# Folders 0755 whatever the umask of the one who packs (files get 0644, the program 0755).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tessmark-cli RUNTIME DESTINATION bin)
# A stripped install (the packages') also drops the compiler's notes, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/tessmark-cli\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${tm_pkg}/60-tessmark.rules DESTINATION lib/udev/rules.d)
# Bash and zsh completion, written by the program from its own command table, so they offer
# exactly what each command accepts.
set(tm_completion ${CMAKE_BINARY_DIR}/completion)
add_custom_command(
  OUTPUT ${tm_completion}/tessmark-cli ${tm_completion}/_tessmark-cli
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tm_completion}
  COMMAND sh -c "\"$1\" completion bash >\"$2\" && \"$1\" completion zsh >\"$3\""
          completion $<TARGET_FILE:tessmark-cli> ${tm_completion}/tessmark-cli ${tm_completion}/_tessmark-cli
  DEPENDS tessmark-cli
  VERBATIM)
add_custom_target(tm_completion ALL DEPENDS ${tm_completion}/tessmark-cli ${tm_completion}/_tessmark-cli)
install(FILES ${tm_completion}/tessmark-cli DESTINATION share/bash-completion/completions)
install(FILES ${tm_completion}/_tessmark-cli DESTINATION share/zsh/vendor-completions)
# The AppStream metadata names the unit's USB IDs (as the udev rule does), so software centres
# can offer the package for the attached unit.
install(FILES ${tm_pkg}/org.tessmark.cli.metainfo.xml DESTINATION share/metainfo)

# The copyright file (machine-readable) and the changelog, which is the package's own
# (version 4.0.0 has no Debian revision: dpkg treats it as a native package, so changelog.gz).
file(STRINGS ${tm_pkg}/changelog tm_changelog_top LIMIT_COUNT 1)
if(NOT tm_changelog_top MATCHES "^tessmark-cli \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/linux/changelog does not start with version ${PROJECT_VERSION}: "
                  "add an entry for it before packaging")
endif()
set(tm_doc ${CMAKE_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${tm_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tm_doc}
  COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" gzip ${tm_pkg}/changelog ${tm_doc}/changelog.gz
  DEPENDS ${tm_pkg}/changelog
  VERBATIM)
add_custom_target(tm_changelog ALL DEPENDS ${tm_doc}/changelog.gz)
install(FILES ${tm_pkg}/copyright ${tm_doc}/changelog.gz DESTINATION share/doc/tessmark-cli)

# The manual page is --help and --version as help2man sets them out.
find_program(TM_HELP2MAN help2man)
if(TM_HELP2MAN)
  set(tm_man ${CMAKE_BINARY_DIR}/man/tessmark-cli.1)
  add_custom_command(
    OUTPUT ${tm_man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh ${tm_pkg}/man-commands.sh $<TARGET_FILE:tessmark-cli> ${CMAKE_BINARY_DIR}/man/commands.h2m
    COMMAND ${TM_HELP2MAN} --no-info --section=1 --source=Tessmark --include=${CMAKE_BINARY_DIR}/man/commands.h2m
            "--name=convert, check and move images for the Tessmark flash-programming unit"
            --output=${tm_man} $<TARGET_FILE:tessmark-cli>
    COMMAND gzip -9nf ${tm_man}
    DEPENDS tessmark-cli ${tm_pkg}/man-commands.sh
    VERBATIM)
  add_custom_target(tm_manpage ALL DEPENDS ${tm_man}.gz)
  install(FILES ${tm_man}.gz DESTINATION share/man/man1)
else()
  message(STATUS "help2man not found: the packages carry no manual page")
endif()

set(CPACK_PACKAGE_NAME tessmark-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tessmark)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert, check and transfer images for the Tessmark flash programmer")
set(CPACK_PACKAGE_CONTACT "Tessmark developers <developers@tessmark.org>")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME tessmark-cli-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Lines of the long description stay within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tessmark-cli converts Intel HEX and Motorola S-record files into HXW images,\ncomputes their checksums and inspects them. It downloads, verifies and uploads\nfiles and the security record on the Tessmark flash-programming unit over USB.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The .deb installs under /usr; the archive unpacks as bin/, lib/, share/ for any prefix.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackPerGenerator.cmake)
include(CPack)
