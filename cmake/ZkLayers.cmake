# The walls between the layers.  Each layer is its own target with an
# explicit source list, and it sees headers through views alone: folders
# of the build tree that hold links named as the include prefixes, one to
# the layer's own source folder and one per public header it owns.  A
# target's include path holds the views of the layers it links and no
# other, and never the project root, so an include that runs upward or
# sideways does not compile.  The prefix "zelkorw/" names the public C
# headers (include/zelkorw/) and nothing else.
set(ZK_VIEW_DIR ${CMAKE_BINARY_DIR}/views)

# zk_view(NAME PREFIX FOLDER [HEADER...]): the view NAME, in which PREFIX
# names FOLDER; with headers, PREFIX is a folder of links to those headers
# of FOLDER alone.  Sets ZK_VIEW to the view's folder.
function(zk_view name prefix folder)
  set(dir ${ZK_VIEW_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  if(ARGN)
    file(MAKE_DIRECTORY ${dir}/${prefix})
    foreach(header IN LISTS ARGN)
      file(CREATE_LINK ${folder}/${header} ${dir}/${prefix}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${dir}/${prefix} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${dir}/${prefix} SYMBOLIC)
  endif()
  set(ZK_VIEW ${dir} PARENT_SCOPE)
endfunction()

# zk_layer(NAME PREFIX p [HEADERS h...] [PUBLIC_HEADERS h...] SOURCES s...
# [LINKS t...]): the engine layer NAME, an object library of the sources
# of the current folder, whose own headers are included as "p/..." (with
# HEADERS, those of the folder alone), whose public headers (of
# include/zelkorw/) are included as "zelkorw/h", and which sees the layers
# it links.  The engine's shared library takes its objects.
function(zk_layer name)
  cmake_parse_arguments(L "" "PREFIX" "HEADERS;PUBLIC_HEADERS;SOURCES;LINKS" ${ARGN})
  add_library(${name} OBJECT ${L_SOURCES})
  zk_view(${name} ${L_PREFIX} ${CMAKE_CURRENT_SOURCE_DIR} ${L_HEADERS})
  target_include_directories(${name} PUBLIC ${ZK_VIEW})
  if(L_PUBLIC_HEADERS)
    zk_view(${name}-public zelkorw ${PROJECT_SOURCE_DIR}/include/zelkorw ${L_PUBLIC_HEADERS})
    target_include_directories(${name} PUBLIC ${ZK_VIEW})
  endif()
  target_compile_definitions(${name} PRIVATE ZELKORW_BUILDING)
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  set_property(GLOBAL APPEND PROPERTY ZK_ENGINE_LAYERS ${name})
endfunction()
