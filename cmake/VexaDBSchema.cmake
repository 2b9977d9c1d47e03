# vexa_add_db_schema(<target>)
# Compiles the local database's schema script (core/database/VexaDB.sql) into <target>, so
# that a fresh database can be made in any data folder.
function(vexa_add_db_schema target)
  set(script ${CMAKE_SOURCE_DIR}/core/database/VexaDB.sql)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(READ ${script} VEXA_DB_SCHEMA)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/VexaDBSchema.cpp
       CONTENT "// Generated from core/database/VexaDB.sql.\n#include \"core/database/dmVexa.h\"\nconst char* const vexa::VexaDBSchemaScript = R\"vexadbsql(@VEXA_DB_SCHEMA@)vexadbsql\";\n"
       @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/VexaDBSchema.cpp)
endfunction()
