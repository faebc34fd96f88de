# The Debian package of what cmake --install lays out (scripts/package.sh builds it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrano)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kestrano)
set(CPACK_PACKAGE_CONTACT "${KESTRANO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop assistant for BNI members")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRANO_VENDOR_URL}/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrano does the routine paperwork of a BNI member on the BNI Connect
portal, driving it in Chromium: thank-you notes for closed business,
batches of referral slips and one-to-one records, the six-month
traffic-light score, and a remote-control agent for end-to-end encrypted
jobs sent from the member's phone. A practice mode runs on a local
stand-in portal (kestrano-sim).")
# Libraries from what the programs link; the browser, its driver and the Chinese fonts are run
# or drawn by the program, so no library check finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium, chromium-driver, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
