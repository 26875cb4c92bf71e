# The translations.  The sources' texts are Japanese; translations/ holds
# one .ts file per module with the English forms (translations/<module>_en.ts,
# kept up to date by scripts/update-translations.sh).  The build turns each
# into a .qm file (lrelease) and builds it into its module as a resource,
# so the build folder, an installed program folder and an exported
# companion all carry their translations.
set(ZK_TRANSLATIONS_DIR ${PROJECT_SOURCE_DIR}/translations)
set(ZK_QM_DIR ${CMAKE_BINARY_DIR}/translations)

# zk_translations(TARGET PREFIX p TS name...): the translations
# translations/<name> built into TARGET under the resource path p
# (":<p>/<module>_<language>.qm").  The programs' modules use "/i18n",
# where the program start finds them; the engine its own path.
function(zk_translations target)
  cmake_parse_arguments(T "" "PREFIX" "TS" ${ARGN})
  set(ts_files)
  foreach(name IN LISTS T_TS)
    list(APPEND ts_files ${ZK_TRANSLATIONS_DIR}/${name})
  endforeach()
  set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION ${ZK_QM_DIR})
  qt_add_lrelease(${target} TS_FILES ${ts_files} QM_FILES_OUTPUT_VARIABLE qm_files OPTIONS -silent -nounfinished)
  qt_add_resources(${target} ${target}_translations
    PREFIX ${T_PREFIX}
    BASE ${ZK_QM_DIR}
    FILES ${qm_files})
endfunction()
