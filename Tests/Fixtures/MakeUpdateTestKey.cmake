# Makes the throw-away release-signing key of a build tree's update rows: the private key file
# (mode 0600) the rows sign with, the public key beside it, and the header that builds the keyed
# test programs to trust it. It is never the key of a released program.
#   cmake -DSIGN=<fenro-release-sign> -DKEY=<key file> -DHEADER=<header> -P MakeUpdateTestKey.cmake
file(REMOVE "${KEY}" "${KEY}.pub" "${HEADER}")
execute_process(COMMAND "${SIGN}" keygen "${KEY}" OUTPUT_VARIABLE public RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fenro-release-sign keygen failed (${result})")
endif()
string(STRIP "${public}" public)
file(WRITE "${KEY}.pub" "${public}\n")
file(WRITE "${HEADER}" "#pragma once\n#define FENRO_UPDATE_PUBLIC_KEY \"${public}\"\n")
