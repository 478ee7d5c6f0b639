# Third-party libraries. Everything comes from Debian packages except SQLite,
# which is compiled here from the pinned amalgamation (scripts/fetch-sqlite.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
# The application's window system and its web view (the editor page).
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-4.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
# GLib alone, for the application's parts that need no window system.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

set(RAVO_SQLITE_DIR "${RAVO_DEPS_DIR}/sqlite-3.46.1")
if(NOT EXISTS "${RAVO_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "The SQLite amalgamation is missing in ${RAVO_SQLITE_DIR}; run scripts/fetch-sqlite.sh first.")
endif()
add_library(ravo_sqlite STATIC "${RAVO_SQLITE_DIR}/sqlite3.c")
target_include_directories(ravo_sqlite SYSTEM PUBLIC "${RAVO_SQLITE_DIR}")
target_compile_definitions(ravo_sqlite PUBLIC
  SQLITE_ENABLE_FTS5=1
  SQLITE_ENABLE_MATH_FUNCTIONS=1
  SQLITE_ENABLE_DBSTAT_VTAB=1
  SQLITE_DQS=0
  SQLITE_USE_URI=1
  SQLITE_THREADSAFE=1
  SQLITE_DEFAULT_FOREIGN_KEYS=0
  SQLITE_OMIT_LOAD_EXTENSION=1
  SQLITE_MAX_EXPR_DEPTH=10000)
# The database and its WAL and shared-memory files are private to the user.
target_compile_definitions(ravo_sqlite PRIVATE SQLITE_DEFAULT_FILE_PERMISSIONS=0600)
# The amalgamation is third-party code: no sanitizer noise, no warnings.
target_compile_options(ravo_sqlite PRIVATE -w -O2)
# The object-size check misreads the B-tree balancer's pick between two page
# arrays of different lengths once interior pages split (a few hundred notes).
if(RAVO_SANITIZE)
  target_compile_options(ravo_sqlite PRIVATE -fno-sanitize=object-size)
endif()
set_target_properties(ravo_sqlite PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(ravo_sqlite PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

find_package(GTest)
find_package(benchmark)
