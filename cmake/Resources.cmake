# Resources compiled into the engine are added here by the subsystems that own them.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/Generated)

# ---- Localization: the four text tables and the default rule-name table -----------------------
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(FENRO_L10N_DIR ${CMAKE_SOURCE_DIR}/Resources/Localization)
file(GLOB FENRO_L10N_TABLES CONFIGURE_DEPENDS ${FENRO_L10N_DIR}/Tables/*.json)
set(FENRO_L10N_OUTPUT ${CMAKE_BINARY_DIR}/Generated/LocalizationTables.cpp)
add_custom_command(
  OUTPUT ${FENRO_L10N_OUTPUT}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/compile_localization.py
          --catalogue ${FENRO_L10N_DIR}/catalogue.txt
          --tables ${FENRO_L10N_DIR}/Tables
          --rule-names ${FENRO_L10N_DIR}/DefaultRuleNames.json
          --output ${FENRO_L10N_OUTPUT}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/compile_localization.py ${FENRO_L10N_DIR}/catalogue.txt
          ${FENRO_L10N_DIR}/DefaultRuleNames.json ${FENRO_L10N_TABLES}
  COMMENT "Compiling the localization tables"
  VERBATIM)
target_sources(MorvaneCore PRIVATE ${FENRO_L10N_OUTPUT})
