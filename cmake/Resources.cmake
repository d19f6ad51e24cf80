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

# ---- Text resources compiled in as std::string_view ---------------------------------------------
# fenro_embed_text(target namespace name file): `name` in `namespace` holds the file's text.
function(fenro_embed_text target namespace name file)
  set(_output ${CMAKE_BINARY_DIR}/Generated/${name}.cpp)
  set(_json "")
  if(file MATCHES "\\.json$")
    set(_json --json)
  endif()
  add_custom_command(
    OUTPUT ${_output}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/embed_text.py --input ${file} --namespace ${namespace}
            --name ${name} --output ${_output} ${_json}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/embed_text.py ${file}
    COMMENT "Compiling in ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_output})
endfunction()

# ---- Linux: which application is which, and the Linux form of the factory chords ---------------
fenro_embed_text(MorvanePlatform morvane::platform::resources applicationIdentitiesJson
                 ${CMAKE_SOURCE_DIR}/Resources/Linux/ApplicationIdentities.json)
fenro_embed_text(MorvaneCore morvane::resources factoryChordsJson ${CMAKE_SOURCE_DIR}/Resources/Linux/FactoryChords.json)

# ---- The English string file of the bundle ------------------------------------------------------
# The compiled English table leaves a few home-page texts to the bundle's English string file; it
# sits in the language folder beside the executables.
configure_file(${FENRO_L10N_DIR}/Bundle/en.lproj/Localizable.json ${CMAKE_BINARY_DIR}/Resources/en.lproj/Localizable.json COPYONLY)
# The test programs live one folder down and read the same file.
configure_file(${FENRO_L10N_DIR}/Bundle/en.lproj/Localizable.json ${CMAKE_BINARY_DIR}/Tests/Resources/en.lproj/Localizable.json COPYONLY)
