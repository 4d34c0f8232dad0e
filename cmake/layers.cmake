# The program's code as one static library per layer. A layer may call only the
# layers it names in USES (and what those use in turn); docs/architecture.md has
# the drawing. The folders name subsystems, the libraries name layers: a file
# is placed by what it calls, so a few files sit in a layer of another folder's
# name (records/search.cc draws the choice list and is in kx_screens).
#
# Each layer also gets a link check, <layer>_layer_check: every object of the
# layer linked with the layers below it and nothing else. A call from a layer
# to one above it (ledger drawing a header, records asking a question) is then
# an undefined reference when the check links, whatever the program happens to
# call.

set(KX_LAYER_CHECK_MAIN ${PROJECT_BINARY_DIR}/layer_check_main.cc)
file(CONFIGURE OUTPUT ${KX_LAYER_CHECK_MAIN} CONTENT "int main() { return 0; }\n")

set(KX_LAYER_SOURCES "")
function(kx_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "SOURCES;USES")
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kx_options ${L_USES})
  add_executable(${name}_layer_check ${KX_LAYER_CHECK_MAIN} $<TARGET_OBJECTS:${name}>)
  target_link_libraries(${name}_layer_check PRIVATE kx_options ${L_USES})
  list(TRANSFORM L_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  set(KX_LAYER_SOURCES ${KX_LAYER_SOURCES} ${L_SOURCES} PARENT_SCOPE)
endfunction()

find_package(PkgConfig REQUIRED)
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
# The PDF printer: cairo's PDF surface writes the files (1.16 brought the
# document metadata calls it uses), FreeType reads the font, fontconfig finds
# it by name, HarfBuzz cuts it to the code page once a run (2.9 brought the
# subset flags it uses).
pkg_check_modules(KX_CAIRO REQUIRED IMPORTED_TARGET cairo>=1.16 cairo-pdf>=1.16 cairo-ft>=1.16)
pkg_check_modules(KX_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(KX_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(KX_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz-subset>=2.9)

# The host: terminal, keys, files, printer, processes; values and their codecs.
kx_layer(kx_runtime
  SOURCES
    runtime/cached_file.cc runtime/charset.cc runtime/console.cc runtime/data_printer.cc runtime/export_forms.cc
    runtime/files.cc
    runtime/key_input.cc runtime/keyboard.cc runtime/keys.cc runtime/mask.cc runtime/output_file.cc
    runtime/pdf_code_page.cc runtime/pdf_font.cc runtime/pdf_layout.cc
    runtime/pdf_page_text.cc runtime/pdf_printer.cc
    runtime/path_watch.cc runtime/posix_file.cc runtime/posix_runtime.cc
    runtime/server_read.cc runtime/settings.cc
    runtime/printer.cc runtime/processes.cc runtime/read_mapping.cc runtime/record_codec.cc
    runtime/screen_shadow.cc runtime/seq_codec.cc runtime/std_streams.cc runtime/terminfo.cc
    runtime/text.cc runtime/tty.cc runtime/typed_keys.cc runtime/value.cc
    runtime/window_watch.cc
  USES PkgConfig::TINFO PkgConfig::KX_CAIRO PkgConfig::KX_FREETYPE PkgConfig::KX_FONTCONFIG
       PkgConfig::KX_HARFBUZZ)

# What every step that talks to the operator stands on: the context record
# and the hand-off file's form, terminal control and redraw, line input,
# function keys, the error report, the pause and the end of the run. The patient-file lock is here because every way
# the run ends (the key that ends at once among them) gives it back.
kx_layer(kx_frame
  SOURCES
    frame/context.cc frame/error_report.cc frame/function_keys.cc frame/handoff.cc
    frame/line_input.cc frame/patient_entry.cc frame/redraw.cc frame/run.cc frame/terminal.cc
    records/lock.cc
    records/lock_holder.cc
  USES kx_runtime)

# The practice's files as data: the file set, patient information, code
# lookups, the master reader of the search, the note links. Draws nothing.
kx_layer(kx_records
  SOURCES
    records/code_lookup.cc records/file_set.cc records/master_reader.cc
    records/note_links.cc records/note_records.cc records/patient_info.cc
  USES kx_runtime)

# The ledger engine: dates, transaction readers, totals, the account's walk.
# Draws nothing.
kx_layer(kx_ledger
  SOURCES ledger/data_forms.cc ledger/dates.cc ledger/ledger_data.cc ledger/readers.cc
    ledger/totals.cc ledger/walk.cc
  USES kx_records kx_runtime)

# Everything that draws or asks: choice list, patient header, screen ledger,
# totals screen, note entry and its journal, date selections, printed ledger,
# batches and their progress screen, menus.
kx_layer(kx_screens
  SOURCES
    records/search.cc records/ledger_note.cc records/note_checks.cc records/note_journal.cc
    printing/header.cc ledger/view.cc ledger/totals_display.cc
    printing/selections.cc printing/printed_ledger.cc printing/ledger_as_data.cc printing/progress.cc
    printing/batch.cc
    frame/menu.cc
  USES kx_ledger kx_records kx_frame kx_runtime)

# The run from start to end: start-up, the error trap, the exit paths.
kx_layer(kx_lifecycle
  SOURCES frame/lifecycle.cc
  USES kx_screens kx_frame kx_runtime)

# Every source file of the program's folders must be in one layer: a file added
# without a place would otherwise show up only as a link error.
file(GLOB kx_program_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/runtime/*.cc ${PROJECT_SOURCE_DIR}/frame/*.cc
  ${PROJECT_SOURCE_DIR}/records/*.cc ${PROJECT_SOURCE_DIR}/ledger/*.cc
  ${PROJECT_SOURCE_DIR}/printing/*.cc)
list(REMOVE_ITEM kx_program_sources ${PROJECT_SOURCE_DIR}/frame/main.cc ${KX_LAYER_SOURCES})
if(kx_program_sources)
  message(FATAL_ERROR "Source files in no layer (add each to one kx_layer in "
                      "cmake/layers.cmake, by what it calls): ${kx_program_sources}")
endif()

# Every layer with the project's options, for the tests, tools and benchmarks.
add_library(kx_core INTERFACE)
target_link_libraries(kx_core INTERFACE kx_options kx_lifecycle kx_screens kx_ledger
                                        kx_records kx_frame kx_runtime)
