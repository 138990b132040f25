# FANN is a comparison point of bench_networks only; nothing else links it.
if(TARGET bench_networks)
  find_path(FANN_INCLUDE_DIR floatfann.h REQUIRED)
  find_library(FANN_LIB floatfann REQUIRED)
  target_include_directories(bench_networks PRIVATE ${FANN_INCLUDE_DIR})
  target_link_libraries(bench_networks PRIVATE ${FANN_LIB} m)
endif()
