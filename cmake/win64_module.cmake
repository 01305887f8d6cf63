# The plug-in module of the editor's 64-bit generation: kest_output.auo2, an
# x86-64 DLL with the C and C++ runtimes linked in, the core unchanged, the
# host-facing code of src/plugin2/ and the settings dialog's template.
enable_language(RC)

set(plugin2 ${PROJECT_SOURCE_DIR}/src/plugin2)
add_library(kest_output2 SHARED
  ${plugin2}/config_dialog_unicode.h ${plugin2}/config_dialog_unicode_win32.cpp
  ${plugin2}/config_summary.h ${plugin2}/config_summary.cpp
  ${plugin2}/default_settings.h ${plugin2}/default_settings_win32.cpp
  ${plugin2}/export_adapter.h ${plugin2}/export_adapter_win32.cpp
  ${plugin2}/failure_message.h ${plugin2}/failure_message.cpp
  ${plugin2}/host2_records.h
  ${plugin2}/log_message.h ${plugin2}/log_message.cpp
  ${plugin2}/module_win32.cpp
  ${plugin2}/wide_text.h ${plugin2}/wide_text_win32.cpp
  ${plugin2}/kest_output2.def
  ${PROJECT_SOURCE_DIR}/src/settings/config_dialog.rc)
set_target_properties(kest_output2 PROPERTIES
  PREFIX ""
  OUTPUT_NAME kest_output
  SUFFIX ".auo2"
  LINKER_LANGUAGE CXX)
# The sources spell their Japanese texts in UTF-8.
target_compile_options(kest_output2 PRIVATE ${KEST_WARNINGS} -finput-charset=UTF-8)
target_link_libraries(kest_output2 PRIVATE kest_core -static -static-libgcc -static-libstdc++)
target_link_options(kest_output2 PRIVATE -s)
target_link_libraries(kest_output2 PRIVATE comctl32 user32)

# GCC keeps the stack of Windows x64 at 16-byte alignment, and its aligned
# AVX spills to it fault: every vector move is made unaligned, which costs
# nothing on processors with AVX.
target_compile_options(kest_core PRIVATE -Wa,-muse-unaligned-vector-move)
target_compile_options(kest_output2 PRIVATE -Wa,-muse-unaligned-vector-move)
