# The program's code as one static library per layer, and each layer is one
# folder: runtime/, records/, ledger/, frame/, screens/ and app/, lowest first
# (docs/architecture.md has the drawing). A layer's library is every .cc file
# of its folder and its subfolders. A layer may call only the layers it names
# in USES, and a file may include only files of its own folder's layer or of
# one below it (scripts/check-includes, run as the test FolderLayers.*).
#
# Each layer also gets a link check, <layer>_layer_check: every object of the
# layer linked with the layers below it and nothing else. A call from a layer
# to one above it (the ledger drawing a header, the records asking a question)
# is then an undefined reference when the check links, whatever the program
# happens to call.

set(KX_LAYER_CHECK_MAIN ${PROJECT_BINARY_DIR}/layer_check_main.cc)
file(CONFIGURE OUTPUT ${KX_LAYER_CHECK_MAIN} CONTENT "int main() { return 0; }\n")

function(kx_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "FOLDER" "USES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${L_FOLDER}/*.cc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cc$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kx_options ${L_USES})
  add_executable(${name}_layer_check ${KX_LAYER_CHECK_MAIN} $<TARGET_OBJECTS:${name}>)
  target_link_libraries(${name}_layer_check PRIVATE kx_options ${L_USES})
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

# The host: the Runtime interface and its one implementation, the terminal,
# files and their watching, child runs, the printer destinations (text, PDF,
# CSV, JSON); values, number forms and code pages.
kx_layer(kx_runtime FOLDER runtime
  USES PkgConfig::TINFO PkgConfig::KX_CAIRO PkgConfig::KX_FREETYPE PkgConfig::KX_FONTCONFIG
       PkgConfig::KX_HARFBUZZ)

# The practice's files as data: the context record, the file set, patient
# information, code lookups, the master reader of the search, the note links
# and records. Draws nothing, and reaches the host through its files only.
kx_layer(kx_records FOLDER records USES kx_runtime)

# The ledger engine: dates, transaction readers, totals, the account's walk,
# the ledger as data. Draws nothing, and reaches the host through its files only.
kx_layer(kx_ledger FOLDER ledger USES kx_records kx_runtime)

# What every step that talks to the operator stands on: terminal control and
# redraw, line input, function keys, the error report, the hand-off file's
# form, the pause and the end of the run. The patient-file lock is here because
# every way the run ends (the key that ends at once among them) gives it back.
kx_layer(kx_frame FOLDER frame USES kx_records kx_runtime)

# Everything that draws or asks: the menus and the choice list, the screen
# ledger and totals, the note entry, its pre-checks and its journal, the date
# selections, the printed ledger, batches and their progress screen.
kx_layer(kx_screens FOLDER screens USES kx_frame kx_ledger kx_records kx_runtime)

# The run from start to end: start-up, the error trap, the exit paths; main.
kx_layer(kx_app FOLDER app USES kx_screens kx_frame kx_runtime)

# Every layer with the project's options, for the tests, tools and benchmarks.
add_library(kx_core INTERFACE)
target_link_libraries(kx_core INTERFACE kx_options kx_app kx_screens kx_frame kx_ledger
                                        kx_records kx_runtime)
