# FANN is a comparison point of bench_networks only; nothing else links it.
if(TARGET bench_networks)
  find_path(FANN_INCLUDE_DIR floatfann.h REQUIRED)
  find_library(FANN_LIB floatfann REQUIRED)
  target_include_directories(bench_networks PRIVATE ${FANN_INCLUDE_DIR})
  target_link_libraries(bench_networks PRIVATE ${FANN_LIB} m)
endif()
# The import against the normalization command: the import room and the library's path.
if(TARGET bench_import)
  target_link_libraries(bench_import PRIVATE zarvik_pictures)
  add_dependencies(bench_import trelvane)
  target_compile_definitions(bench_import PRIVATE TRELVANE_PATH="$<TARGET_FILE:trelvane>")
endif()
