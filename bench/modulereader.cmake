# Module reader: opening mscorlib.dll (deferred) and decoding every method body, against a copy
# of the image as the baseline.
host_bench(NAME modulereader_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/modulereader_bench.cc
           LIBS modulereader)
