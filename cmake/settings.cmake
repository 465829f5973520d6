# Build-time settings. The program reads no configuration at run time: every value
# here is compiled in. The defaults live under the reserved .invalid domain, so a build
# that is not told its real servers never sends a stranger any traffic.

set(AMBRIO_HOST_LABELS
  vtv13 vtv2-htvc vtv4 infotv vtc htv vov hanoi sgtv dn thvl vietnamnet playlist
  combat mtv smtv cartoon fashtiontv age rock qmusic pop jazz hiphop voavn yan)

set(host_entries "")
foreach(label ${AMBRIO_HOST_LABELS})
  string(TOUPPER "${label}" var)
  string(REPLACE "-" "_" var "${var}")
  set(HOST_${var} "${label}.ambrio.invalid" CACHE STRING "Stream host for host-${label}")
  string(APPEND host_entries
    "    {QLatin1StringView(\"host-${label}\"), QLatin1StringView(\"${HOST_${var}}\")},\n")
endforeach()

set(AMBRIO_SITE_ADDRESS "http://www.orvenda.invalid/" CACHE STRING "The author's web site")
set(AMBRIO_MAIL_ADDRESS "orvenda@orvenda.invalid" CACHE STRING "The author's mail address")
set(AMBRIO_CREDIT_LINE "Made by Orvenda" CACHE STRING "The author credit line")

configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_BINARY_DIR}/generated/settings.h @ONLY)
