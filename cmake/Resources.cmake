# Resources compiled into the engine are added here by the subsystems that own them.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/Generated)
