# find_package(Tarlo): the imported target Tarlo::tarlo, libtarlo.so with
# its header directory.
include(${CMAKE_CURRENT_LIST_DIR}/TarloTargets.cmake)
