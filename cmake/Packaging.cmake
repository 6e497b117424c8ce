# `cpack -G DEB` in the build folder makes a Debian package of what `cmake --install` installs: the program in
# /usr/bin, the manual and the sample book in /usr/share/memorybook, the desktop entry and the icons.
set(CPACK_PACKAGE_NAME memorybook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "memorybook")
set(CPACK_PACKAGE_CONTACT "memorybook developers <memorybook@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graduation memory book editor (同学录)")
set(CPACK_PACKAGE_DESCRIPTION "An editor for a school class's graduation memory book: teachers, classmates and \
corners of the campus, each with a photo, a written message and voice and video messages, kept in one encrypted \
book and printed as a PDF book. The interface is in Simplified Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The libraries the program links come from dpkg-shlibdeps; what it loads at run time is named here: the media
# backend's GStreamer plugins, the CJK fonts the windows and the printed book use, the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wqy-zenhei | fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "xchm, qt6-translations-l10n, fonts-arphic-ukai, fonts-arphic-uming, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav")
set(CPACK_GENERATOR DEB)
include(CPack)
