# Mutable state outside host/ has an owner: scripts/check-state reads the
# objects of every library, module and program built in a folder of the
# program (every top folder but host/ and the test, fuzz and benchmark
# folders) and fails on any variable at namespace scope or function static
# it finds, but its named exceptions. A second test shows that the check
# finds a planted global.
if(RENTSCHED_FUZZ)
  return()
endif()
set(rs_state_objects "")
get_property(rs_top_folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(folder ${rs_top_folders})
  get_filename_component(name ${folder} NAME)
  if(name MATCHES "^(host|tests|fuzz|bench)$")
    continue()
  endif()
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      list(APPEND rs_state_objects "$<TARGET_OBJECTS:${target}>")
    endif()
  endforeach()
endforeach()
add_test(NAME StateOwners.NoMutableStateOutsideHostButTheNamedExceptions
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-state ${rs_state_objects} COMMAND_EXPAND_LISTS)

add_library(rs_state_planted OBJECT ${CMAKE_CURRENT_LIST_DIR}/state/planted.cpp)
add_test(NAME StateOwners.TheCheckFindsAPlantedGlobal
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/state/planted_test.sh ${PROJECT_SOURCE_DIR}/scripts/check-state
                 $<TARGET_OBJECTS:rs_state_planted> COMMAND_EXPAND_LISTS)
