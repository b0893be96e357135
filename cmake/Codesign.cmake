# Signing of the system's executables. Every executable carries a signature section made with
# the platform key; the build tree makes its own key pair once, and the test harness installs
# the public half into each device root.

set(VELBIN_PLATFORM_KEY "${CMAKE_BINARY_DIR}/platform-key/platform-signing.key"
    CACHE FILEPATH "Private platform signing key (made by the build when missing)")
set(VELBIN_PLATFORM_PUBKEY "${CMAKE_BINARY_DIR}/platform-key/platform-signing.pub"
    CACHE FILEPATH "Public platform signing key, installed into device roots")

# velbin_signing_key(<target> <private> <public>)
# A key pair made by velbin-sign on first build. An existing pair is kept: rebuilding the
# tool must not change the key every signed executable was made with.
function(velbin_signing_key name private public)
  get_filename_component(private_dir "${private}" DIRECTORY)
  get_filename_component(public_dir "${public}" DIRECTORY)
  add_custom_command(OUTPUT "${private}" "${public}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${private_dir}" "${public_dir}"
    COMMAND velbin-sign keygen --if-missing "${private}" "${public}"
    COMMENT "Making signing key ${private}"
    VERBATIM)
  add_custom_target(${name} DEPENDS "${private}" "${public}")
  set_target_properties(${name} PROPERTIES
    VELBIN_PRIVATE_KEY "${private}" VELBIN_PUBLIC_KEY "${public}")
endfunction()

# velbin_sign(<target> IDENTIFIER <id> [KEY <key target>] [ENTITLEMENTS <plist file>]
#             [ENTITLEMENT name=value ...] [PLATFORM_BINARY] [XO_SDK <version>])
# Signs the target after each link, with the platform key unless KEY names another key pair
# made by velbin_signing_key. ENTITLEMENT values "true"/"false" are booleans, anything else
# a string; arrays and other types go in the ENTITLEMENTS file (XML or binary plist).
# PLATFORM_BINARY signs it as part of the platform. XO_SDK appends an XO slice (made by
# xosign: one 32-bit slice whose version command declares that SDK, e.g. 0xA0000) before
# signing, for readers of that format.
# A changed key, entitlements file or signing tool relinks, so the signature never goes stale.
# A program with entitlements is left mode 0750: only its owner (the superuser, who installs
# the system) and the owner's group run it, and nobody else can borrow what it may do.
# ANY_USER leaves it 0755, for test clients that tests run as other users.
function(velbin_sign target)
  cmake_parse_arguments(ARG "PLATFORM_BINARY;ANY_USER" "IDENTIFIER;KEY;ENTITLEMENTS;XO_SDK" "ENTITLEMENT" ${ARGN})
  if(NOT ARG_IDENTIFIER)
    message(FATAL_ERROR "velbin_sign(${target}): IDENTIFIER is required")
  endif()
  if(ARG_KEY)
    get_target_property(key ${ARG_KEY} VELBIN_PRIVATE_KEY)
  else()
    set(ARG_KEY velbin_platform_key)
    set(key "${VELBIN_PLATFORM_KEY}")
  endif()
  set(args sign --key "${key}" --identifier "${ARG_IDENTIFIER}")
  set(depends "${key}" "$<TARGET_FILE:velbin-sign>")
  if(ARG_ENTITLEMENTS)
    get_filename_component(file "${ARG_ENTITLEMENTS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args --entitlements "${file}")
    list(APPEND depends "${file}")
  endif()
  foreach(entry IN LISTS ARG_ENTITLEMENT)
    list(APPEND args --entitlement "${entry}")
  endforeach()
  if(ARG_PLATFORM_BINARY)
    list(APPEND args --platform-binary)
  endif()
  set(slice_command)
  if(ARG_XO_SDK)
    set(slice "$<TARGET_FILE:${target}>.xo")
    set(slice_command COMMAND xosign xo "${slice}" 12:9:32 --sdk "${ARG_XO_SDK}")
    list(APPEND args --xo "${slice}")
    add_dependencies(${target} xosign)
  endif()
  set(mode_command)
  if((ARG_ENTITLEMENTS OR ARG_ENTITLEMENT) AND NOT ARG_ANY_USER)
    set(mode_command COMMAND chmod 0750 "$<TARGET_FILE:${target}>")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    ${slice_command}
    COMMAND velbin-sign ${args} "$<TARGET_FILE:${target}>"
    ${mode_command}
    COMMENT "Signing ${target} as ${ARG_IDENTIFIER}"
    VERBATIM)
  add_dependencies(${target} velbin-sign ${ARG_KEY})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()

# velbin_signed_test_program(<name> SOURCES ... [DEPS ...] IDENTIFIER <id> [KEY <key target>]
#                            [ENTITLEMENTS <plist file>] [ENTITLEMENT name=value ...]
#                            [PLATFORM_BINARY] [XO_SDK <version>])
# A test client signed after each link, with the platform key unless KEY names a pair made by
# velbin_signing_key; the entitlement arguments are velbin_sign's.
function(velbin_signed_test_program name)
  cmake_parse_arguments(ARG "PLATFORM_BINARY" "IDENTIFIER;KEY;ENTITLEMENTS;XO_SDK" "SOURCES;DEPS;ENTITLEMENT" ${ARGN})
  if(NOT ARG_IDENTIFIER)
    message(FATAL_ERROR "velbin_signed_test_program(${name}): IDENTIFIER is required")
  endif()
  velbin_program(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  set(sign IDENTIFIER "${ARG_IDENTIFIER}" ANY_USER)
  if(ARG_KEY)
    list(APPEND sign KEY ${ARG_KEY})
  endif()
  if(ARG_ENTITLEMENTS)
    list(APPEND sign ENTITLEMENTS "${ARG_ENTITLEMENTS}")
  endif()
  if(ARG_ENTITLEMENT)
    list(APPEND sign ENTITLEMENT ${ARG_ENTITLEMENT})
  endif()
  if(ARG_PLATFORM_BINARY)
    list(APPEND sign PLATFORM_BINARY)
  endif()
  if(ARG_XO_SDK)
    list(APPEND sign XO_SDK "${ARG_XO_SDK}")
  endif()
  velbin_sign(${name} ${sign})
endfunction()
