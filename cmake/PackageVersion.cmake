# The version of the Debian package. A release build (KALVENTO_RELEASE on, or a source tree that
# is no git checkout) carries the project's version; a build from a git checkout carries
# <version>+git<commits>.<commit>, which Debian orders after the release and after every build
# of an earlier commit, so that installing a newer build replaces an older one.
#
# Included, it defines kalvento_package_version(). Run as a script, it prints the version:
#   cmake -DSOURCE_DIR=<folder> -DVERSION=<x.y.z> [-DRELEASE=ON] -P cmake/PackageVersion.cmake

# Sets out to the package version of the sources in source_dir; release: a release build.
function(kalvento_package_version out source_dir version release)
    set(${out} ${version} PARENT_SCOPE)
    find_program(KALVENTO_GIT git)
    if(release OR NOT KALVENTO_GIT)
        return()
    endif()
    # The checkout must be the sources' own, not one that merely holds the folder.
    execute_process(COMMAND ${KALVENTO_GIT} -C ${source_dir} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
        return()
    endif()
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${source_dir} sources)
    if(NOT top STREQUAL sources)
        return()
    endif()
    execute_process(COMMAND ${KALVENTO_GIT} -C ${source_dir} rev-list --count HEAD
                    OUTPUT_VARIABLE count RESULT_VARIABLE failed_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${KALVENTO_GIT} -C ${source_dir} rev-parse --short=7 HEAD
                    OUTPUT_VARIABLE commit RESULT_VARIABLE failed_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed_count AND NOT failed_commit)
        set(${out} "${version}+git${count}.${commit}" PARENT_SCOPE)
    endif()
endfunction()

# The file git changes with every commit (HEAD's log), for CMake to run again after one; empty
# outside a checkout.
function(kalvento_git_head_log out source_dir)
    set(${out} "" PARENT_SCOPE)
    find_program(KALVENTO_GIT git)
    if(KALVENTO_GIT)
        execute_process(COMMAND ${KALVENTO_GIT} -C ${source_dir} rev-parse --path-format=absolute --git-path logs/HEAD
                        OUTPUT_VARIABLE log RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT failed AND EXISTS ${log})
            set(${out} ${log} PARENT_SCOPE)
        endif()
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    kalvento_package_version(package_version ${SOURCE_DIR} ${VERSION} "${RELEASE}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${package_version})
endif()
